#include "raster.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>
#include <limits>

namespace velmora {
namespace {

using Wide = __int128;

// Floor of a / b for b > 0. Through doubles when a is below 2^52: the
// quotient of two exact integers is correctly rounded, and with |a| < 2^52
// the rounding error stays below the distance to the next integer, so the
// floor is exact, and a division in doubles costs far less than in integers.
std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
  constexpr std::int64_t kExact = std::int64_t{1} << 52;
  if (a > -kExact && a < kExact && b < kExact) {
    const double q = static_cast<double>(a) / static_cast<double>(b);
    const auto t = static_cast<std::int64_t>(q);  // toward zero
    return q < static_cast<double>(t) ? t - 1 : t;
  }
  std::int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

std::int64_t CeilDiv(std::int64_t a, std::int64_t b) { return -FloorDiv(-a, b); }

// Largest h with h * h <= t, for t >= 0.
std::int64_t ISqrt(Wide t) {
  auto h = static_cast<std::int64_t>(std::sqrt(static_cast<long double>(t)));
  while (h > 0 && static_cast<Wide>(h) * h > t) --h;
  while (static_cast<Wide>(h + 1) * (h + 1) <= t) ++h;
  return h;
}

std::int32_t ClampTo(std::int64_t v, std::int32_t lo, std::int32_t hi) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, lo, hi));
}

}  // namespace

namespace {

// What a span does to its pixels: the raster operations, and merging where
// one colour that the merge makes becomes another.
enum class Fill { Copy, Merge, MergeReplacing, Xor };

// The colours a span writes with.
struct SpanColours {
  Pixel src;
  ColorReplacement replace;
};

// The span loops are inlined into the cloned filler below, so each clone runs
// them with its own instruction set and without a call per span.
template <Fill op>
[[gnu::always_inline]] inline void Span(Pixel* dst, int count, const SpanColours& c) {
  const Pixel src = c.src;
  if constexpr (op == Fill::Copy) {
    for (int i = 0; i < count; ++i) dst[i] = src;
  } else if constexpr (op == Fill::Merge) {
    for (int i = 0; i < count; ++i) dst[i] |= src;
  } else if constexpr (op == Fill::MergeReplacing) {
    const Pixel from = c.replace.from;
    const Pixel to = c.replace.to;
    for (int i = 0; i < count; ++i) {
      const Pixel v = dst[i] | src;
      dst[i] = v == from ? to : v;
    }
  } else {
    const Pixel colour = src & ~kOpaque;
    for (int i = 0; i < count; ++i) dst[i] ^= colour;
  }
}

}  // namespace

VELMORA_VECTOR_CLONES void ApplySpan(SpanOp op, Pixel* dst, int count, Pixel src) {
  const SpanColours c{src, {}};
  switch (op) {
    case SpanOp::Copy: Span<Fill::Copy>(dst, count, c); break;
    case SpanOp::Merge: Span<Fill::Merge>(dst, count, c); break;
    case SpanOp::Xor: Span<Fill::Xor>(dst, count, c); break;
  }
}

SpanOp SpanOpFor(TPenMode mode) {
  switch (mode) {
    case pmCopy: return SpanOp::Copy;
    case pmMerge: return SpanOp::Merge;
    case pmXor: return SpanOp::Xor;
  }
  return SpanOp::Copy;
}

std::int64_t DeviceMapping::FirstPixelFrom(std::int64_t c) const {
  // Smallest i with P * (2i + 1) >= c.
  return CeilDiv(c - P, 2 * P);
}

RasterShape MakeBox(const DeviceMapping& m, std::int64_t x1, std::int64_t y1, std::int64_t x2,
                    std::int64_t y2, const TRect& clip) {
  RasterShape s;
  s.kind = RasterShape::Box;
  s.x0 = ClampTo(m.FirstPixelFrom(m.X(x1)), clip.Left, clip.Right);
  s.x1 = ClampTo(m.FirstPixelFrom(m.X(x2)), clip.Left, clip.Right);
  s.y0 = ClampTo(m.FirstPixelFrom(m.Y(y1)), clip.Top, clip.Bottom);
  s.y1 = ClampTo(m.FirstPixelFrom(m.Y(y2)), clip.Top, clip.Bottom);
  return s;
}

DiscMaker::DiscMaker(const DeviceMapping& m)
    : m_(m), twoP_(2 * m.P), inverse_(1.0 / static_cast<double>(2 * m.P)) {}

