// The fast fillers (fill_fast.cpp), which fill_dispatch.cpp chooses between.
// Both fill as FillShapes (raster.h) does.
#pragma once

#include "raster/shapes.h"

namespace velmora {

// Narrow discs through masks of wide vectors: compiled for x86-64-v3 where
// the build has clones, so it may only run where AVX2 is there.
void FillShapesMasked(TBitmap& bitmap, const RasterShape* first, const RasterShape* last, int top,
                      int bottom, const ColorReplacement* mergeReplacing);
// Every disc by walking the ends of its row spans: the baseline's.
void FillShapesWalked(TBitmap& bitmap, const RasterShape* first, const RasterShape* last, int top,
                      int bottom, const ColorReplacement* mergeReplacing);

}  // namespace velmora
