// The band painter: a band of the twin-lattice picture painted straight
// from the disc centres of its plan (raster/band_plan.h), narrow discs
// through column masks, the others through the shapes of the fillers. Each
// level of raster/simd/dispatch.h compiles it with its own instruction set.

// The vector steps are always inlined (disc_masks.h).
#pragma GCC diagnostic ignored "-Wpsabi"

#include "raster/simd/levels_p.h"

#include "raster/band_plan.h"
#include "raster/coverage.h"
#include "raster/simd/disc_masks.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <type_traits>

namespace velmora {
namespace {

// One disc through the shapes of the fillers of recorded pictures: exact for
// any disc.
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

// Every disc of the sheet that may reach rows [top, bottom) that way.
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

template <TPenMode mode, bool replacing>
[[gnu::always_inline]] inline void PaintDiscs(TBitmap& bitmap, const BandPlan& plan, const BandSheet& sheet,
                                              const Centre* first, const Centre* last, int top,
                                              int bottom, std::false_type /*masked*/) {
  PaintDiscShapes<mode, replacing, false>(bitmap, plan, sheet, first, last, top, bottom);
}

// Narrow discs of one size, all of which the masks of `blocks` blocks hold.
// Where each lies against the pixels comes from the tables of phases and
// reaches instead of divisions, its columns' squared distances from the
// centre are made in vectors, and each row is one compare per block: a
// pixel is inside when dx^2 < r^2 - dy^2, exactly as in the reference. The
// squares fit 32-bit lanes, the disc being narrow (fill::kNarrowRadiusLimit).
template <TPenMode mode, bool replacing, int blocks>
[[gnu::always_inline]] inline void PaintNarrowDiscs(TBitmap& bitmap, const BandPlan& plan,
                                                    const BandSheet& sheet, const Centre* first,
                                                    const Centre* last, int top, int bottom) {
  using fill::Lanes32;
  using fill::Lanes32s;
  const ColorReplacement replace = plan.replacement.value_or(ColorReplacement{});
  const fill::LaneColours lc(fill::SpanColours{sheet.color, replace});
  const int rowTop = std::max(top, plan.clip.Top);
  const int rowBottom = std::min(bottom, plan.clip.Bottom);
  const int colLeft = plan.clip.Left;
  const int colRight = plan.clip.Right;
  const int lastBase = plan.width - blocks * fill::kBlock;
  const auto twoP = static_cast<std::int32_t>(2 * plan.mapping.P);
  const auto left = static_cast<std::int32_t>(plan.mapping.left);
  const auto topRow = static_cast<std::int32_t>(plan.mapping.top);
  const auto r = static_cast<std::int64_t>(2 * plan.mapping.D * sheet.radius);
  const std::int64_t r2 = r * r;
  const auto phases = static_cast<std::uint32_t>(plan.phases.size());
  const Lanes32s iota = {0, 1, 2, 3, 4, 5, 6, 7};
  DiscMaker discs(plan.mapping);
  const CentreRows rows = CentreRowsFor(plan.mapping, sheet.radius, top, bottom);
  for (const Centre* c = first; c != last; ++c) {
    if (rows.Misses(c->Y)) continue;
    if (static_cast<std::uint32_t>(c->X) >= phases || static_cast<std::uint32_t>(c->Y) >= phases) {
      PaintDisc<mode, replacing, true>(bitmap, plan, discs, *c, sheet.radius, sheet.color, replace,
                                       top, bottom);
      continue;
    }
    const Phase px = plan.phases[c->X];
    const Phase py = plan.phases[c->Y];
    const std::int32_t c0 = left + px.cell;
    const std::int32_t r0 = topRow + py.cell;
    const Reach rx = sheet.reach[px.offset];
    const Reach ry = sheet.reach[py.offset];
    const int y0 = std::max(r0 + ry.first, rowTop);
    const int y1 = std::min(r0 + ry.last + 1, rowBottom);
    const int a = std::max(c0 + rx.first, colLeft);
    const int b = std::min(c0 + rx.last + 1, colRight);
    if (y0 >= y1 || a >= b) continue;
    // Shifted left at the right edge, so that every lane is a pixel of the row.
    const int base = std::min(a, lastBase);
    fill::Squares32<blocks> squares;
    for (int k = 0; k < blocks; ++k) {
      const Lanes32s col = base + k * fill::kBlock + iota;
      // Within [a, b) the distance is below the radius; outside, it may
      // wrap, and the largest square, never inside, stands in for it.
      const Lanes32 dx = reinterpret_cast<Lanes32>(col - c0) * static_cast<std::uint32_t>(twoP) -
                         static_cast<std::uint32_t>(px.offset);
      const Lanes32s in = (col >= a) & (col < b);
      squares.dx2[k] =
          in ? reinterpret_cast<Lanes32s>(dx * dx) : std::numeric_limits<std::int32_t>::max();
    }
    fill::FillMaskedRows<mode, replacing, blocks>(bitmap, base, squares, r2,
                                                  std::int64_t{twoP} * (y0 - r0) - py.offset, twoP,
                                                  y0, y1, lc);
  }
}

template <TPenMode mode, bool replacing>
[[gnu::always_inline]] inline void PaintDiscs(TBitmap& bitmap, const BandPlan& plan, const BandSheet& sheet,
                                              const Centre* first, const Centre* last, int top,
                                              int bottom, std::true_type /*masked*/) {
  switch (sheet.blocks) {
    case 1: PaintNarrowDiscs<mode, replacing, 1>(bitmap, plan, sheet, first, last, top, bottom); return;
    case 2: PaintNarrowDiscs<mode, replacing, 2>(bitmap, plan, sheet, first, last, top, bottom); return;
    case 3: PaintNarrowDiscs<mode, replacing, 3>(bitmap, plan, sheet, first, last, top, bottom); return;
    case 4: PaintNarrowDiscs<mode, replacing, 4>(bitmap, plan, sheet, first, last, top, bottom); return;
    default: PaintDiscShapes<mode, replacing, true>(bitmap, plan, sheet, first, last, top, bottom);
  }
}

template <bool masked>
[[gnu::always_inline]] inline void PaintSheet(TBitmap& bitmap, const BandPlan& plan, const BandSheet& sheet,
                                              int band, int top, int bottom) {
  const std::vector<Centre>& all = *sheet.centres;
  const Centre* first = plan.banded ? sheet.banded.data() + sheet.bandStart[band] : all.data();
  const Centre* last = plan.banded ? sheet.banded.data() + sheet.bandStart[band + 1]
                                   : all.data() + all.size();
  using Masked = std::bool_constant<masked>;
  fill::WithFill(sheet.op, plan.fused, [&]<TPenMode mode, bool replacing>() VELMORA_INLINE_LAMBDA {
    PaintDiscs<mode, replacing>(bitmap, plan, sheet, first, last, top, bottom, Masked{});
  });
}

// A stretch of a row in one colour, with the caller's instruction set.
[[gnu::always_inline]] inline void ClearSpan(Pixel* p, int count, Pixel color) {
  fill::Span<pmCopy, false>(p, count, fill::SpanColours{color, {}});
}

// For each byte of kept bits, the eight lanes it selects: all ones where
// its bit is set, the lowest bit first.
struct ByteLanes {
  std::uint32_t lanes[256][fill::kBlock];
};
constexpr ByteLanes MakeByteLanes() {
  ByteLanes t{};
  for (int b = 0; b < 256; ++b) {
    for (int i = 0; i < fill::kBlock; ++i) t.lanes[b][i] = (b >> i) & 1 ? ~0u : 0u;
  }
  return t;
}
alignas(32) constexpr ByteLanes kByteLanes = MakeByteLanes();

// Pixels [0, width) of a row from its kept bits: the fixed sheet's colour
// where a bit is set, elsewhere the row's pixel without it, `under[x]`, or
// `white` everywhere when there is no `under`. Eight pixels a step, whole
// words of bits at a time.
template <bool withUnder>
[[gnu::always_inline]] inline void ExpandRow(Pixel* line, const std::uint64_t* row, int width,
                                             Pixel fixedColor, const Pixel* under, Pixel white) {
  using fill::Lanes32;
  const Lanes32 set = Lanes32{} + fixedColor;
  const Lanes32 plain = Lanes32{} + white;
  const auto step = [&](int x, std::uint32_t byte) VELMORA_INLINE_LAMBDA {
    Lanes32 mask;
    std::memcpy(&mask, kByteLanes.lanes[byte], sizeof mask);
    Lanes32 u = plain;
    if constexpr (withUnder) std::memcpy(&u, under + x, sizeof u);
    const Lanes32 v = (set & mask) | (u & ~mask);
    std::memcpy(line + x, &v, sizeof v);
  };
  int x = 0;
  for (; x + 64 <= width; x += 64) {
    const std::uint64_t w = row[x >> 6];
    for (int j = 0; j < 8; ++j) step(x + 8 * j, static_cast<std::uint32_t>(w >> (8 * j)) & 0xff);
  }
  for (; x + fill::kBlock <= width; x += fill::kBlock) {
    step(x, static_cast<std::uint32_t>(row[x >> 6] >> (x & 63)) & 0xff);
  }
  for (; x < width; ++x) {
    line[x] = (row[x >> 6] >> (x & 63)) & 1 ? fixedColor : withUnder ? under[x] : white;
  }
}

// Rows [top, bottom) as they stand after the fixed sheet, from the kept bits.
[[gnu::always_inline]] inline void ExpandRows(const BandPlan& plan, TBitmap& bitmap, int top, int bottom) {
  const RasterShape& sheet = plan.sheet;
  const Pixel c = plan.fixed.color;
  for (int y = top; y < bottom; ++y) {
    Pixel* line = bitmap.ScanLine(y);
    const std::uint64_t* row = plan.fixedLayer + y * plan.fixedLayerWords;
    if (y < sheet.y0 || y >= sheet.y1) {
      ExpandRow<false>(line, row, plan.width, c, nullptr, plan.white);
    } else {
      ExpandRow<true>(line, row, plan.width, c, plan.sheetRow.data(), plan.white);
    }
  }
}

// The bits of rows [top, bottom) just painted with the fixed sheet: set
// where the fixed sheet's colour is. Every other pixel holds what the row
// has there without it, so the bits give the rows back exactly, whatever
// the colours.
[[gnu::always_inline]] inline void KeepRows(const BandPlan& plan, const TBitmap& bitmap, int top, int bottom) {
  using fill::Lanes32;
  const Pixel c = plan.fixed.color;
  const Lanes32 fixed = Lanes32{} + c;
  const Lanes32 bitOf = {1, 2, 4, 8, 16, 32, 64, 128};
  for (int y = top; y < bottom; ++y) {
    const Pixel* line = bitmap.ScanLine(y);
    std::uint64_t* row = plan.fixedLayer + y * plan.fixedLayerWords;
    std::fill(row, row + plan.fixedLayerWords, 0);
    int x = 0;
    for (; x + fill::kBlock <= plan.width; x += fill::kBlock) {
      Lanes32 v;
      std::memcpy(&v, line + x, sizeof v);
      // The lanes' bits are distinct: their sum is the byte.
      Lanes32 b = (v == fixed) & bitOf;
      b += __builtin_shufflevector(b, b, 4, 5, 6, 7, 0, 1, 2, 3);
      b += __builtin_shufflevector(b, b, 2, 3, 0, 1, 2, 3, 0, 1);
      b += __builtin_shufflevector(b, b, 1, 0, 1, 0, 1, 0, 1, 0);
      row[x >> 6] |= std::uint64_t{b[0]} << (x & 63);
    }
    for (; x < plan.width; ++x) row[x >> 6] |= std::uint64_t{line[x] == c} << (x & 63);
  }
}

template <bool masked>
[[gnu::always_inline]] inline void PaintBandWith(const BandPlan& plan, TBitmap& bitmap, int band) {
  const int top = band * plan.bandHeight;
  const int bottom = std::min(top + plan.bandHeight, plan.height);
  if (plan.fixedLayerReady) {
    ExpandRows(plan, bitmap, top, bottom);
  } else {
    const RasterShape& sheet = plan.sheet;
    for (int y = top; y < bottom; ++y) {
      Pixel* line = bitmap.ScanLine(y);
      if (plan.empty || y < sheet.y0 || y >= sheet.y1) {
        ClearSpan(line, plan.width, plan.white);
      } else {
        ClearSpan(line, sheet.x0, plan.white);
        ClearSpan(line + sheet.x0, sheet.x1 - sheet.x0, plan.background);
        ClearSpan(line + sheet.x1, plan.width - sheet.x1, plan.white);
      }
    }
    if (plan.empty) return;
    // Every pixel takes the fixed sheet's discs before the moving sheet's, as
    // in the recorded order; within a sheet every disc has the same colour
    // and operation, so their order does not matter.
    PaintSheet<masked>(bitmap, plan, plan.fixed, band, top, bottom);
    if (plan.fixedLayer != nullptr) KeepRows(plan, bitmap, top, bottom);
  }
  PaintSheet<masked>(bitmap, plan, plan.moving, band, top, bottom);
  if (plan.replacement && !plan.fused) {
    bitmap.ReplaceColorRows(top, bottom, ToTColor(plan.replacement->from), ToTColor(plan.replacement->to));
  }
}

}  // namespace

void PaintBandBaseline(const BandPlan& plan, TBitmap& bitmap, int band) {
  PaintBandWith<kBaselineMasks>(plan, bitmap, band);
}

#if VELMORA_X86_LEVELS
VELMORA_TARGET_AVX2 void PaintBandAvx2(const BandPlan& plan, TBitmap& bitmap, int band) {
  PaintBandWith<true>(plan, bitmap, band);
}
// The same code with AVX-512's compares into mask registers and masked
// blends on the same eight-pixel vectors: some 8 % faster where the
// processor has them.
VELMORA_TARGET_AVX512 void PaintBandAvx512(const BandPlan& plan, TBitmap& bitmap, int band) {
  PaintBandWith<true>(plan, bitmap, band);
}
#endif

#if VELMORA_WASM_SIMD
void PaintBandSimd128(const BandPlan& plan, TBitmap& bitmap, int band) {
  PaintBandWith<true>(plan, bitmap, band);
}
#endif

}  // namespace velmora
