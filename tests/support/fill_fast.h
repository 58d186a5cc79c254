// The fast fillers of recorded shapes at every level, for the tests and the
// benchmark: the kernels the band painter paints its discs with when it has
// no memory for their bits, on any shape, so that they can be held to the
// reference filler (raster/shapes.h) shape by shape.
#pragma once

#include "raster/bitmap.h"
#include "raster/shapes.h"
#include "raster/simd/dispatch.h"

namespace velmora {

// Fills the part of each shape within rows [top, bottom), in order, as
// FillShapesReference does. With `mergeReplacing`, a merge that makes its
// `from` colour writes its `to` colour instead.
using ShapeFiller = void (*)(TBitmap& bitmap, const RasterShape* first, const RasterShape* last, int top,
                             int bottom, const ColorReplacement* mergeReplacing);

// The filler of one of AvailableLevels().
ShapeFiller ShapeFillerAt(CpuLevel level);

// The filler of the level Paths() runs.
void FillShapes(TBitmap& bitmap, const RasterShape* first, const RasterShape* last, int top, int bottom,
                const ColorReplacement* mergeReplacing = nullptr);

}  // namespace velmora
