// Writing the recorded picture as SVG that any renderer shows in the colours
// of the view bitmap, without raster operations or blend modes.
#pragma once

#include "metafile.h"

#include <string>

namespace velmora {

// The picture must have the shape the lattice drawing records: a clip, a
// background rectangle and discs in copy mode, one change to merge or
// exclusive-or, then discs of one colour. Anything else throws
// std::invalid_argument.
std::string WriteSvg(const TMetafile& picture);

}  // namespace velmora
