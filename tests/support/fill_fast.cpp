// The fast fillers of recorded shapes, one for every level, compiled with
// the level's instruction set as the band painter is. Discs small enough for
// 64-bit arithmetic are filled by walking the two ends of each row's span,
// or, where wide vectors pay, through a mask of the columns inside; larger
// discs take the exact rows of the reference (raster/coverage.h). They run
// the kernels of raster/simd/disc_masks.h that the band painter runs when it
// paints disc by disc, on any shape, so the tests hold those kernels to the
// reference filler (raster/fill_reference.cpp) at every level through them.
//
// The merge can also turn the double holes white as it writes them (the
// replacing variants). In one run of velmora-bench (BM_Whitening*, densest,
// one thread, nine interleaved repetitions) a separate pass of
// TBitmap::ReplaceColorRows took 1.14 times as long at 698 x 621 and 1.04
// times at 2160 x 2160, so the fused path stays.

// The vector steps are always inlined (disc_masks.h).
#pragma GCC diagnostic ignored "-Wpsabi"

#include "support/fill_fast.h"

#include "raster/simd/disc_masks.h"
#include "raster/simd/levels_p.h"

#include <cstdio>
#include <cstdlib>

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

}  // namespace

ShapeFiller ShapeFillerAt(CpuLevel level) {
  // Refuses, as the product does, a level this processor does not run.
  switch (PathsFor(level).level) {
    case CpuLevel::kBaseline: return FillShapesBaseline;
#if VELMORA_X86_LEVELS
    case CpuLevel::kAvx2: return FillShapesAvx2;
    case CpuLevel::kAvx512: return FillShapesAvx512;
#endif
#if VELMORA_WASM_SIMD
    case CpuLevel::kSimd128: return FillShapesSimd128;
#endif
    default: break;
  }
  // A level the product has and this file not yet: its tests would pass
  // without ever filling a shape at it.
  std::fprintf(stderr, "no filler of recorded shapes at level %s in tests/support/fill_fast.cpp\n",
               LevelName(level));
  std::abort();
}

void FillShapes(TBitmap& bitmap, const RasterShape* first, const RasterShape* last, int top, int bottom,
                const ColorReplacement* mergeReplacing) {
  static const ShapeFiller filler = ShapeFillerAt(Paths().level);
  filler(bitmap, first, last, top, bottom, mergeReplacing);
}

}  // namespace velmora
