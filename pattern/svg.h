// Writing the recorded picture as SVG that any renderer shows in the colours
// of the view bitmap, without raster operations or blend modes.
//
// The picture is written as plain filled layers, clipped to the recorded clip
// rectangle: the sheet, the fixed holes, the moving holes in the colour they
// take over the sheet, and the double holes (where a moving hole lies on a
// fixed one) in the colour they take there; in the merge method that colour
// is white, as the redraw makes it in the bitmap. Coordinates are the
// picture's logical units; the viewBox is the picture's size.
#pragma once

#include "metafile.h"

#include <string>

namespace velmora {

// The picture must have the shape the lattice drawing records: a clip, a
// background rectangle covering it and discs of one colour in copy mode, one
// change to merge or exclusive-or, then discs of one colour; under
// exclusive-or no two of those may overlap. Anything else throws
// std::invalid_argument.
std::string WriteSvg(const TMetafile& picture);

}  // namespace velmora
