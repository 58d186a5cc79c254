// The reference filler: every shape row by row, each span through the plain
// per-pixel loop of its raster operation. The fast fill steps
// (raster/simd/disc_masks.h) must give the same pixels; the tests compare
// them on seeded random shapes at every level.
#include "raster/coverage.h"
#include "raster/shapes.h"

#include <algorithm>
#include <cassert>

namespace velmora {
namespace {

template <TPenMode mode>
[[gnu::always_inline]] inline void PlainSpan(Pixel* dst, int count, Pixel src) {
  for (int i = 0; i < count; ++i) dst[i] = Rop<mode>(src, dst[i]);
}

template <TPenMode mode>
void FillShape(TBitmap& bitmap, const RasterShape& s, int top, int bottom) {
  const int y0 = std::max<int>(s.y0, top);
  const int y1 = std::min<int>(s.y1, bottom);
  if (y0 >= y1 || s.x0 >= s.x1) return;
  assert(y0 >= 0 && y1 <= bitmap.Height() && s.x0 >= 0 && s.x1 <= bitmap.Width());
  if (s.kind == RasterShape::Box) {
    for (int y = y0; y < y1; ++y) PlainSpan<mode>(bitmap.ScanLine(y) + s.x0, s.x1 - s.x0, s.color);
    return;
  }
  ForEachDiscRowSpan(s, y0, y1, [&](int y, int a, int b) {
    PlainSpan<mode>(bitmap.ScanLine(y) + a, b - a, s.color);
  });
}

}  // namespace

void ApplySpan(TPenMode mode, Pixel* dst, int count, Pixel src) {
  WithRop(mode, [&]<TPenMode m>() { PlainSpan<m>(dst, count, src); });
}

void FillShapesReference(TBitmap& bitmap, const RasterShape* first, const RasterShape* last,
                         int top, int bottom) {
  for (const RasterShape* s = first; s != last; ++s) {
    WithRop(s->op, [&]<TPenMode mode>() { FillShape<mode>(bitmap, *s, top, bottom); });
  }
}

}  // namespace velmora
