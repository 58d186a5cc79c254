/*
 * Places logical rectangles on the pixel grid in exact integers; clips go through MakeBox too, so
 * clip edges and box edges round alike.
 */
#include "raster/shapes.h"

#include "raster/coverage.h"

#include <algorithm>
#include <numeric>

namespace velmora {
namespace {

std::int32_t ClampTo(std::int64_t v, std::int32_t lo, std::int32_t hi) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, lo, hi));
}

}  // namespace

// With P = 2 and c = 7 the result is ceil(5 / 4) = 2: pixel 1 has its centre at 6, pixel 2 at 10.
std::int64_t DeviceMapping::FirstPixelFrom(std::int64_t c) const {
  // Smallest i with P * (2i + 1) >= c.
  return CeilDiv(c - P, 2 * P);
}

DeviceMapping UniformMapping(std::int64_t pictureWidth, const TRect& dest) {
  const std::int64_t dw = dest.Width();
  // Without a positive width on both sides nothing is reduced, and P is held at 1 or more because
  // it divides later.
  const std::int64_t g = pictureWidth > 0 && dw > 0 ? std::gcd(pictureWidth, dw) : 1;
  return {std::max<std::int64_t>(pictureWidth / g, 1), dw / g, dest.Left, dest.Top};
}

TRect ClipInPixels(const DeviceMapping& m, const TRect& clip, const TRect& bounds) {
  const RasterShape c = MakeBox(m, clip.Left, clip.Top, clip.Right, clip.Bottom, bounds);
  // A reversed clip becomes an empty one, keeping the lower bound at or below the upper, as
  // std::clamp requires.
  return {c.x0, c.y0, std::max(c.x0, c.x1), std::max(c.y0, c.y1)};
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



}  // namespace velmora
