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
// RasterShape its row and column extent is cut to the clip. The fillers then
// only intersect with the rows they are asked for.
//
// Use:
//   1. DiscMaker discs(mapping); RasterShape s = discs.Make(box..., clip);
//      (or MakeBox), then set s.op and s.color;
//   2. FillShapesReference(bitmap, first, last, top, bottom) fills rows
//      [top, bottom); the fast fill steps of raster/simd/disc_masks.h fill
//      the same.
// The geometry is here (shapes.cpp), the coverage rule in coverage.h, the
// reference filler in fill_reference.cpp; the optimised steps are in
// raster/simd/, which level of them this processor runs in
// raster/simd/dispatch.h.
#pragma once

#include "base/color.h"
#include "base/rop.h"
#include "raster/bitmap.h"

#include <cstdint>

namespace velmora {

// Applies `mode` to `count` pixels from dst on.
void ApplySpan(TPenMode mode, Pixel* dst, int count, Pixel src);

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
// 56 bytes, with no padding between the fields.
struct RasterShape {
  enum Kind : std::uint8_t { Box, Disc };
  std::int64_t cx = 0, cy = 0, r = 0;  // fine units, discs only
  std::int32_t unitP = 1;               // P of the mapping, discs only
  std::int32_t c0 = 0;  // last column whose centre is at or left of cx, discs
                        // small enough for the incremental filler only
  std::int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  Pixel color = 0;
  Kind kind = Box;
  TPenMode op = pmCopy;

  bool IsEmpty() const { return x1 <= x0 || y1 <= y0; }
};

static_assert(sizeof(RasterShape) == 56);

// Below these, distances within a disc (fine units) square into 64 bits and
// its centre column fits 32 bits, so the cheap incremental filler serves.
inline constexpr std::int64_t kIncrementalRadiusLimit = std::int64_t{1} << 29;
inline constexpr std::int64_t kIncrementalUnitLimit = std::int64_t{1} << 27;
inline bool IsIncremental(const RasterShape& disc) {
  return disc.r < kIncrementalRadiusLimit && disc.unitP < kIncrementalUnitLimit;
}

// The mapping of a picture `pictureWidth` logical units wide onto `dest`,
// uniform on both axes. P logical units onto D pixels place everything as
// P / g onto D / g do, for any common divisor g; the smallest terms keep the
// fine units coarse, so that more discs square within 32 bits.
DeviceMapping UniformMapping(std::int64_t pictureWidth, const TRect& dest);

// The pixels of the logical clip rectangle `clip`, cut to `bounds`.
TRect ClipInPixels(const DeviceMapping& m, const TRect& clip, const TRect& bounds);

// A rectangle of logical (x1, y1)-(x2, y2), right and bottom exclusive.
RasterShape MakeBox(const DeviceMapping& m, std::int64_t x1, std::int64_t y1, std::int64_t x2,
                    std::int64_t y2, const TRect& clip);
// Makes the discs inscribed in square logical boxes of one mapping, keeping
// what discs of one size share and dividing through a reciprocal: a picture holds thousands of
// discs of a few sizes. Inline, so that a shape is built in registers and
// stored once where it goes.
class DiscMaker {
 public:
  explicit DiscMaker(const DeviceMapping& m);
  RasterShape Make(std::int64_t x1, std::int64_t y1, std::int64_t x2, std::int64_t y2,
                   const TRect& clip) {
    RasterShape s;
    s.kind = RasterShape::Disc;
    s.unitP = static_cast<std::int32_t>(m_.P);
    // Centre (x1 + x2) / 2 and radius (x2 - x1) / 2, times 2D, stay integers.
    s.cx = 2 * m_.P * m_.left + m_.D * (x1 + x2);
    s.cy = 2 * m_.P * m_.top + m_.D * (y1 + y2);
    s.r = m_.D * (x2 - x1);
    if (s.r <= 0) return s;  // empty: x1 == x0 and friends stay 0
    // A pixel centre c is strictly inside on one axis when |c - centre| <= r - 1.
    // Counted from the last pixel centre at or before the centre, c0 on x and
    // r0 on y, at offsets e in [0, 2P), the reach splits into whole pixels
    // and a remainder, the same for every disc of this size.
    if (s.r != radius_) {
      radius_ = s.r;
      whole_ = FloorDivTwoP(s.r - 1);
      part_ = s.r - 1 - whole_ * twoP_;
    }
    const std::int64_t c0 = FloorDivTwoP(s.cx - m_.P);
    const std::int64_t ex = s.cx - m_.P - c0 * twoP_;
    const std::int64_t r0 = FloorDivTwoP(s.cy - m_.P);
    const std::int64_t ey = s.cy - m_.P - r0 * twoP_;
    // First: ceil((e - reach) / 2P); last: floor((e + reach) / 2P).
    s.x0 = Clamp(c0 - whole_ + (part_ < ex), clip.Left, clip.Right);
    s.x1 = Clamp(c0 + whole_ + (ex + part_ >= twoP_) + 1, clip.Left, clip.Right);
    s.y0 = Clamp(r0 - whole_ + (part_ < ey), clip.Top, clip.Bottom);
    s.y1 = Clamp(r0 + whole_ + (ey + part_ >= twoP_) + 1, clip.Top, clip.Bottom);
    if (IsIncremental(s) && !s.IsEmpty()) {
      // Within reach of a clipped pixel, so within 2^28 pixels of the bitmap.
      s.c0 = static_cast<std::int32_t>(c0);
    }
    return s;
  }

 private:
  static std::int32_t Clamp(std::int64_t v, std::int32_t lo, std::int32_t hi) {
    return static_cast<std::int32_t>(v < lo ? lo : v > hi ? hi : v);
  }
  // Floor of a / 2P. The product in doubles is within a small fraction of
  // the quotient, even where a itself is rounded; its truncation is off by
  // at most one, and the exact remainder says which way.
  std::int64_t FloorDivTwoP(std::int64_t a) const {
    auto q = static_cast<std::int64_t>(static_cast<double>(a) * inverse_);
    std::int64_t rest = a - q * twoP_;
    while (rest < 0) {
      --q;
      rest += twoP_;
    }
    while (rest >= twoP_) {
      ++q;
      rest -= twoP_;
    }
    return q;
  }

  DeviceMapping m_;
  std::int64_t twoP_;
  double inverse_;  // 1 / 2P, rounded
  std::int64_t radius_ = 0;  // of the last disc, in fine units; its reach is
  std::int64_t whole_ = 0;   // whole_ pixels
  std::int64_t part_ = 0;    // and part_ fine units
};

// One colour turned into another.
struct ColorReplacement {
  Pixel from = 0;
  Pixel to = 0;
};

// Whether a shape of this operation and colour may turn `from` into `to` as
// it writes, where the shapes before it did too, and leave the pixels a pass
// of TBitmap::ReplaceColorRows afterwards would: a copy leaves a colour
// other than `from`; a merge that keeps `from` and `to` as they are can
// turn `from` into `to` at once or at the end alike.
inline bool WritesReplacedAlike(TPenMode op, Pixel color, const ColorReplacement& r) {
  return (op == pmCopy && color != r.from) ||
         (op == pmMerge && (r.from | color) == r.from && (r.to | color) == r.to);
}

// Fills the part of each shape within rows [top, bottom), in order, with the
// plain filler: every shape row by row, the span of a disc row from an exact
// integer square root. Slow and obvious; the fast fillers must give the same
// pixels.
void FillShapesReference(TBitmap& bitmap, const RasterShape* first, const RasterShape* last,
                         int top, int bottom);

}  // namespace velmora
