// The fast fillers. Discs small enough for 64-bit arithmetic are filled by
// walking the two ends of each row's span, or, where wide vectors pay,
// through a mask of the columns inside; larger discs take the exact rows of
// the reference (disc_rows.h). Each gives the pixels of the reference filler
// (fill_reference.cpp), which the tests check on seeded random discs.
//
// The merge can also turn the double holes white as it writes them (the
// replacing variants). In one run of velmora-bench (BM_Whitening*, densest,
// one thread, nine interleaved repetitions) a separate pass of
// TBitmap::ReplaceColorRows took 1.14 times as long at 698 x 621 and 1.04
// times at 2160 x 2160, so the fused path stays; the reference filler
// leaves the whitening to that pass.

// The vector steps are always inlined (fill_steps.h).
#pragma GCC diagnostic ignored "-Wpsabi"

#include "raster/simd/fill_fast.h"

#include "raster/simd/disc_masks.h"

namespace velmora {
namespace {

using fill::FillShape;

template <bool masked>
[[gnu::always_inline]] inline void FillShapesWith(TBitmap& bitmap, const RasterShape* first,
                                                  const RasterShape* last, int top, int bottom,
                                                  const ColorReplacement* mergeReplacing) {
  const ColorReplacement replace = mergeReplacing ? *mergeReplacing : ColorReplacement{};
  for (const RasterShape* s = first; s != last; ++s) {
    switch (s->op) {
      case pmCopy: FillShape<pmCopy, false, masked>(bitmap, *s, replace, top, bottom); break;
      case pmMerge:
        if (mergeReplacing) {
          FillShape<pmMerge, true, masked>(bitmap, *s, replace, top, bottom);
        } else {
          FillShape<pmMerge, false, masked>(bitmap, *s, replace, top, bottom);
        }
        break;
      case pmXor: FillShape<pmXor, false, masked>(bitmap, *s, replace, top, bottom); break;
    }
  }
}

}  // namespace

#if VELMORA_HAS_VECTOR_CLONES
#define VELMORA_WIDE_VECTORS [[gnu::target("arch=x86-64-v3")]]
#else
#define VELMORA_WIDE_VECTORS
#endif

VELMORA_WIDE_VECTORS void FillShapesMasked(TBitmap& bitmap, const RasterShape* first,
                                           const RasterShape* last, int top, int bottom,
                                           const ColorReplacement* mergeReplacing) {
  FillShapesWith<true>(bitmap, first, last, top, bottom, mergeReplacing);
}

void FillShapesWalked(TBitmap& bitmap, const RasterShape* first, const RasterShape* last, int top,
                      int bottom, const ColorReplacement* mergeReplacing) {
  FillShapesWith<false>(bitmap, first, last, top, bottom, mergeReplacing);
}

}  // namespace velmora
