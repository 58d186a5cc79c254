// The fast fillers of recorded shapes, one for every level. Discs small
// enough for 64-bit arithmetic are filled by walking the two ends of each
// row's span, or, where wide vectors pay, through a mask of the columns
// inside; larger discs take the exact rows of the reference
// (raster/coverage.h). Each gives the pixels of the reference filler
// (raster/fill_reference.cpp), which the tests check on seeded random discs.
//
// The merge can also turn the double holes white as it writes them (the
// replacing variants). In one run of velmora-bench (BM_Whitening*, densest,
// one thread, nine interleaved repetitions) a separate pass of
// TBitmap::ReplaceColorRows took 1.14 times as long at 698 x 621 and 1.04
// times at 2160 x 2160, so the fused path stays; the reference filler
// leaves the whitening to that pass.

// The vector steps are always inlined (disc_masks.h).
#pragma GCC diagnostic ignored "-Wpsabi"

#include "raster/simd/levels_p.h"

#include "raster/simd/disc_masks.h"

namespace velmora {
namespace {

template <bool masked>
[[gnu::always_inline]] inline void FillShapesWith(TBitmap& bitmap, const RasterShape* first,
                                                  const RasterShape* last, int top, int bottom,
                                                  const ColorReplacement* mergeReplacing) {
  const ColorReplacement replace = mergeReplacing ? *mergeReplacing : ColorReplacement{};
  for (const RasterShape* s = first; s != last; ++s) {
    fill::WithFill(s->op, mergeReplacing != nullptr, [&]<TPenMode mode, bool replacing>() VELMORA_INLINE_LAMBDA {
      fill::FillShape<mode, replacing, masked>(bitmap, *s, replace, top, bottom);
    });
  }
}

}  // namespace

void FillShapesBaseline(TBitmap& bitmap, const RasterShape* first, const RasterShape* last,
                        int top, int bottom, const ColorReplacement* mergeReplacing) {
  FillShapesWith<kBaselineMasks>(bitmap, first, last, top, bottom, mergeReplacing);
}

#if VELMORA_X86_LEVELS
VELMORA_TARGET_AVX2 void FillShapesAvx2(TBitmap& bitmap, const RasterShape* first,
                                        const RasterShape* last, int top, int bottom,
                                        const ColorReplacement* mergeReplacing) {
  FillShapesWith<true>(bitmap, first, last, top, bottom, mergeReplacing);
}

VELMORA_TARGET_AVX512 void FillShapesAvx512(TBitmap& bitmap, const RasterShape* first,
                                            const RasterShape* last, int top, int bottom,
                                            const ColorReplacement* mergeReplacing) {
  FillShapesWith<true>(bitmap, first, last, top, bottom, mergeReplacing);
}
#endif

#if VELMORA_WASM_SIMD
void FillShapesSimd128(TBitmap& bitmap, const RasterShape* first, const RasterShape* last, int top,
                       int bottom, const ColorReplacement* mergeReplacing) {
  FillShapesWith<true>(bitmap, first, last, top, bottom, mergeReplacing);
}
#endif

}  // namespace velmora
