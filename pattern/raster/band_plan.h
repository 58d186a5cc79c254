// What a band of the twin-lattice picture is painted from: the mapping of
// the logical square onto the bitmap, the colours, and each sheet's disc
// centres, sorted into bands where there are many. The render layer makes
// the plan (render/sheet_painter.h); the vector paths paint a band of it
// (raster/simd/dispatch.h), every pixel as playing the recorded picture onto
// the view square of a white bitmap would, double holes turned white in
// colour merge.
#pragma once

#include "base/color.h"
#include "base/geometry.h"
#include "base/rop.h"
#include "raster/coverage.h"
#include "raster/shapes.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace velmora {

// Where a pixel lies against a logical coordinate v of the square: the last
// pixel whose centre is at or before v's fine coordinate, counted from the
// square's first pixel, and how many fine units v lies past that centre, in
// [0, 2P).
struct Phase {
  std::int32_t cell;
  std::int32_t offset;
};

// Where a disc centred at a logical coordinate v reaches on one axis: the
// pixels [first, end), counted from the square's first pixel as its phase's
// cell is, that a disc of the sheet's radius centred there can cover.
struct AxisReach {
  std::int32_t first;
  std::int32_t end;
  Phase phase;
};

// The reaches of discs of one radius r (fine units) over a grid of 2P fine
// units a pixel, for any phase, without a division: as the offset runs
// over [0, 2P), the first and the last pixel each move on by one at most,
// at a bound found once.
class ReachRule {
 public:
  ReachRule(std::int64_t twoP, std::int64_t r)
      : twoP_(twoP), r_(r), low_(FloorDiv(-r, twoP)), high_(CeilDiv(r, twoP)) {}

  // The pixels k, counted as the phase's cell is, with
  // |2P (k - cell) - offset| < r, as the disc maker counts them.
  AxisReach Of(Phase phase) const {
    const std::int64_t e = phase.offset;
    // floor((e - r) / 2P) is low_ or one more; ceil((e + r) / 2P) is high_
    // or one more.
    const std::int64_t first = low_ + 1 + (e - r_ >= twoP_ * (low_ + 1) ? 1 : 0);
    const std::int64_t last = high_ - 1 + (e + r_ > twoP_ * high_ ? 1 : 0);
    return {static_cast<std::int32_t>(phase.cell + first), static_cast<std::int32_t>(phase.cell + last + 1),
            phase};
  }

 private:
  std::int64_t twoP_, r_, low_, high_;
};

// One sheet's discs as the bands see them.
struct BandSheet {
  const std::vector<Centre>* centres = nullptr;
  int radius = 0;  // logical units
  Pixel color = 0;
  TPenMode op = pmCopy;
  // Narrow discs are painted through column masks of this many blocks of
  // eight pixels, from the reaches, at most fill::kNarrowBlocks
  // (raster/simd/narrow_discs.h); 0 when they are not.
  int blocks = 0;
  // For every logical v in [0, Num], on either axis: one load a disc and
  // axis finds where the disc lies and what it covers.
  std::vector<AxisReach> reach;
  // The mapping's P and D and the radius in fine units that `reach` was
  // made for, and the most pixels a disc reaches then: a drag keeps both
  // sheets' sizes.
  std::int64_t reachP = 0;
  std::int64_t reachD = 0;
  std::int64_t reachRadius = 0;
  std::int64_t widest = 0;
  // With many bands, the centres of the discs touching each band, band after
  // band; with few, every band reads all centres.
  std::vector<Centre> banded;
  std::vector<std::uint32_t> bandStart;  // bandCount + 1 offsets
};

struct BandPlan {
  DeviceMapping mapping{1, 0, 0, 0};
  bool empty = true;     // nothing but the white of the bitmap
  TRect clip;            // the picture's square within the bitmap, in pixels
  RasterShape sheet;     // the background box
  Pixel white = 0;
  Pixel background = 0;
  std::optional<ColorReplacement> replacement;
  bool fused = false;    // the merges write replacement->to themselves
  int num = 0;           // side of the logical square
  int width = 0;         // of the bitmap, pixels
  int height = 0;
  int bandHeight = 1;
  int bandCount = 0;
  bool banded = false;
  BandSheet fixed;
  BandSheet moving;
  // Each sheet's discs as one bit a pixel, row y from word y * bitWords, bit
  // x of a row being bit x % 8 of its byte x / 8 on every processor, with
  // eight bytes to spare beyond its last bit: set where a disc of the sheet covers the
  // pixel, or in exclusive-or an odd number of them; copying and merging,
  // with or without the fused replacement, give the same pixel however many
  // discs cover it, and an exclusive-or of opaque pixels twice gives the
  // pixel back. The bands paint the discs into these
  // bits, which stay in the cache where the rows of pixels would not, and
  // then write every pixel once from the two bits and whether it lies on the
  // sheet (`sheetColumns`, 4 where the sheet's rows cross it, else 0). A drag of the
  // rotation or the ratio leaves the fixed sheet's bits as they were: when
  // `fixedBitsReady`, they hold this plan's fixed sheet and are only read.
  // Null when their memory could not be had; the bands then paint the
  // pixels disc by disc.
  std::uint64_t* fixedBits = nullptr;
  std::uint64_t* movingBits = nullptr;
  std::int64_t bitWords = 0;
  bool fixedBitsReady = false;
  std::vector<std::uint32_t> sheetColumns;
  // For every logical v in [0, Num], while the mapping stays the same.
  std::vector<Phase> phases;
  DeviceMapping phasesOf{0, 0, 0, 0};
};

// Logical y of the disc centres whose discs may reach pixel rows
// [top, bottom): a pixel centre lies inside a disc only when it is less than
// the radius from the centre on each axis. Wider by a unit on each side.
struct CentreRows {
  std::int64_t lo;
  std::int64_t hi;
  bool Misses(std::int32_t Y) const { return Y < lo || Y > hi; }
};

inline CentreRows CentreRowsFor(const DeviceMapping& m, int radius, int top, int bottom) {
  // Pixel row y's centre lies at logical (P (2y + 1) - 2 P t) / 2D.
  const std::int64_t topFine = m.P * (2 * std::int64_t{top} + 1) - 2 * m.P * m.top;
  const std::int64_t bottomFine = m.P * (2 * std::int64_t{bottom} - 1) - 2 * m.P * m.top;
  return {FloorDiv(topFine, 2 * m.D) - radius - 1, CeilDiv(bottomFine, 2 * m.D) + radius + 1};
}

}  // namespace velmora
