// The twin-lattice picture drawn straight into the rows of a bitmap, from
// the centres of its discs: the very pixels that playing the recorded
// picture onto the view square of a white bitmap gives (playback.h), double
// holes turned white in colour merge, without turning every record into a
// shape in memory and reading it back. Band by band, so that two threads
// can share the bands, and a large bitmap is drawn a cache-sized band at a
// time.
//
// Use:
//   SheetPainter painter;
//   painter.Prepare(centres, sheets, dest, W, H, bandHeight);
//   painter.PaintBand(bitmap, b) for every b < BandCount(), on any threads
#pragma once

#include "raster/bitmap.h"
#include "picture/drawing.h"
#include "raster/shapes.h"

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

  int BandCount() const { return bandCount_; }
  // Writes every pixel of the band's rows. Throws nothing.
  void PaintBand(TBitmap& bitmap, int index) const noexcept;

  // Where a pixel lies against a logical coordinate v of the square: the
  // last pixel whose centre is at or before v's fine coordinate, counted from
  // the square's first pixel, and how many fine units v lies past that
  // centre, in [0, 2P).
  struct Phase {
    std::int32_t cell;
    std::int32_t offset;
  };
  // The pixels, counted from that cell, that a disc centred `offset` fine
  // units past a pixel centre can cover on one axis: [first, last].
  struct Reach {
    std::int32_t first;
    std::int32_t last;
  };
  // One sheet's discs as the bands see them.
  struct Sheet {
    const std::vector<Centre>* centres = nullptr;
    int radius = 0;
    Pixel color = 0;
    TPenMode op = pmCopy;
    // Narrow discs are painted through column masks of this many blocks of
    // eight pixels, from the phases and reaches; 0 when they are not.
    int blocks = 0;
    std::vector<Reach> reach;  // for every offset in [0, 2P)
    // With many bands, the centres of the discs touching each band, band
    // after band; with few, every band reads all centres.
    std::vector<Centre> banded;
    std::vector<std::uint32_t> bandStart;  // BandCount() + 1 offsets
  };
  // Everything a band is painted from.
  struct Plan {
    DeviceMapping mapping{1, 0, 0, 0};
    bool empty = true;     // nothing but the white of the bitmap
    TRect clip;            // the picture's square within the bitmap, in pixels
    RasterShape sheet;     // the background box
    Pixel white = 0;
    Pixel background = 0;
    std::optional<ColorReplacement> replacement;
    bool fused = false;    // the merges write replacement->to themselves
    int num = 0;  // side of the logical square
    int width = 0;
    int height = 0;
    int bandHeight = 1;
    bool banded = false;
    Sheet fixed;
    Sheet moving;
    // For every logical v in [0, Num], while the mapping stays the same.
    std::vector<Phase> phases;
    DeviceMapping phasesOf{0, 0, 0, 0};
  };

 private:
  void SortIntoBands(Sheet& sheet);
  void PrepareNarrow(Sheet& sheet);

  Plan plan_;
  int bandCount_ = 0;
  // Scratch of SortIntoBands, kept between paintings.
  std::vector<int> reachFirst_, reachLast_;
  std::vector<std::uint32_t> fill_;
};

}  // namespace velmora
