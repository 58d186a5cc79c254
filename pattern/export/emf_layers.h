// Writing the view as an Enhanced Metafile of plain coloured layers, for
// programs that draw EMF without raster operations (office suites, vector
// editors): the layers of FlattenPicture (layers.h), the same as the SVG's,
// filled in copy mode over a white page of the view bitmap's size.
//
// The page is W x H pixels of the reference device, its frame the same size
// in hundredths of a millimetre. The shapes keep the picture's logical units
// and are mapped onto `dest`, the view square, as the redraw maps them: the
// anisotropic mapping mode, the picture's size as the window extent, `dest`
// as the viewport. The clip is a rectangle in those units. Discs are
// ellipse records; a lens, where a moving hole crosses a fixed one, is a
// path of two arcs, its corners rounded to the nearest unit, filled by the
// winding rule. So a reader draws the picture of the PNG, with differences
// only along the edges of the holes.
#pragma once

#include "base/geometry.h"
#include "export/emf.h"
#include "picture/metafile.h"

#include <cstdint>
#include <vector>

namespace velmora {

// The picture must have the shape the lattice drawing records (see
// FlattenPicture); `dest` must be non-empty and W and H positive. Anything
// else throws std::invalid_argument.
std::vector<std::uint8_t> WriteLayersEmf(const TMetafile& picture, const TRect& dest, int W, int H,
                                         const ReferenceDevice& device);

}  // namespace velmora