RasterShape MakeDisc(const DeviceMapping& m, std::int64_t x1, std::int64_t y1, std::int64_t x2,
                     std::int64_t y2, const TRect& clip) {
  return DiscMaker(m).Make(x1, y1, x2, y2, clip);
}

bool DiscContainsPixel(const RasterShape& disc, std::int64_t px, std::int64_t py) {
  const Wide dx = disc.unitP * (2 * px + 1) - disc.cx;
  const Wide dy = disc.unitP * (2 * py + 1) - disc.cy;
  return dx * dx + dy * dy < static_cast<Wide>(disc.r) * disc.r;
}

namespace {

// Walks the disc row by row keeping the two ends of the span, which move by a
// pixel or two per row; each step tests the exact condition, so the result
// equals the per-pixel test. Needs squares of fine-unit distances to fit 64
// bits (radius below 2^29 fine units).
template <Fill op>
[[gnu::always_inline]] inline void FillDiscRowsIncremental(TBitmap& bitmap, const RasterShape& d,
                                                           const SpanColours& c, int y0, int y1) {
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
    if (a < b) Span<op>(bitmap.ScanLine(y) + a, static_cast<int>(b - a), c);
  }
}

// The same for discs too large for 64-bit squares, through an exact integer
// square root per row.
template <Fill op>
void FillDiscRowsWide(TBitmap& bitmap, const RasterShape& d, const SpanColours& c, int y0, int y1) {
  const std::int64_t P = d.unitP;
  const Wide r2 = static_cast<Wide>(d.r) * d.r;
  for (int y = y0; y < y1; ++y) {
    const std::int64_t dy = P * (2 * static_cast<std::int64_t>(y) + 1) - d.cy;
    const Wide t = r2 - static_cast<Wide>(dy) * dy;
    if (t <= 0) continue;
    // Columns with (P(2i+1) - cx)^2 < t, that is |P(2i+1) - cx| <= h.
    const std::int64_t h = ISqrt(t - 1);
    const std::int64_t first = CeilDiv(d.cx - h - P, 2 * P);
    const std::int64_t last = FloorDiv(d.cx + h - P, 2 * P);
    const std::int64_t a = std::max<std::int64_t>(first, d.x0);
    const std::int64_t b = std::min<std::int64_t>(last + 1, d.x1);
    if (a < b) Span<op>(bitmap.ScanLine(y) + a, static_cast<int>(b - a), c);
  }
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
constexpr int kBlock = 8;
// Wider discs have long spans, which the span loops fill as fast: beyond
// two blocks in 64-bit lanes, beyond five in 32-bit ones.
constexpr int kMaskedBlocks = 2;
constexpr int kMaskedBlocks32 = 5;

// The colours of a span in every lane.
struct LaneColours {
  LaneColours(Fill op, const SpanColours& c)
      : src(Lanes32{} + (op == Fill::Xor ? c.src & ~kOpaque : c.src)),
        from(Lanes32{} + c.replace.from),
        to(Lanes32{} + c.replace.to) {}
  Lanes32 src;  // for an exclusive-or, without the alpha bits
  Lanes32 from;
  Lanes32 to;
};

// Sets `v` to what the operation makes of it.
template <Fill op>
[[gnu::always_inline]] inline void SpanLanes(Lanes32& v, const LaneColours& c) {
  if constexpr (op == Fill::Copy) {
    v = c.src;
  } else if constexpr (op == Fill::Merge) {
    v |= c.src;
  } else if constexpr (op == Fill::MergeReplacing) {
    const Lanes32 m = v | c.src;
    v = m == c.from ? c.to : m;
  } else {
    v ^= c.src;
  }
}

// Applies the operation to those of the eight pixels from p that `inside`
// marks, and writes the others back as they were.
template <Fill op>
[[gnu::always_inline]] inline void MaskedBlock(Pixel* p, const Lanes32& inside,
                                               const LaneColours& c) {
  Lanes32 v;
  std::memcpy(&v, p, sizeof v);
  Lanes32 w = v;
  SpanLanes<op>(w, c);
  v = inside ? w : v;
  std::memcpy(p, &v, sizeof v);
}

// Rows [y0, y1) of a disc whose columns [x0, x1) lie within the `blocks`
// blocks from column `base`, which lie within the bitmap. The other pixels of
// the blocks are read and written back unchanged; they are in the same rows,
// which no other thread writes meanwhile.
template <Fill op, int blocks>
[[gnu::always_inline]] inline void FillDiscRowsMasked(TBitmap& bitmap, const RasterShape& d,
                                                      const SpanColours& c, int y0, int y1,
                                                      int base) {
  constexpr int kQuads = blocks * kBlock / 4;
  const std::int64_t P = d.unitP;
  const std::int64_t step = 2 * P;  // one pixel in fine units
  const Lanes64 steps = {0, step, 2 * step, 3 * step};
  const Lanes64 iota = {0, 1, 2, 3};
  const std::int64_t dx0 = P * (2 * static_cast<std::int64_t>(base) + 1) - d.cx;
  Lanes64 dx2[kQuads];
  for (int k = 0; k < kQuads; ++k) {
    const Lanes64 x = base + 4 * k + iota;
    const auto dx = reinterpret_cast<Lanes64u>(dx0 + 4 * k * step + steps);
    // Within [x0, x1) the distance is below the radius and its square fits;
    // outside, it may wrap, and the column is never inside.
    const Lanes64 in = (x >= d.x0) & (x < d.x1);
    dx2[k] = (reinterpret_cast<Lanes64>(dx * dx) & in) | (std::numeric_limits<std::int64_t>::max() & ~in);
  }
  const LaneColours lc(op, c);
  const std::int64_t r2 = d.r * d.r;
  for (int y = y0; y < y1; ++y) {
    const std::int64_t dy = P * (2 * static_cast<std::int64_t>(y) + 1) - d.cy;
    const std::int64_t t = r2 - dy * dy;  // inside: dx * dx < t
    Pixel* line = bitmap.ScanLine(y) + base;
    for (int k = 0; k < blocks; ++k) {
      const auto lo = reinterpret_cast<Lanes32s>(dx2[2 * k] < t);
      const auto hi = reinterpret_cast<Lanes32s>(dx2[2 * k + 1] < t);
      // All ones or all zeros in both halves of a lane: either half will do.
      const auto inside =
          reinterpret_cast<Lanes32>(__builtin_shufflevector(lo, hi, 0, 2, 4, 6, 8, 10, 12, 14));
      MaskedBlock<op>(line + k * kBlock, inside, lc);
    }
  }
}

// The same for a radius below 2^15 fine units, whose squares fit 32-bit
// lanes: eight to a vector, compared without narrowing the mask.
constexpr std::int64_t kNarrowRadiusLimit = std::int64_t{1} << 15;

template <Fill op, int blocks>
[[gnu::always_inline]] inline void FillDiscRowsMasked32(TBitmap& bitmap, const RasterShape& d,
                                                        const SpanColours& c, int y0, int y1,
                                                        int base) {
  const std::int64_t P = d.unitP;
  const auto step = static_cast<std::uint32_t>(2 * P);  // one pixel in fine units
  const Lanes32 steps = {0, step, 2 * step, 3 * step, 4 * step, 5 * step, 6 * step, 7 * step};
  const Lanes32s iota = {0, 1, 2, 3, 4, 5, 6, 7};
  const auto r = static_cast<std::int32_t>(d.r);
  const std::int64_t dx0 = P * (2 * static_cast<std::int64_t>(base) + 1) - d.cx;
  Lanes32s dx2[blocks];
  for (int k = 0; k < blocks; ++k) {
    const Lanes32s x = base + k * kBlock + iota;
    // Within [x0, x1) the distance is below the radius; outside, it may
    // wrap, and the radius, never inside, stands in for it.
    const auto dx = reinterpret_cast<Lanes32s>(
        static_cast<std::uint32_t>(dx0 + std::int64_t{k} * kBlock * step) + steps);
    const Lanes32s in = (x >= d.x0) & (x < d.x1);
    const Lanes32s near = in ? dx : r;
    dx2[k] = near * near;
  }
  const LaneColours lc(op, c);
  const std::int64_t r2 = d.r * d.r;
  for (int y = y0; y < y1; ++y) {
    const std::int64_t dy = P * (2 * static_cast<std::int64_t>(y) + 1) - d.cy;
    const auto t = static_cast<std::int32_t>(r2 - dy * dy);  // inside: dx * dx < t
    Pixel* line = bitmap.ScanLine(y) + base;
    for (int k = 0; k < blocks; ++k) {
      const auto inside = reinterpret_cast<Lanes32>(dx2[k] < t);
      MaskedBlock<op>(line + k * kBlock, inside, lc);
    }
  }
}

// Fills the disc through a masked filler when it is narrow enough and the
// bitmap wide enough; false when it is not.
template <Fill op>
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
      case 1: FillDiscRowsMasked32<op, 1>(bitmap, d, c, y0, y1, base); break;
      case 2: FillDiscRowsMasked32<op, 2>(bitmap, d, c, y0, y1, base); break;
      case 3: FillDiscRowsMasked32<op, 3>(bitmap, d, c, y0, y1, base); break;
      case 4: FillDiscRowsMasked32<op, 4>(bitmap, d, c, y0, y1, base); break;
      default: FillDiscRowsMasked32<op, kMaskedBlocks32>(bitmap, d, c, y0, y1, base); break;
    }
  } else if (blocks == 1) {
    FillDiscRowsMasked<op, 1>(bitmap, d, c, y0, y1, base);
  } else {
    FillDiscRowsMasked<op, 2>(bitmap, d, c, y0, y1, base);
  }
  return true;
}

