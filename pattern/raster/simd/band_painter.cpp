// The band painter: a band of the twin-lattice picture painted straight
// from the disc centres of its plan (raster/band_plan.h). Each sheet's discs
// go into one bit a pixel (disc_bits.h), and every pixel is then written
// once from the bits (compose_rows.h); without memory for the bits, the
// discs go straight into the pixels. Each level of raster/simd/dispatch.h
// compiles its kernels (band_level.inc) with its own instruction set.

// The vector steps are always inlined (disc_masks.h).
#pragma GCC diagnostic ignored "-Wpsabi"

#include "raster/simd/levels_p.h"

#include "raster/band_plan.h"
#include "raster/coverage.h"
#include "raster/simd/compose_rows.h"
#include "raster/simd/disc_bits.h"
#include "raster/simd/disc_masks.h"
#include "raster/simd/narrow_discs.h"

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

namespace velmora {
namespace {

// One disc through the fill steps of any shape: exact for any disc.
template <TPenMode mode, bool replacing, bool masked>
[[gnu::always_inline]] inline void PaintDisc(TBitmap& bitmap, const BandPlan& plan, DiscMaker& discs,
                                             const Centre& c, std::int64_t R, Pixel color,
                                             const ColorReplacement& replace, int top, int bottom) {
  RasterShape s = discs.Make(c.X - R, c.Y - R, c.X + R, c.Y + R, plan.clip);
  if (s.IsEmpty()) return;
  s.color = color;
  s.op = mode;
  fill::FillShape<mode, replacing, masked>(bitmap, s, replace, top, bottom);
}

// Every disc of the sheet that may reach rows [top, bottom) that way, when
// there is no memory for the bits.
template <TPenMode mode, bool replacing, bool masked>
[[gnu::always_inline]] inline void PaintDiscShapes(TBitmap& bitmap, const BandPlan& plan,
                                                   const BandSheet& sheet, const Centre* first,
                                                   const Centre* last, int top, int bottom) {
  const ColorReplacement replace = plan.replacement.value_or(ColorReplacement{});
  const CentreRows rows = CentreRowsFor(plan.mapping, sheet.radius, top, bottom);
  DiscMaker discs(plan.mapping);
  for (const Centre* c = first; c != last; ++c) {
    if (rows.Misses(c->Y)) continue;
    PaintDisc<mode, replacing, masked>(bitmap, plan, discs, *c, sheet.radius, sheet.color, replace,
                                       top, bottom);
  }
}

// A stretch of a row in one colour, with the caller's instruction set.
[[gnu::always_inline]] inline void ClearSpan(Pixel* p, int count, Pixel color) {
  fill::Span<pmCopy, false>(p, count, fill::SpanColours{color, {}});
}

// The centres of a sheet that band `band` reads.
struct CentreRange {
  const Centre* first;
  const Centre* last;
};
inline CentreRange CentresOf(const BandPlan& plan, const BandSheet& sheet, int band) {
  const std::vector<Centre>& all = *sheet.centres;
  if (plan.banded) {
    return {sheet.banded.data() + sheet.bandStart[band], sheet.banded.data() + sheet.bandStart[band + 1]};
  }
  return {all.data(), all.data() + all.size()};
}

// Each level's kernels, in a namespace of its own: band_level.inc, compiled
// with the level's target attribute (VELMORA_LEVEL), whether it paints
// narrow discs through masks (kMasked), how it turns masks into bits
// (kLaneBitsBy) and bits into pixels (kComposeBy).
namespace baseline {
constexpr bool kMasked = kBaselineMasks;
constexpr disc_bits::LaneBitsBy kLaneBitsBy = disc_bits::LaneBitsBy::kSum;
constexpr compose::ComposeBy kComposeBy = compose::ComposeBy::kQuads;
#define VELMORA_LEVEL
#include "raster/simd/band_level.inc"
#undef VELMORA_LEVEL
}  // namespace baseline

#if VELMORA_X86_LEVELS
namespace avx2 {
constexpr bool kMasked = true;
constexpr disc_bits::LaneBitsBy kLaneBitsBy = disc_bits::LaneBitsBy::kX86;
constexpr compose::ComposeBy kComposeBy = compose::ComposeBy::kLanes8;
#define VELMORA_LEVEL VELMORA_TARGET_AVX2
#include "raster/simd/band_level.inc"
#undef VELMORA_LEVEL
}  // namespace avx2

// The same code with AVX-512's compares into mask registers, composing
// sixteen pixels a step.
namespace avx512 {
constexpr bool kMasked = true;
constexpr disc_bits::LaneBitsBy kLaneBitsBy = disc_bits::LaneBitsBy::kX86;
constexpr compose::ComposeBy kComposeBy = compose::ComposeBy::kLanes16;
#define VELMORA_LEVEL VELMORA_TARGET_AVX512
#include "raster/simd/band_level.inc"
#undef VELMORA_LEVEL
}  // namespace avx512
#endif

#if VELMORA_WASM_SIMD
namespace simd128 {
constexpr bool kMasked = true;
constexpr disc_bits::LaneBitsBy kLaneBitsBy = disc_bits::LaneBitsBy::kSum;
constexpr compose::ComposeBy kComposeBy = compose::ComposeBy::kQuads;
#define VELMORA_LEVEL
#include "raster/simd/band_level.inc"
#undef VELMORA_LEVEL
}  // namespace simd128
#endif

}  // namespace

void PaintBandBaseline(const BandPlan& plan, TBitmap& bitmap, int band) {
  baseline::PaintBand(plan, bitmap, band);
}

#if VELMORA_X86_LEVELS
VELMORA_TARGET_AVX2 void PaintBandAvx2(const BandPlan& plan, TBitmap& bitmap, int band) {
  avx2::PaintBand(plan, bitmap, band);
}
VELMORA_TARGET_AVX512 void PaintBandAvx512(const BandPlan& plan, TBitmap& bitmap, int band) {
  avx512::PaintBand(plan, bitmap, band);
}
#endif

#if VELMORA_WASM_SIMD
void PaintBandSimd128(const BandPlan& plan, TBitmap& bitmap, int band) {
  simd128::PaintBand(plan, bitmap, band);
}
#endif

}  // namespace velmora
