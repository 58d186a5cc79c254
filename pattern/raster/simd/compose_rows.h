// Every pixel of a band written once from the two sheets' bits
// (disc_bits.h), for the band painter (band_painter.cpp): each pixel's bit of
// the fixed sheet, of the moving sheet and whether it lies on the sheet make
// an index into the eight colours it can take. Inline, so that each level
// compiles the steps with its own instruction set (band_level.inc); include
// it only in files that say
//   #pragma GCC diagnostic ignored "-Wpsabi"
#pragma once

#include "base/rop.h"
#include "raster/band_plan.h"
#include "raster/bitmap.h"
#include "raster/simd/disc_masks.h"
#include "raster/simd/levels_p.h"
#include "raster/simd/narrow_discs.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#if VELMORA_X86_LEVELS
#include <immintrin.h>
#endif

namespace velmora::compose {
// Unnamed, as in a source file: band_painter.cpp alone includes this, and
// GCC inlines and lays out steps of internal linkage as its own.
namespace {

// How a level turns bits into pixels: through a table of four pixels for
// each four bits of both sheets, or on x86 through a lookup a lane among the
// eight colours, eight pixels a step, or sixteen with 512-bit vectors.
enum class ComposeBy { kQuads, kLanes8, kLanes16 };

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
// lookup a lane. The builtin, not its wrapper: the wrapper would be inlined
// here, into a function without AVX, before this one is into the level's
// own.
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
template <ComposeBy by, bool onSheet>
[[gnu::always_inline]] inline void ComposeRow(Pixel* line, const unsigned char* fixedRow,
                                              const unsigned char* movingRow, int width,
                                              const std::uint32_t* sheetColumns, const Colours& t) {
  int x = 0;
  if constexpr (by == ComposeBy::kLanes16) {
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
template <ComposeBy by>
[[gnu::always_inline]] inline void ComposeRows(const BandPlan& plan, TBitmap& bitmap, int top, int bottom) {
  const std::int64_t words = plan.bitWords;
  const RasterShape& sheet = plan.sheet;
  const Colours t = ColoursOf(plan);
  if constexpr (by == ComposeBy::kQuads) {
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

}  // namespace
}  // namespace velmora::compose
