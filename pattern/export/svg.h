// Writing the recorded picture as SVG that any renderer shows in the colours
// of the view bitmap, without raster operations or blend modes.
//
// The picture is written as the plain filled layers of FlattenPicture
// (layers.h), clipped to the recorded clip rectangle, each layer one path.
// Coordinates are the picture's logical units; the viewBox is the picture's
// size. Where discs cross, the corners are written to a hundredth of a unit,
// rounded from their exact values (an exact half to the even hundredth), so
// that every processor writes the same text. The layers ask for crisp edges
// (pixel centres sampled, no anti-aliasing, as the bitmap is filled) on the
// group that holds them: a program that pastes an SVG into a document of its
// own keeps the group and drops the root element.
#pragma once

#include "picture/metafile.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace velmora {

// The picture must have the shape the lattice drawing records (see
// FlattenPicture); anything else throws std::invalid_argument. `clipId`
// names the clip path: letters, digits, '-' and '_', starting with a letter;
// anything else throws std::invalid_argument too.
std::string WriteSvg(const TMetafile& picture, std::string_view clipId = "square");

// One sheet of the picture as it is printed on a transparency: black where
// the sheet is, the shapes of plain layer `layer` (FlattenPicture; 0 holds
// the fixed sheet's holes, 1 the moving sheet's) left transparent, all cut
// to the picture's clip. The sheet is one path: the clip rectangle and a
// closed subpath per hole, filled by the even-odd rule, so each hole cuts
// through the sheet as long as no two of the layer's shapes overlap (a
// sheet's holes never do). `name` titles it ("<name> sheet") and names its
// clip path ("<name>-square"), under the rule for WriteSvg's clipId. A
// picture of another shape, a layer it does not have or another name throw
// std::invalid_argument.
std::string WriteSheetSvg(const TMetafile& picture, std::size_t layer, std::string_view name);

}  // namespace velmora
