// The band painter: a band of the twin-lattice picture painted straight
// from the disc centres of its plan (raster/band_plan.h). Each sheet's discs
// go into one bit a pixel, narrow discs through column masks, the others
// through the spans of the fillers, and every pixel is then written once
// from the bits. Each level of raster/simd/dispatch.h compiles its kernels
// (band_level.inc) with its own instruction set.

// The vector steps are always inlined (disc_masks.h).
#pragma GCC diagnostic ignored "-Wpsabi"

#include "raster/simd/levels_p.h"

#include "raster/band_plan.h"
#include "raster/coverage.h"
#include "raster/simd/disc_masks.h"
#include "raster/simd/narrow_discs.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <utility>

#if VELMORA_X86_LEVELS
#include <immintrin.h>
#endif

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

// A stretch of a row in one colour, with the caller's instruction set.
[[gnu::always_inline]] inline void ClearSpan(Pixel* p, int count, Pixel color) {
  fill::Span<pmCopy, false>(p, count, fill::SpanColours{color, {}});
}

// How a level turns a vector of all-ones or all-zeros lanes into one bit a
// lane: x86's levels and WebAssembly's simd128 have an instruction for it,
// the others add up the lanes' distinct bits.
// kX86Wide is x86 with 512-bit vectors, which also compose sixteen pixels
// a step.
enum class LaneBitsBy { kSum, kX86, kX86Wide };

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

// The colours a pixel can take, by its index f + 2 m + 4 u: f and m its bits
// in the fixed and the moving sheet, u whether it lies on the sheet (else
// on the white around it). A set bit is one disc of its sheet under the
// sheet's operation, the fixed sheet's before the moving sheet's as they are
// recorded, and the replacement is applied last.
struct Colours {
  Pixel c[8];
};
inline Colours ColoursOf(const BandPlan& plan) {
  const ColorReplacement replace = plan.replacement.value_or(ColorReplacement{});
  const auto underDisc = [&](const BandSheet& sheet, Pixel below) {
    Pixel v = below;
    fill::WithFill(sheet.op, plan.fused, [&]<TPenMode mode, bool replacing>() {
      v = fill::Combine<mode, replacing>(sheet.color, below, replace.from, replace.to);
    });
    return v;
  };
  Colours t{};
  for (int i = 0; i < 8; ++i) {
    Pixel v = i & 4 ? plan.background : plan.white;
    if (i & 1) v = underDisc(plan.fixed, v);
    if (i & 2) v = underDisc(plan.moving, v);
    if (plan.replacement && !plan.fused && v == replace.from) v = replace.to;
    t.c[i] = v;
  }
  return t;
}

// Pixel x's index f + 2 m into the colours, from its bits in both rows: for
// the pixels before, after or between the steps of many.
[[gnu::always_inline]] inline std::uint32_t BitsIndex(const unsigned char* fixedRow,
                                                      const unsigned char* movingRow, int x) {
  const std::uint32_t f = (fixedRow[x >> 3] >> (x & 7)) & 1;
  const std::uint32_t m = (movingRow[x >> 3] >> (x & 7)) & 1;
  return f | m << 1;
}

#if VELMORA_X86_LEVELS
// For each byte of bits, its eight bits as lanes of 0 or 1, the lowest bit
// first.
struct BitLanes {
  std::uint32_t lanes[256][fill::kBlock];
};
constexpr BitLanes MakeBitLanes() {
  BitLanes t{};
  for (int b = 0; b < 256; ++b) {
    for (int i = 0; i < fill::kBlock; ++i) t.lanes[b][i] = (b >> i) & 1;
  }
  return t;
}
alignas(32) constexpr BitLanes kBitLanes = MakeBitLanes();

// The eight pixels from x: their bytes of bits and of the sheet's columns
// into indices, the indices into colours through a table of eight, one
// lookup a lane (the builtin, for the reason given in LaneBits).
template <bool onSheet>
[[gnu::always_inline]] inline void ComposeBlock(Pixel* line, int x, std::uint32_t f, std::uint32_t m,
                                                const std::uint32_t* sheetColumns, const Colours& t) {
  using fill::Lanes32;
  Lanes32 lf, lm, lu{};
  std::memcpy(&lf, kBitLanes.lanes[f], sizeof lf);
  std::memcpy(&lm, kBitLanes.lanes[m], sizeof lm);
  if constexpr (onSheet) std::memcpy(&lu, sheetColumns + x, sizeof lu);
  Lanes32 colours;
  std::memcpy(&colours, t.c, sizeof colours);
  const Lanes32 index = lf | (lm << 1) | lu;
  const auto out = reinterpret_cast<Lanes32>(
      __builtin_ia32_permvarsi256(reinterpret_cast<__v8si>(colours), reinterpret_cast<__v8si>(index)));
  std::memcpy(line + x, &out, sizeof out);
}
#endif

