// The twin-lattice picture drawn straight into the rows of a bitmap, from
// the centres of its discs: the very pixels that playing the recorded
// picture onto the view square of a white bitmap gives (raster/play.h), double
// holes turned white in colour merge, without turning every record into a
// shape in memory and reading it back. Band by band, so that two threads
// can share the bands, and a large bitmap is drawn a cache-sized band at a
// time. The discs are painted into a bit a pixel, in the cache, and every
// pixel is then written once from the bits; the fixed sheet's bits are kept
// for the next painting of the same fixed sheet, so that dragging the
// rotation or the ratio paints only the moving sheet.
//
// Use:
//   SheetPainter painter;
//   painter.Prepare(centres, sheets, dest, W, H, bandHeight);
//   painter.PaintBand(bitmap, b) for every b < BandCount(), on any threads
#pragma once

#include "model/lattice_walk.h"
#include "raster/band_plan.h"
#include "raster/bitmap.h"
#include "raster/simd/dispatch.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace velmora {

// What the recorded drawing holds besides the centres.
struct SheetStyle {
  int Num = 0;         // side of the logical square
  int rr = 0;          // radius of the fixed sheet's discs
  int rr2 = 0;         // radius of the moving sheet's discs
  TColor c1 = 0;       // fixed sheet's discs, copied
  TColor c2 = 0;       // moving sheet's discs, under op
  TColor c3 = 0;       // the sheet
  TPenMode op = pmCopy;
  std::optional<std::pair<TColor, TColor>> replacement;  // turned from -> to last
};

class SheetPainter {
 public:
  // Keeps a reference to `centres`, which must stay unchanged until the
  // last band is painted. `dest` is the picture's square in the bitmap.
  void Prepare(const LatticeCentres& centres, const SheetStyle& style, const TRect& dest,
               int bitmapWidth, int bitmapHeight, int bandHeight);

  int BandCount() const { return plan_.bandCount; }
  // Writes every pixel of the band's rows, with the vector paths of
  // Paths() or of one level. Throws nothing.
  void PaintBand(TBitmap& bitmap, int index) const noexcept { PaintBand(bitmap, index, Paths()); }
  void PaintBand(TBitmap& bitmap, int index, const VectorPaths& paths) const noexcept {
    paths.paintBand(plan_, bitmap, index);
  }

  // What the bands are painted from.
  const BandPlan& Plan() const { return plan_; }

  // Keeps nothing for the next painting: neither the fixed sheet's bits nor
  // the sheets' tables of reaches.
  void Forget();

 private:
  void SortIntoBands(BandSheet& sheet);
  void PrepareNarrow(BandSheet& sheet);
  void PrepareBits();
  // Nothing kept: the next painting paints the fixed sheet.
  void ForgetFixedSheet();

  // Everything besides its centres that the fixed sheet's pixels depend on.
  struct FixedSheetKey {
    std::int64_t P = 0, D = 0, left = 0, top = 0;
    TRect clip;
    std::int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // the sheet's box
    int width = 0, height = 0, num = 0, radius = 0;
    Pixel white = 0, background = 0, color = 0;
    bool operator==(const FixedSheetKey&) const = default;
  };
  static FixedSheetKey KeyOf(const BandPlan& plan);

  BandPlan plan_;
  // The fixed sheet of the last painting, whose bits fixedBits_ holds when
  // fixedBitsHold_.
  FixedSheetKey lastFixed_;
  std::vector<Centre> lastFixedCentres_;
  std::vector<std::uint64_t> fixedBits_, movingBits_;  // as BandPlan's
  bool fixedBitsHold_ = false;
  // Scratch of SortIntoBands, kept between paintings.
  std::vector<int> reachFirst_, reachLast_;
  std::vector<std::uint32_t> fill_;
};

}  // namespace velmora