template <Fill op, bool masked>
[[gnu::always_inline]] inline void FillShape(TBitmap& bitmap, const RasterShape& shape,
                                             const ColorReplacement& replace, int top, int bottom) {
  const int y0 = std::max<int>(shape.y0, top);
  const int y1 = std::min<int>(shape.y1, bottom);
  if (y0 >= y1 || shape.x0 >= shape.x1) return;
  assert(y0 >= 0 && y1 <= bitmap.Height() && shape.x0 >= 0 && shape.x1 <= bitmap.Width());
  const SpanColours c{shape.color, replace};
  if (shape.kind == RasterShape::Box) {
    for (int y = y0; y < y1; ++y) Span<op>(bitmap.ScanLine(y) + shape.x0, shape.x1 - shape.x0, c);
  } else if (IsIncremental(shape)) [[likely]] {
    if (!(masked && FillDiscMasked<op>(bitmap, shape, c, y0, y1))) {
      FillDiscRowsIncremental<op>(bitmap, shape, c, y0, y1);
    }
  } else {
    FillDiscRowsWide<op>(bitmap, shape, c, y0, y1);
  }
}

template <bool masked>
[[gnu::always_inline]] inline void FillShapesWith(TBitmap& bitmap, const RasterShape* first,
                                                  const RasterShape* last, int top, int bottom,
                                                  const ColorReplacement* mergeReplacing) {
  const ColorReplacement replace = mergeReplacing ? *mergeReplacing : ColorReplacement{};
  for (const RasterShape* s = first; s != last; ++s) {
    switch (s->op) {
      case SpanOp::Copy: FillShape<Fill::Copy, masked>(bitmap, *s, replace, top, bottom); break;
      case SpanOp::Merge:
        if (mergeReplacing) {
          FillShape<Fill::MergeReplacing, masked>(bitmap, *s, replace, top, bottom);
        } else {
          FillShape<Fill::Merge, masked>(bitmap, *s, replace, top, bottom);
        }
        break;
      case SpanOp::Xor: FillShape<Fill::Xor, masked>(bitmap, *s, replace, top, bottom); break;
    }
  }
}

