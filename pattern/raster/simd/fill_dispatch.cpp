// Which fast filler this processor runs.
#include "raster/simd/fill_fast.h"

namespace velmora {

void FillShapes(TBitmap& bitmap, const RasterShape* first, const RasterShape* last, int top,
                int bottom, const ColorReplacement* mergeReplacing) {
#if VELMORA_HAS_VECTOR_CLONES
  // The masked disc filler pays only with wide vectors: with the baseline's
  // 128-bit ones and no 64-bit compare it is slower than walking the spans.
  static const bool wide = (__builtin_cpu_init(), __builtin_cpu_supports("x86-64-v3"));
  (wide ? FillShapesMasked : FillShapesWalked)(bitmap, first, last, top, bottom, mergeReplacing);
#else
  // Builds without clones, such as the sanitizer's, check the masked filler.
  FillShapesMasked(bitmap, first, last, top, bottom, mergeReplacing);
#endif
}

}  // namespace velmora
