// The steps of the fast fillers, inline so that each level compiles them
// with its own instruction set: the raster operation on a span, on one disc
// through the walk of its span ends or through column masks in wide
// vectors, and on one shape. Used by the band painter of the two sheets
// (band_painter.cpp), and by the tests' fillers of recorded shapes
// (tests/support/fill_fast.cpp), which hold them to the reference filler
// shape by shape. Each gives the pixels of the reference filler.
//
// The operations take and return vectors of pixels; they are always inlined,
// so no call passes a vector in the baseline's registers, whose ABI GCC warns
// about. Include it only in files that say
//   #pragma GCC diagnostic ignored "-Wpsabi"
#pragma once

#include "raster/bitmap.h"
#include "raster/coverage.h"
#include "raster/shapes.h"
#include "raster/simd/narrow_discs.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <limits>

namespace velmora::fill {

// The colours a span writes with.
struct SpanColours {
  Pixel src;
  ColorReplacement replace;
};

// The raster operation, and for a replacing merge the colour it makes turned
// into another; on one pixel or a vector of them.
template <TPenMode mode, bool replacing, class P>
[[gnu::always_inline]] inline P Combine(P src, P dst, P from, P to) {
  const P v = Rop<mode>(src, dst);
  if constexpr (replacing) {
    static_assert(mode == pmMerge);
    return v == from ? to : v;
  } else {
    return v;
  }
}

// The span loops are inlined into the fillers below, so each runs them with
// its own instruction set and without a call per span.
template <TPenMode mode, bool replacing>
[[gnu::always_inline]] inline void Span(Pixel* dst, int count, const SpanColours& c) {
  const Pixel src = c.src;
  const Pixel from = c.replace.from;
  const Pixel to = c.replace.to;
  for (int i = 0; i < count; ++i) dst[i] = Combine<mode, replacing>(src, dst[i], from, to);
}

// Walks the disc row by row keeping the two ends of the span, which move by a
// pixel or two per row, and calls span(y, a, b) for the columns [a, b) of
// each row that has any; each step tests the exact condition, so the spans
// are those of the per-pixel test. Needs squares of fine-unit distances to
// fit 64 bits (radius below 2^29 fine units).
template <class F>
[[gnu::always_inline]] inline void ForEachIncrementalSpan(const RasterShape& d, int y0, int y1, F&& span) {
  const std::int64_t P = d.unitP;
  const std::int64_t step = 2 * P;  // one pixel in fine units
  const std::int64_t r2 = d.r * d.r;
  const std::int64_t c0 = d.c0;
  // right: last column inside on the right of c0, or c0 when there is none;
  // left: first column inside on the left of c0 + 1, or c0 + 1 when none.
  std::int64_t right = c0;
  std::int64_t rightDx = P * (2 * c0 + 1) - d.cx;  // <= 0
  std::int64_t left = c0 + 1;
  std::int64_t leftDx = rightDx + step;  // > 0
  for (int y = y0; y < y1; ++y) {
    const std::int64_t dy = P * (2 * static_cast<std::int64_t>(y) + 1) - d.cy;
    const std::int64_t t = r2 - dy * dy;  // inside: dx * dx < t
    while ((rightDx + step) * (rightDx + step) < t) {
      rightDx += step;
      ++right;
    }
    while (right > c0 && rightDx * rightDx >= t) {
      rightDx -= step;
      --right;
    }
    while ((leftDx - step) * (leftDx - step) < t) {
      leftDx -= step;
      --left;
    }
    while (left <= c0 && leftDx * leftDx >= t) {
      leftDx += step;
      ++left;
    }
    // With no pixel inside, left is c0 + 1 and right is c0: an empty span.
    const std::int64_t a = std::max<std::int64_t>(left, d.x0);
    const std::int64_t b = std::min<std::int64_t>(right + 1, d.x1);
    if (a < b) span(y, static_cast<int>(a), static_cast<int>(b));
  }
}

template <TPenMode mode, bool replacing>
[[gnu::always_inline]] inline void FillDiscRowsIncremental(TBitmap& bitmap, const RasterShape& d,
                                                           const SpanColours& c, int y0, int y1) {
  ForEachIncrementalSpan(d, y0, y1, [&](int y, int a, int b) VELMORA_INLINE_LAMBDA {
    Span<mode, replacing>(bitmap.ScanLine(y) + a, b - a, c);
  });
}

// Narrow discs, most of every dense picture, are filled a row at a time
// through a mask of the columns inside: the span ends move by a different
// amount on every row of every disc, and a loop that walks them mispredicts
// on almost every one. Eight columns a block, in 64-bit lanes for the squared
// distances, or 32-bit ones where they fit, and 32-bit lanes for the pixels.
using Lanes64 = std::int64_t __attribute__((vector_size(32)));
using Lanes64u = std::uint64_t __attribute__((vector_size(32)));
using Lanes32 = std::uint32_t __attribute__((vector_size(32)));
using Lanes32s = std::int32_t __attribute__((vector_size(32)));
static_assert(sizeof(Lanes32) / sizeof(std::uint32_t) == kBlock);
// Wider discs have long spans, which the span loops fill as fast: beyond
// two blocks in 64-bit lanes, beyond five in 32-bit ones.
constexpr int kMaskedBlocks = 2;
constexpr int kMaskedBlocks32 = 5;

// The colours of a span in every lane.
struct LaneColours {
  explicit LaneColours(const SpanColours& c)
      : src(Lanes32{} + c.src), from(Lanes32{} + c.replace.from), to(Lanes32{} + c.replace.to) {}
  Lanes32 src;
  Lanes32 from;
  Lanes32 to;
};

// Sets `v` to what the operation makes of it.
template <TPenMode mode, bool replacing>
[[gnu::always_inline]] inline void SpanLanes(Lanes32& v, const LaneColours& c) {
  v = Combine<mode, replacing>(c.src, v, c.from, c.to);
}

// Applies the operation to those of the eight pixels from p that `inside`
// marks, and writes the others back as they were.
template <TPenMode mode, bool replacing>
[[gnu::always_inline]] inline void MaskedBlock(Pixel* p, const Lanes32& inside,
                                               const LaneColours& c) {
  Lanes32 v;
  std::memcpy(&v, p, sizeof v);
  Lanes32 w = v;
  SpanLanes<mode, replacing>(w, c);
  v = inside ? w : v;
  std::memcpy(p, &v, sizeof v);
}

// The squared distances from a disc's centre of the columns of `blocks`
// blocks, in 32-bit lanes: column k of block b is inside on row t when
// dx2[b][k] < t. Columns outside the disc's [x0, x1) hold a square no row
// reaches.
template <int blocks>
struct Squares32 {
  Lanes32s dx2[blocks];
  [[gnu::always_inline]] Lanes32 Inside(int b, std::int64_t t) const {
    // t <= r^2 < 2^31: no overflow.
    return reinterpret_cast<Lanes32>(dx2[b] < static_cast<std::int32_t>(t));
  }
};

// The same in 64-bit lanes, four to a vector, two vectors a block.
template <int blocks>
struct Squares64 {
  Lanes64 dx2[2 * blocks];
  [[gnu::always_inline]] Lanes32 Inside(int b, std::int64_t t) const {
    const auto lo = reinterpret_cast<Lanes32s>(dx2[2 * b] < t);
    const auto hi = reinterpret_cast<Lanes32s>(dx2[2 * b + 1] < t);
    // All ones or all zeros in both halves of a lane: either half will do.
    return reinterpret_cast<Lanes32>(__builtin_shufflevector(lo, hi, 0, 2, 4, 6, 8, 10, 12, 14));
  }
};

// The one masked row loop: rows [y0, y1) of a disc whose squared column
// distances `squares` holds, for the blocks from column `base`. Row y lies dy
// fine units from the centre, dy growing by `step` a row; a pixel is inside
// when dx^2 < r^2 - dy^2, exactly as in the reference. The other pixels of
// the blocks are read and written back unchanged; they are in the same rows,
// which no other thread writes meanwhile.
template <TPenMode mode, bool replacing, int blocks, class Squares>
[[gnu::always_inline]] inline void FillMaskedRows(TBitmap& bitmap, int base, const Squares& squares,
                                                  std::int64_t r2, std::int64_t dy,
                                                  std::int64_t step, int y0, int y1,
                                                  const LaneColours& lc) {
  for (int y = y0; y < y1; ++y, dy += step) {
    const std::int64_t t = r2 - dy * dy;  // inside: dx * dx < t
    Pixel* line = bitmap.ScanLine(y) + base;
    for (int b = 0; b < blocks; ++b) {
      MaskedBlock<mode, replacing>(line + b * kBlock, squares.Inside(b, t), lc);
    }
  }
}

// Rows [y0, y1) of a disc whose columns [x0, x1) lie within the `blocks`
// blocks from column `base`, which lie within the bitmap; the squares in
// 64-bit lanes, for discs too wide for 32-bit ones.
template <TPenMode mode, bool replacing, int blocks>
[[gnu::always_inline]] inline void FillDiscRowsMasked(TBitmap& bitmap, const RasterShape& d,
                                                      const SpanColours& c, int y0, int y1,
                                                      int base) {
  const std::int64_t P = d.unitP;
  const std::int64_t step = 2 * P;  // one pixel in fine units
  const Lanes64 steps = {0, step, 2 * step, 3 * step};
  const Lanes64 iota = {0, 1, 2, 3};
  const std::int64_t dx0 = P * (2 * static_cast<std::int64_t>(base) + 1) - d.cx;
  Squares64<blocks> squares;
  for (int k = 0; k < 2 * blocks; ++k) {
    const Lanes64 x = base + 4 * k + iota;
    const auto dx = reinterpret_cast<Lanes64u>(dx0 + 4 * k * step + steps);
    // Within [x0, x1) the distance is below the radius and its square fits;
    // outside, it may wrap, and the column is never inside.
    const Lanes64 in = (x >= d.x0) & (x < d.x1);
    squares.dx2[k] = (reinterpret_cast<Lanes64>(dx * dx) & in) |
                     (std::numeric_limits<std::int64_t>::max() & ~in);
  }
  const std::int64_t dy = P * (2 * static_cast<std::int64_t>(y0) + 1) - d.cy;
  FillMaskedRows<mode, replacing, blocks>(bitmap, base, squares, d.r * d.r, dy, step, y0, y1,
                                          LaneColours(c));
}

// The same for a narrow disc (kNarrowRadiusLimit), whose squares fit 32-bit
// lanes: eight to a vector, compared without narrowing the mask.
template <TPenMode mode, bool replacing, int blocks>
[[gnu::always_inline]] inline void FillDiscRowsMasked32(TBitmap& bitmap, const RasterShape& d,
                                                        const SpanColours& c, int y0, int y1,
                                                        int base) {
  const std::int64_t P = d.unitP;
  const auto step = static_cast<std::uint32_t>(2 * P);  // one pixel in fine units
  const Lanes32 steps = {0, step, 2 * step, 3 * step, 4 * step, 5 * step, 6 * step, 7 * step};
  const Lanes32s iota = {0, 1, 2, 3, 4, 5, 6, 7};
  const auto r = static_cast<std::int32_t>(d.r);
  const std::int64_t dx0 = P * (2 * static_cast<std::int64_t>(base) + 1) - d.cx;
  Squares32<blocks> squares;
  for (int k = 0; k < blocks; ++k) {
    const Lanes32s x = base + k * kBlock + iota;
    // Within [x0, x1) the distance is below the radius; outside, it may
    // wrap, and the radius, never inside, stands in for it.
    const auto dx = reinterpret_cast<Lanes32s>(
        static_cast<std::uint32_t>(dx0 + std::int64_t{k} * kBlock * step) + steps);
    const Lanes32s in = (x >= d.x0) & (x < d.x1);
    const Lanes32s near = in ? dx : r;
    squares.dx2[k] = near * near;
  }
  const std::int64_t dy = P * (2 * static_cast<std::int64_t>(y0) + 1) - d.cy;
  FillMaskedRows<mode, replacing, blocks>(bitmap, base, squares, d.r * d.r, dy, 2 * P, y0,
                                          y1, LaneColours(c));
}

// Fills the disc through a masked filler when it is narrow enough and the
// bitmap wide enough; false when it is not.
template <TPenMode mode, bool replacing>
[[gnu::always_inline]] inline bool FillDiscMasked(TBitmap& bitmap, const RasterShape& d,
                                                  const SpanColours& c, int y0, int y1) {
  const int blocks = (d.x1 - d.x0 + kBlock - 1) / kBlock;
  const int width = blocks * kBlock;
  const bool narrow = d.r < kNarrowRadiusLimit;
  if (blocks > (narrow ? kMaskedBlocks32 : kMaskedBlocks) || width > bitmap.Width()) return false;
  // Shifted left at the right edge, so that every lane is a pixel of the row.
  const int base = std::min(d.x0, bitmap.Width() - width);
  if (narrow) {
    switch (blocks) {
      case 1: FillDiscRowsMasked32<mode, replacing, 1>(bitmap, d, c, y0, y1, base); break;
      case 2: FillDiscRowsMasked32<mode, replacing, 2>(bitmap, d, c, y0, y1, base); break;
      case 3: FillDiscRowsMasked32<mode, replacing, 3>(bitmap, d, c, y0, y1, base); break;
      case 4: FillDiscRowsMasked32<mode, replacing, 4>(bitmap, d, c, y0, y1, base); break;
      default: FillDiscRowsMasked32<mode, replacing, kMaskedBlocks32>(bitmap, d, c, y0, y1, base); break;
    }
  } else if (blocks == 1) {
    FillDiscRowsMasked<mode, replacing, 1>(bitmap, d, c, y0, y1, base);
  } else {
    FillDiscRowsMasked<mode, replacing, 2>(bitmap, d, c, y0, y1, base);
  }
  return true;
}

// Calls f.template operator()<mode, replacing>() for the operation known
// only at run time, replacing when it is a merge and `mergeReplacing` says
// so. Give it a VELMORA_INLINE_LAMBDA.
template <class F>
[[gnu::always_inline]] inline void WithFill(TPenMode op, bool mergeReplacing, F&& f) {
  WithRop(op, [&]<TPenMode mode>() VELMORA_INLINE_LAMBDA {
    if constexpr (mode == pmMerge) {
      if (mergeReplacing) {
        f.template operator()<mode, true>();
        return;
      }
    }
    f.template operator()<mode, false>();
  });
}

// Calls span(y, a, b) for the columns [a, b) of every row of the shape
// within rows [top, bottom) that has any, as the fillers below fill them.
template <class F>
[[gnu::always_inline]] inline void ForEachShapeSpan(const RasterShape& shape, int top, int bottom, F&& span) {
  const int y0 = std::max<int>(shape.y0, top);
  const int y1 = std::min<int>(shape.y1, bottom);
  if (y0 >= y1 || shape.x0 >= shape.x1) return;
  if (shape.kind == RasterShape::Box) {
    for (int y = y0; y < y1; ++y) span(y, static_cast<int>(shape.x0), static_cast<int>(shape.x1));
  } else if (IsIncremental(shape)) [[likely]] {
    ForEachIncrementalSpan(shape, y0, y1, span);
  } else {
    ForEachDiscRowSpan(shape, y0, y1, span);
  }
}

template <TPenMode mode, bool replacing, bool masked>
[[gnu::always_inline]] inline void FillShape(TBitmap& bitmap, const RasterShape& shape,
                                             const ColorReplacement& replace, int top, int bottom) {
  const int y0 = std::max<int>(shape.y0, top);
  const int y1 = std::min<int>(shape.y1, bottom);
  if (y0 >= y1 || shape.x0 >= shape.x1) return;
  assert(y0 >= 0 && y1 <= bitmap.Height() && shape.x0 >= 0 && shape.x1 <= bitmap.Width());
  const SpanColours c{shape.color, replace};
  if (shape.kind == RasterShape::Box) {
    for (int y = y0; y < y1; ++y) {
      Span<mode, replacing>(bitmap.ScanLine(y) + shape.x0, shape.x1 - shape.x0, c);
    }
  } else if (IsIncremental(shape)) [[likely]] {
    if (!(masked && FillDiscMasked<mode, replacing>(bitmap, shape, c, y0, y1))) {
      FillDiscRowsIncremental<mode, replacing>(bitmap, shape, c, y0, y1);
    }
  } else {
    // Too large for 64-bit squares: the exact rows of the reference.
    ForEachDiscRowSpan(shape, y0, y1, [&](int y, int a, int b) {
      Span<mode, replacing>(bitmap.ScanLine(y) + a, b - a, c);
    });
  }
}

}  // namespace velmora::fill
