// The sheets as they are printed on a transparency: opaque where the sheet
// is, clear in its holes. Laid one over the other, two printed sheets let
// light through where both have a hole, as the colour-merge view shows white.
//
// Use:
//   for (const PrintedSheet& s : PrintedSheets(*v.Mfile, SheetChoice::Both)) ...
//   the PDF writer (sheet_pdf.h), or PrintedSheetSvg(*v.Mfile, SheetChoice::Fixed)
#pragma once

#include "export/layers.h"
#include "picture/metafile.h"

#include <string>
#include <vector>

namespace velmora {

enum class SheetChoice { Fixed, Moving, Both };

struct PrintedSheet {
  const char* name;          // "fixed" or "moving"
  TRect square;              // the sheet: the picture's clip, logical units
  std::vector<TRect> holes;  // boxes of its holes, circles that never overlap
};

// The fixed sheet, the moving sheet, or both in that order, from the plain
// layers of a picture recorded by the lattice drawing (FlattenPicture throws
// std::invalid_argument for any other).
std::vector<PrintedSheet> PrintedSheets(const TMetafile& picture, SheetChoice choice);

// One sheet, Fixed or Moving, as SVG in the picture's logical units, written
// by the core's SVG writer (WriteSheetSvg, export/svg.h): one black path, its
// holes cut out and left transparent. Both throws std::invalid_argument.
std::string PrintedSheetSvg(const TMetafile& picture, SheetChoice choice);

}  // namespace velmora
