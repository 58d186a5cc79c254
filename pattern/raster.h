// Filling shapes into a TBitmap without anti-aliasing.
//
// Geometry is exact integer arithmetic in a device space of fine units: with a
// picture of P logical units mapped onto D pixels, one unit is 1/(2P) of a
// pixel. Then the centre of pixel i is P * (2i + 1) and a logical coordinate x
// lands on 2P * left + 2D * x, both integers, so no rounding ever decides
// whether a pixel is in a shape. A pixel belongs to a shape when its centre
// lies inside it: on or after the left/top edge and before the right/bottom
// edge of a rectangle, strictly inside a disc.
//
// Clipping happens in exactly one place: when a shape is turned into a
// RasterShape its row and column extent is cut to the clip. FillShapeRows then
// only intersects with the rows it is asked for.
#pragma once

#include "bitmap.h"
#include "color.h"
#include "parameters.h"

#include <cstdint>

namespace velmora {

// The raster operations of a fill, acting on each destination pixel.
enum class SpanOp : std::uint8_t {
  Copy,   // dst = src
  Merge,  // dst = src | dst
  Xor,    // dst = src ^ dst, alpha kept at 0xff
};
SpanOp SpanOpFor(TPenMode mode);

// Applies `op` to `count` pixels from dst on.
void ApplySpan(SpanOp op, Pixel* dst, int count, Pixel src);

// A mapping of logical coordinates onto pixels, uniform on both axes.
// P is at most 2^30.
struct DeviceMapping {
  std::int64_t P;     // logical units mapped onto ...
  std::int64_t D;     // ... this many pixels
  std::int64_t left;  // pixel on which logical 0 starts
  std::int64_t top;

  std::int64_t X(std::int64_t x) const { return 2 * P * left + 2 * D * x; }  // fine units
  std::int64_t Y(std::int64_t y) const { return 2 * P * top + 2 * D * y; }
  // First pixel whose centre is at or after the fine coordinate c.
  std::int64_t FirstPixelFrom(std::int64_t c) const;
};

// A filled shape in pixel space, already clipped. Rows [y0, y1), columns
// [x0, x1); a disc also keeps its exact centre and radius in fine units.
// Laid out to fill exactly one cache line.
struct RasterShape {
  enum Kind : std::uint8_t { Box, Disc };
  std::int64_t cx = 0, cy = 0, r = 0;  // fine units, discs only
  std::int32_t unitP = 1;               // P of the mapping, discs only
  std::int32_t c0 = 0;  // last column whose centre is at or left of cx, discs
                        // small enough for the incremental filler only
  std::int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  Pixel color = 0;
  Kind kind = Box;
  SpanOp op = SpanOp::Copy;

  bool IsEmpty() const { return x1 <= x0 || y1 <= y0; }
};

static_assert(sizeof(RasterShape) <= 64);

// Below these, distances within a disc (fine units) square into 64 bits and
// its centre column fits 32 bits, so the cheap incremental filler serves.
inline constexpr std::int64_t kIncrementalRadiusLimit = std::int64_t{1} << 29;
inline constexpr std::int64_t kIncrementalUnitLimit = std::int64_t{1} << 27;

// A rectangle of logical (x1, y1)-(x2, y2), right and bottom exclusive.
RasterShape MakeBox(const DeviceMapping& m, std::int64_t x1, std::int64_t y1, std::int64_t x2,
                    std::int64_t y2, const TRect& clip);
// The disc inscribed in the logical box (x1, y1)-(x2, y2), which is square.
RasterShape MakeDisc(const DeviceMapping& m, std::int64_t x1, std::int64_t y1, std::int64_t x2,
                     std::int64_t y2, const TRect& clip);

// One colour turned into another.
struct ColorReplacement {
  Pixel from = 0;
  Pixel to = 0;
};

// Fills the part of each shape within rows [top, bottom), in order. With
// `mergeReplacing`, a merge that makes `from` writes `to` instead.
void FillShapes(TBitmap& bitmap, const RasterShape* first, const RasterShape* last, int top,
                int bottom, const ColorReplacement* mergeReplacing = nullptr);
inline void FillShapeRows(TBitmap& bitmap, const RasterShape& shape, int top, int bottom) {
  FillShapes(bitmap, &shape, &shape + 1, top, bottom);
}

// The slow, obvious per-pixel test the fast filler must agree with.
bool DiscContainsPixel(const RasterShape& disc, std::int64_t px, std::int64_t py);

}  // namespace velmora