// Elsewhere four pixels at a time come from a table: for each four bits of
// the fixed sheet and four of the moving one, the four colours they give,
// off the sheet and on it. A copy of 16 bytes a step, where choosing between
// the colours lane by lane took a dozen vector operations.
struct Quads {
  Pixel q[2][256][4];  // [on the sheet][f + 16 m][pixel]
};
inline void MakeQuads(const Colours& t, Quads& quads) {
  for (int u = 0; u < 2; ++u) {
    for (int i = 0; i < 256; ++i) {
      for (int k = 0; k < 4; ++k) {
        quads.q[u][i][k] = t.c[((i >> k) & 1) | ((i >> (4 + k)) & 1) << 1 | u << 2];
      }
    }
  }
}

// The index f + 16 m into the table of the quad `half` (0 or 1) of the
// eight pixels whose bits are the bytes f and m.
[[gnu::always_inline]] inline std::uint32_t QuadIndex(std::uint32_t f, std::uint32_t m, int half) {
  return half == 0 ? (f & 15) | (m & 15) << 4 : (f >> 4) | (m & 0xf0);
}

// Eight pixels from x through the table `q`.
[[gnu::always_inline]] inline void ComposeOctet(Pixel* line, int x, std::uint32_t f, std::uint32_t m,
                                                const Pixel (*q)[4]) {
  std::memcpy(line + x, q[QuadIndex(f, m, 0)], 16);
  std::memcpy(line + x + 4, q[QuadIndex(f, m, 1)], 16);
}

// `pixels` (128 or 64) pixels through the table `q`: the indices of their
// quads made at once in byte vectors (a byte's low nibble is its first four
// pixels, on every processor), then one copy a quad. Making each index on
// its own took more work than its copy.
template <int pixels>
[[gnu::always_inline]] inline void ComposeChunk(Pixel* out, const unsigned char* fixedBytes,
                                                const unsigned char* movingBytes, const Pixel (*q)[4]) {
  static_assert(pixels == 128 || pixels == 64);
  using Bytes = std::uint8_t __attribute__((vector_size(16)));
  Bytes f{}, m{};
  std::memcpy(&f, fixedBytes, pixels / 8);
  std::memcpy(&m, movingBytes, pixels / 8);
  const Bytes first = (f & 15) | (m << 4);     // each byte's pixels 0 to 3
  const Bytes second = (f >> 4) | (m & 0xf0);  // and 4 to 7
  unsigned char index[2 * sizeof(Bytes)];
  const Bytes lo = __builtin_shufflevector(first, second, 0, 16, 1, 17, 2, 18, 3, 19, 4, 20, 5, 21, 6, 22, 7, 23);
  const Bytes hi =
      __builtin_shufflevector(first, second, 8, 24, 9, 25, 10, 26, 11, 27, 12, 28, 13, 29, 14, 30, 15, 31);
  std::memcpy(index, &lo, sizeof lo);
  std::memcpy(index + sizeof lo, &hi, sizeof hi);
#pragma GCC unroll 32
  for (int k = 0; k < pixels / 4; ++k) std::memcpy(out + 4 * k, q[index[k]], 16);
}

