// Exact integer steps of the raster: floor and ceiling division, the integer
// square root, and the span of every row of a disc from them. Shared by the
// geometry (shapes.cpp), the reference filler, and the fast fillers for discs
// too large for their 64-bit arithmetic, so that the rule of which pixels a
// disc covers is written once.
#pragma once

#include "base/integers.h"
#include "raster/shapes.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace velmora {

// Floor of a / b for b > 0. Through doubles when a is below 2^52: the
// quotient of two exact integers is correctly rounded, and with |a| < 2^52
// the rounding error stays below the distance to the next integer, so the
// floor is exact, and a division in doubles costs far less than in integers.
inline std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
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

inline std::int64_t CeilDiv(std::int64_t a, std::int64_t b) { return -FloorDiv(-a, b); }

// Calls span(y, a, b) for every row y in [y0, y1) in which the disc covers
// pixels, with [a, b) the columns it covers there, cut to its [x0, x1).
// A pixel centre is inside when its squared distance from the centre is
// below r^2, computed in 128 bits, so any disc will do.
template <class Span>
void ForEachDiscRowSpan(const RasterShape& d, int y0, int y1, Span span) {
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
    if (a < b) span(y, static_cast<int>(a), static_cast<int>(b));
  }
}

}  // namespace velmora
