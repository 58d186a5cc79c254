// Shapes one at a time, for the tests: a disc from its box, the per-pixel
// test of the coverage rule, and one shape filled by the fast filler of the
// level the tests run at.
#pragma once

#include "raster/coverage.h"
#include "raster/shapes.h"
#include "support/fill_fast.h"

#include <cstdint>

namespace velmora {

// The disc inscribed in the logical box (x1, y1)-(x2, y2), which is square.
inline RasterShape MakeDisc(const DeviceMapping& m, std::int64_t x1, std::int64_t y1,
                            std::int64_t x2, std::int64_t y2, const TRect& clip) {
  return DiscMaker(m).Make(x1, y1, x2, y2, clip);
}

// The slow, obvious per-pixel test every filler must agree with: the pixel's
// centre lies strictly inside the disc.
inline bool DiscContainsPixel(const RasterShape& disc, std::int64_t px, std::int64_t py) {
  const Wide dx = disc.unitP * (2 * px + 1) - disc.cx;
  const Wide dy = disc.unitP * (2 * py + 1) - disc.cy;
  return dx * dx + dy * dy < static_cast<Wide>(disc.r) * disc.r;
}

inline void FillShapeRows(TBitmap& bitmap, const RasterShape& shape, int top, int bottom) {
  FillShapes(bitmap, &shape, &shape + 1, top, bottom);
}

}  // namespace velmora