// Pixels [0, width) of a row from its bits through the table, eight a step.
// On the sheet's rows, columns [x0, x1) take its colours: the steps before
// and after them the colours off the sheet, a step that crosses x0 or x1
// both, lane by lane; the pixels after the last whole step one by one.
[[gnu::always_inline]] inline void ComposeRowQuads(Pixel* line, const unsigned char* fixedRow,
                                                   const unsigned char* movingRow, int width, int x0, int x1,
                                                   const Colours& t, const Quads& quads) {
  const auto pixel = [&](int x) VELMORA_INLINE_LAMBDA {
    line[x] = t.c[BitsIndex(fixedRow, movingRow, x) | (x >= x0 && x < x1 ? 4 : 0)];
  };
  const auto octets = [&](int from, int to, const Pixel(*q)[4]) VELMORA_INLINE_LAMBDA {
    int x = from;
    for (; x + 128 <= to; x += 128) ComposeChunk<128>(line + x, fixedRow + (x >> 3), movingRow + (x >> 3), q);
    if (x + 64 <= to) {
      ComposeChunk<64>(line + x, fixedRow + (x >> 3), movingRow + (x >> 3), q);
      x += 64;
    }
    for (; x < to; x += fill::kBlock) ComposeOctet(line, x, fixedRow[x >> 3], movingRow[x >> 3], q);
  };
  // The step from x that an edge of the sheet crosses: each quad from both
  // tables, each pixel from the one its column takes.
  const auto crossed = [&](int x) VELMORA_INLINE_LAMBDA {
    using Quad = std::uint32_t __attribute__((vector_size(16)));
    using Columns = std::int32_t __attribute__((vector_size(16)));
    const std::uint32_t f = fixedRow[x >> 3];
    const std::uint32_t m = movingRow[x >> 3];
    for (int h = 0; h < 2; ++h) {
      Quad off, on;
      std::memcpy(&off, quads.q[0][QuadIndex(f, m, h)], sizeof off);
      std::memcpy(&on, quads.q[1][QuadIndex(f, m, h)], sizeof on);
      const Columns column = Columns{0, 1, 2, 3} + (x + 4 * h);
      const auto inside = reinterpret_cast<Quad>((column >= x0) & (column < x1));
      const Quad v = (on & inside) | (off & ~inside);
      std::memcpy(line + x + 4 * h, &v, sizeof v);
    }
  };
  const auto down = [](int v) { return v & ~(fill::kBlock - 1); };  // to a step's start
  const auto up = [&](int v) { return down(v + fill::kBlock - 1); };
  const int whole = down(width);
  // The steps wholly before the sheet, those wholly on it, and the rest.
  const int onFrom = std::min(up(x0), whole);
  const int onTo = std::max(down(x1), onFrom);
  const int offTo = x0 < x1 ? std::min(down(x0), whole) : whole;
  octets(0, offTo, quads.q[0]);
  // Each edge crosses one step at most; one step may hold both.
  if (offTo < onFrom) crossed(offTo);
  if (x0 < x1) {
    octets(onFrom, onTo, quads.q[1]);
    const int offFrom = std::min(up(x1), whole);
    if (onTo < offFrom) crossed(onTo);
    octets(offFrom, whole, quads.q[0]);
  }
  for (int x = whole; x < width; ++x) pixel(x);
}

#if VELMORA_X86_LEVELS
// Sixteen pixels from x in one 512-bit vector: the bits straight into mask
// registers and lanes, the colours (repeated to sixteen) looked up a lane
// at a time.
using Lanes32x16 = std::uint32_t __attribute__((vector_size(64)));
template <bool onSheet>
[[gnu::always_inline]] inline void ComposeBlock16(Pixel* line, int x, std::uint32_t f, std::uint32_t m,
                                                  const std::uint32_t* sheetColumns, const Lanes32x16& colours) {
  const auto fl = reinterpret_cast<Lanes32x16>(__builtin_ia32_cvtmask2d512(static_cast<__mmask16>(f)));
  const auto ml = reinterpret_cast<Lanes32x16>(__builtin_ia32_cvtmask2d512(static_cast<__mmask16>(m)));
  Lanes32x16 index = (fl & 1u) | (ml & 2u);
  if constexpr (onSheet) {
    Lanes32x16 lu;
    std::memcpy(&lu, sheetColumns + x, sizeof lu);
    index |= lu;
  }
  const auto out = reinterpret_cast<Lanes32x16>(__builtin_ia32_permvarsi512_mask(
      reinterpret_cast<__v16si>(colours), reinterpret_cast<__v16si>(index), reinterpret_cast<__v16si>(colours),
      static_cast<__mmask16>(0xffff)));
  std::memcpy(line + x, &out, sizeof out);
}
#endif

