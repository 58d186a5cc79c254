// A sheet's discs into one bit a pixel, for the band painter
// (band_painter.cpp): narrow discs through column masks, one compare a block
// and row, the others through the spans of the fill steps (disc_masks.h).
// Every disc of a sheet has the same colour and operation, so a bit stands
// for the pixel under one disc, set or flipped as the operation's overlap
// says (base/rop.h); compose_rows.h then writes the pixels from the bits.
// Inline, so that each level compiles the steps with its own instruction set
// (band_level.inc); include it only in files that say
//   #pragma GCC diagnostic ignored "-Wpsabi"
#pragma once

#include "base/rop.h"
#include "raster/band_plan.h"
#include "raster/coverage.h"
#include "raster/simd/disc_masks.h"
#include "raster/simd/levels_p.h"
#include "raster/simd/narrow_discs.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>

#if VELMORA_X86_LEVELS
#include <immintrin.h>
#endif

namespace velmora::disc_bits {
// Unnamed, as in a source file: band_painter.cpp alone includes this, and
// GCC inlines and lays out steps of internal linkage as its own.
namespace {

// How a level turns a vector of all-ones or all-zeros lanes into one bit a
// lane: x86's levels and WebAssembly's simd128 have an instruction for it,
// the others add up the lanes' distinct bits.
enum class LaneBitsBy { kSum, kX86 };

template <LaneBitsBy by>
[[gnu::always_inline]] inline std::uint32_t LaneBits(fill::Lanes32 inside) {
#if VELMORA_X86_LEVELS
  if constexpr (by != LaneBitsBy::kSum) {
    // The builtin, not its wrapper: the wrapper would be inlined here, into
    // a function without AVX, before this one is into the level's own.
    return static_cast<std::uint32_t>(__builtin_ia32_movmskps256(reinterpret_cast<__v8sf>(inside)));
  }
#endif
#if VELMORA_WASM_SIMD
  // WebAssembly's bitmask, on each 128-bit half.
  using Half = std::int32_t __attribute__((vector_size(16)));
  const Half lo = __builtin_shufflevector(reinterpret_cast<fill::Lanes32s>(inside),
                                          reinterpret_cast<fill::Lanes32s>(inside), 0, 1, 2, 3);
  const Half hi = __builtin_shufflevector(reinterpret_cast<fill::Lanes32s>(inside),
                                          reinterpret_cast<fill::Lanes32s>(inside), 4, 5, 6, 7);
  return static_cast<std::uint32_t>(__builtin_wasm_bitmask_i32x4(lo)) |
         static_cast<std::uint32_t>(__builtin_wasm_bitmask_i32x4(hi)) << 4;
#endif
  const fill::Lanes32 bitOf = {1, 2, 4, 8, 16, 32, 64, 128};
  fill::Lanes32 b = inside & bitOf;
  b += __builtin_shufflevector(b, b, 4, 5, 6, 7, 0, 1, 2, 3);
  b += __builtin_shufflevector(b, b, 2, 3, 0, 1, 2, 3, 0, 1);
  b += __builtin_shufflevector(b, b, 1, 0, 1, 0, 1, 0, 1, 0);
  return b[0];
}

// A disc's bits go into a word or a byte: set under an idempotent
// operation, flipped under a self-inverting one (base/rop.h).
template <Overlap overlap, class Word>
[[gnu::always_inline]] inline void ApplyBits(Word& word, Word bits) {
  if constexpr (overlap == Overlap::kSelfInverting) {
    word ^= bits;
  } else {
    static_assert(overlap == Overlap::kIdempotent);
    word |= bits;
  }
}

// The bits of a row are bytes, bit x being bit x % 8 of byte x / 8 on every
// processor. Bits [a, b) of a row, a < b.
template <Overlap overlap>
[[gnu::always_inline]] inline void SpanBits(unsigned char* row, int a, int b) {
  const int first = a >> 3;
  const int last = (b - 1) >> 3;
  const auto head = static_cast<unsigned char>(0xff << (a & 7));
  const auto tail = static_cast<unsigned char>(0xff >> (7 - ((b - 1) & 7)));
  if (first == last) {
    ApplyBits<overlap>(row[first], static_cast<unsigned char>(head & tail));
    return;
  }
  ApplyBits<overlap>(row[first], head);
  for (int i = first + 1; i < last; ++i) ApplyBits<overlap>(row[i], static_cast<unsigned char>(0xff));
  ApplyBits<overlap>(row[last], tail);
}

// Bits from bit `shift` < 8 of byte p on, as many as a 64-bit word holds
// there: one unaligned word read and written, its bytes in little-endian
// order.
template <Overlap overlap>
[[gnu::always_inline]] inline void ApplyBitsAt(unsigned char* p, std::uint64_t bits, int shift) {
  std::uint64_t w;
  std::memcpy(&w, p, sizeof w);
  if constexpr (std::endian::native == std::endian::big) w = __builtin_bswap64(w);
  ApplyBits<overlap>(w, bits << shift);
  if constexpr (std::endian::native == std::endian::big) w = __builtin_bswap64(w);
  std::memcpy(p, &w, sizeof w);
}

// One disc's bits through the spans of the fill steps of any shape: exact
// for any disc.
template <Overlap overlap>
[[gnu::always_inline]] inline void DiscBits(std::uint64_t* bits, std::int64_t words, const BandPlan& plan,
                                            DiscMaker& discs, const Centre& c, std::int64_t R, int top,
                                            int bottom) {
  const RasterShape s = discs.Make(c.X - R, c.Y - R, c.X + R, c.Y + R, plan.clip);
  if (s.IsEmpty()) return;
  fill::ForEachShapeSpan(s, top, bottom, [&](int y, int a, int b) VELMORA_INLINE_LAMBDA {
    SpanBits<overlap>(reinterpret_cast<unsigned char*>(bits + y * words), a, b);
  });
}

template <Overlap overlap>
[[gnu::always_inline]] inline void ShapeBits(std::uint64_t* bits, const BandPlan& plan,
                                             const BandSheet& sheet, const Centre* first,
                                             const Centre* last, int top, int bottom) {
  const CentreRows rows = CentreRowsFor(plan.mapping, sheet.radius, top, bottom);
  DiscMaker discs(plan.mapping);
  for (const Centre* c = first; c != last; ++c) {
    if (rows.Misses(c->Y)) continue;
    DiscBits<overlap>(bits, plan.bitWords, plan, discs, *c, sheet.radius, top, bottom);
  }
}

// Narrow discs of one size, all of which the masks of `blocks` blocks of
// eight pixels hold, into bits. Where each lies against the pixels comes
// from the sheet's table of reaches instead of divisions, its columns'
// squared distances from the centre are made in vectors, and each row is
// one compare per block: a pixel is inside when dx^2 < r^2 - dy^2, exactly
// as in the reference. The squares fit 32-bit lanes, the disc being narrow
// (fill::kNarrowRadiusLimit). The compares become one bit a pixel, written
// into the row's bytes with one word, and beyond 56 of them a byte more.
template <Overlap overlap, int blocks, LaneBitsBy by>
[[gnu::always_inline]] inline void NarrowBits(std::uint64_t* bits, const BandPlan& plan,
                                              const BandSheet& sheet, const Centre* first,
                                              const Centre* last, int top, int bottom) {
  static_assert(blocks >= 1 && blocks <= fill::kNarrowBlocks);
  using fill::Lanes32;
  using fill::Lanes32s;
  const std::int64_t words = plan.bitWords;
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
  const AxisReach* reach = sheet.reach.data();
  const auto reaches = static_cast<std::uint32_t>(sheet.reach.size());
  const auto step = static_cast<std::uint32_t>(twoP);
  const Lanes32 columnSteps = {0, step, 2 * step, 3 * step, 4 * step, 5 * step, 6 * step, 7 * step};
  const Lanes32s columnIndex = {0, 1, 2, 3, 4, 5, 6, 7};
  const Lanes32s radius = Lanes32s{} + static_cast<std::int32_t>(r);
  DiscMaker discs(plan.mapping);
  const CentreRows rows = CentreRowsFor(plan.mapping, sheet.radius, top, bottom);
  for (const Centre* c = first; c != last; ++c) {
    if (rows.Misses(c->Y)) continue;
    if (static_cast<std::uint32_t>(c->X) >= reaches || static_cast<std::uint32_t>(c->Y) >= reaches) {
      DiscBits<overlap>(bits, words, plan, discs, *c, sheet.radius, top, bottom);
      continue;
    }
    const AxisReach rx = reach[c->X];
    const AxisReach ry = reach[c->Y];
    const Phase px = rx.phase;
    const Phase py = ry.phase;
    const std::int32_t c0 = left + px.cell;
    const std::int32_t r0 = topRow + py.cell;
    const int y0 = std::max(topRow + ry.first, rowTop);
    const int y1 = std::min(topRow + ry.end, rowBottom);
    const int a = std::max(left + rx.first, colLeft);
    const int b = std::min(left + rx.end, colRight);
    if (y0 >= y1 || a >= b) continue;
    // Shifted left at the right edge, so that every lane is a pixel of the row.
    const int base = std::min(a, lastBase);
    // The columns' distances from the centre, a step of 2P a column, fit
    // 32 bits (fill::kMaxNarrowPhases). A column beyond the
    // disc's reach is the radius or more away: taken as the radius, its
    // square fits and no row reaches it (t <= r^2), so that the rows need no
    // mask of their own. Where the picture's square cuts the disc, the
    // columns beyond the cut take a square no row reaches as well.
    const std::uint32_t dx0 = static_cast<std::uint32_t>(base - c0) * static_cast<std::uint32_t>(twoP) -
                              static_cast<std::uint32_t>(px.offset);
    const bool cut = a != left + rx.first || b != left + rx.end;
    fill::Squares32<blocks> squares;
    for (int k = 0; k < blocks; ++k) {
      const auto dx = reinterpret_cast<Lanes32s>((dx0 + static_cast<std::uint32_t>(k * fill::kBlock * twoP)) +
                                                 columnSteps);
      const Lanes32s away = dx < 0 ? -dx : dx;
      const Lanes32s near = away < radius ? away : radius;
      squares.dx2[k] = near * near;
      if (cut) [[unlikely]] {
        const Lanes32s column = k * fill::kBlock + columnIndex;
        const Lanes32s in = (column >= a - base) & (column < b - base);
        squares.dx2[k] = in ? squares.dx2[k] : std::numeric_limits<std::int32_t>::max();
      }
    }
    const int shift = base & 7;
    unsigned char* row = reinterpret_cast<unsigned char*>(bits + y0 * words) + (base >> 3);
    const std::int64_t rowBytes = words * 8;
    unsigned char* const rowEnd = row + (y1 - y0) * rowBytes;
    std::int64_t dy = std::int64_t{twoP} * (y0 - r0) - py.offset;
    for (; row != rowEnd; dy += twoP, row += rowBytes) {
      // Inside: dx * dx < t; t <= r^2 < 2^31, so no row reaches the
      // squares of the columns outside.
      const std::int64_t t = r2 - dy * dy;
      std::uint64_t m = 0;
      for (int k = 0; k < blocks; ++k) {
        m |= std::uint64_t{LaneBits<by>(squares.Inside(k, t))} << (k * fill::kBlock);
      }
      ApplyBitsAt<overlap>(row, m, shift);
      if constexpr (blocks * fill::kBlock + 7 > 64) {
        // The bits the shift moves beyond the word go into the byte after
        // it: two words that overlapped would make the processor wait for
        // the first one's store on every row.
        ApplyBits<overlap>(row[8], static_cast<unsigned char>((m >> 1) >> (63 - shift)));
      }
    }
  }
}

}  // namespace
}  // namespace velmora::disc_bits