#if VELMORA_HAS_VECTOR_CLONES
// The masked disc filler pays only with wide vectors: with the baseline's
// 128-bit ones and no 64-bit compare it is slower than walking the spans.
[[gnu::target("arch=x86-64-v3")]] void FillShapesWide(TBitmap& bitmap, const RasterShape* first,
                                                      const RasterShape* last, int top,
                                                      int bottom,
                                                      const ColorReplacement* mergeReplacing) {
  FillShapesWith<true>(bitmap, first, last, top, bottom, mergeReplacing);
}

void FillShapesBaseline(TBitmap& bitmap, const RasterShape* first, const RasterShape* last,
                        int top, int bottom, const ColorReplacement* mergeReplacing) {
  FillShapesWith<false>(bitmap, first, last, top, bottom, mergeReplacing);
}
#endif

}  // namespace

void FillShapes(TBitmap& bitmap, const RasterShape* first, const RasterShape* last, int top,
                int bottom, const ColorReplacement* mergeReplacing) {
#if VELMORA_HAS_VECTOR_CLONES
  static const bool wide = (__builtin_cpu_init(), __builtin_cpu_supports("x86-64-v3"));
  (wide ? FillShapesWide : FillShapesBaseline)(bitmap, first, last, top, bottom, mergeReplacing);
#else
  // Builds without clones, such as the sanitizer's, check the masked filler.
  FillShapesWith<true>(bitmap, first, last, top, bottom, mergeReplacing);
#endif
}

}  // namespace velmora