#if VELMORA_X86_LEVELS
// Pixels [0, width) of a row from its bits, eight or sixteen a step, each
// written once. `sheetColumns` holds 4 where the row crosses the sheet, else
// 0; rows that do not cross it pass onSheet false.
template <LaneBitsBy by, bool onSheet>
[[gnu::always_inline]] inline void ComposeRow(Pixel* line, const unsigned char* fixedRow,
                                              const unsigned char* movingRow, int width,
                                              const std::uint32_t* sheetColumns, const Colours& t) {
  int x = 0;
  if constexpr (by == LaneBitsBy::kX86Wide) {
    Lanes32x16 colours;
    std::memcpy(&colours, t.c, sizeof t.c);
    std::memcpy(reinterpret_cast<char*>(&colours) + sizeof t.c, t.c, sizeof t.c);
    for (; x + 16 <= width; x += 16) {
      const std::uint32_t f = fixedRow[x >> 3] | std::uint32_t{fixedRow[(x >> 3) + 1]} << 8;
      const std::uint32_t m = movingRow[x >> 3] | std::uint32_t{movingRow[(x >> 3) + 1]} << 8;
      ComposeBlock16<onSheet>(line, x, f, m, sheetColumns, colours);
    }
  }
  for (; x + fill::kBlock <= width; x += fill::kBlock) {
    ComposeBlock<onSheet>(line, x, fixedRow[x >> 3], movingRow[x >> 3], sheetColumns, t);
  }
  for (; x < width; ++x) line[x] = t.c[BitsIndex(fixedRow, movingRow, x) | (onSheet ? sheetColumns[x] : 0)];
}
#endif

// Rows [top, bottom) from the bits of both sheets.
template <LaneBitsBy by>
[[gnu::always_inline]] inline void ComposeRows(const BandPlan& plan, TBitmap& bitmap, int top, int bottom) {
  const std::int64_t words = plan.bitWords;
  const RasterShape& sheet = plan.sheet;
  const Colours t = ColoursOf(plan);
  if constexpr (by == LaneBitsBy::kSum) {
    Quads quads;
    MakeQuads(t, quads);
    for (int y = top; y < bottom; ++y) {
      const bool onSheet = y >= sheet.y0 && y < sheet.y1;
      ComposeRowQuads(bitmap.ScanLine(y), reinterpret_cast<const unsigned char*>(plan.fixedBits + y * words),
                      reinterpret_cast<const unsigned char*>(plan.movingBits + y * words), plan.width,
                      onSheet ? sheet.x0 : 0, onSheet ? sheet.x1 : 0, t, quads);
    }
    return;
  }
#if VELMORA_X86_LEVELS
  for (int y = top; y < bottom; ++y) {
    Pixel* line = bitmap.ScanLine(y);
    const auto* fixedRow = reinterpret_cast<const unsigned char*>(plan.fixedBits + y * words);
    const auto* movingRow = reinterpret_cast<const unsigned char*>(plan.movingBits + y * words);
    if (y < sheet.y0 || y >= sheet.y1) {
      ComposeRow<by, false>(line, fixedRow, movingRow, plan.width, nullptr, t);
    } else {
      ComposeRow<by, true>(line, fixedRow, movingRow, plan.width, plan.sheetColumns.data(), t);
    }
  }
#endif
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
// narrow discs through masks (kMasked) and how it turns masks into bits
// (kLaneBitsBy).
namespace baseline {
constexpr bool kMasked = kBaselineMasks;
constexpr LaneBitsBy kLaneBitsBy = LaneBitsBy::kSum;
#define VELMORA_LEVEL
#include "raster/simd/band_level.inc"
#undef VELMORA_LEVEL
}  // namespace baseline

#if VELMORA_X86_LEVELS
namespace avx2 {
constexpr bool kMasked = true;
constexpr LaneBitsBy kLaneBitsBy = LaneBitsBy::kX86;
#define VELMORA_LEVEL VELMORA_TARGET_AVX2
#include "raster/simd/band_level.inc"
#undef VELMORA_LEVEL
}  // namespace avx2

// The same code with AVX-512's compares into mask registers, composing
// sixteen pixels a step.
namespace avx512 {
constexpr bool kMasked = true;
constexpr LaneBitsBy kLaneBitsBy = LaneBitsBy::kX86Wide;
#define VELMORA_LEVEL VELMORA_TARGET_AVX512
#include "raster/simd/band_level.inc"
#undef VELMORA_LEVEL
}  // namespace avx512
#endif

#if VELMORA_WASM_SIMD
namespace simd128 {
constexpr bool kMasked = true;
constexpr LaneBitsBy kLaneBitsBy = LaneBitsBy::kSum;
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
