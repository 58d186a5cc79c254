// Writing the recorded picture as SVG that any renderer shows in the colours
// of the view bitmap, without raster operations or blend modes.
//
// The picture is written as the plain filled layers of FlattenPicture
// (layers.h), clipped to the recorded clip rectangle, each layer one path.
// Coordinates are the picture's logical units; the viewBox is the picture's
// size.
#pragma once

#include "metafile.h"

#include <string>

namespace velmora {

// The picture must have the shape the lattice drawing records (see
// FlattenPicture); anything else throws std::invalid_argument.
std::string WriteSvg(const TMetafile& picture);

}  // namespace velmora
