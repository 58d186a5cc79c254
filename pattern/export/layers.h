// The recorded picture as plain coloured layers: what shapes, in what colour,
// in which clip, so that a vector format without raster operations (SVG, PDF)
// shows the colours of the view bitmap. Each writer only spells the layers.
//
// Use:
//   1. const PlainPicture plain = FlattenPicture(picture);
//      (throws std::invalid_argument for a picture of another shape)
//   2. Cut everything to plain.clip.
//   3. Fill plain.sheet with plain.sheetColor.
//   4. For each layer of plain.layers, in order, fill the union of its shapes
//      with its colour, painting over what is below: one path of one closed
//      outline per shape, filled by the non-zero winding rule.
// Coordinates are the picture's logical units, x to the right and y downward,
// in (0, 0)-(width, height); colours are 0x00BBGGRR as the bitmap shows them.
//
// The layers are the fixed holes, the moving holes in the colour they take
// over the sheet, and the double holes (where a moving hole lies on a fixed
// one) in the colour they take there; in the merge method that colour is
// white, as the redraw makes it in the bitmap. All outlines turn the same way,
// so where shapes of a layer overlap the non-zero rule fills their union.
#pragma once

#include "picture/metafile.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace velmora {

// A closed outline of circular arcs.
//
// Disc: the circle inscribed in `box` (a square), starting at its leftmost
// point. Lens, the common part of two discs: from `from` along the circle of
// `box` to `to`, then along the circle of `other` back to `from`.
//
// Every arc turns toward decreasing angle in y-down coordinates (from the
// leftmost point of a circle down to its lowest, counter-clockwise as seen on
// the screen), which is SVG's sweep flag 0. An arc spans more than half its
// circle when its `large` flag is set; otherwise at most half.
struct RoundShape {
  enum class Kind : std::uint8_t { Disc, Lens };
  // A point in logical units, to the working precision; the corners of a
  // lens are irrational in general (LensCornersInHundredths rounds them
  // exactly).
  struct Point {
    long double x = 0;
    long double y = 0;
  };

  Kind kind = Kind::Disc;
  TRect box;     // Disc and Lens; never empty
  TRect other;   // Lens only
  Point from;    // Lens only
  Point to;      // Lens only
  bool large = false;       // Lens only: the arc on `box`
  bool otherLarge = false;  // Lens only: the arc on `other`
};

struct PlainLayer {
  TColor color = 0;  // 0x00BBGGRR
  std::vector<RoundShape> shapes;  // may be empty
};

struct PlainPicture {
  int width = 0;   // logical units
  int height = 0;
  TRect clip;      // every layer is cut to it
  TRect sheet;     // the bottom layer, a rectangle covering the clip
  TColor sheetColor = 0;
  std::vector<PlainLayer> layers;  // painted in order over the sheet
};

// The picture must have the shape the lattice drawing records: a clip, a
// background rectangle covering it and discs of one colour in copy mode, one
// change to merge or exclusive-or, then discs of one colour; under
// exclusive-or no two of those may overlap (only the raster operation would
// show where they cancel). Anything else throws std::invalid_argument.
PlainPicture FlattenPicture(const TMetafile& picture);

// The corners of a lens in hundredths of a unit: each coordinate computed
// exactly from the two discs and rounded to the nearest hundredth, an exact
// half to the even one, so that every processor gets the same numbers.
// `lens` is a lens of FlattenPicture; anything else throws
// std::invalid_argument.
struct LensCorners {
  std::int64_t fromX, fromY, toX, toY;
};
LensCorners LensCornersInHundredths(const RoundShape& lens);

// FlattenPicture for a writer that spells each shape once, in order, and
// keeps none: the same picture, checked the same way, without the memory of
// every shape and the working-precision corners it has no use for.
class PlainShapeSink {
 public:
  virtual ~PlainShapeSink() = default;
  // First: the picture with its layers' colours, every layer empty;
  // `discs` is how many discs both sheets hold, to size buffers by.
  virtual void Frame(const PlainPicture& frame, std::size_t discs) = 0;
  // Then the shapes of the layers, layer by layer in order, each layer's in
  // FlattenPicture's order. A disc:
  virtual void Disc(std::size_t layer, const TRect& box) = 0;
  // A lens, its `from` and `to` not set: `corners` are
  // LensCornersInHundredths(lens).
  virtual void Lens(std::size_t layer, const RoundShape& lens, const LensCorners& corners) = 0;
};
void FlattenPictureShapes(const TMetafile& picture, PlainShapeSink& sink);

}  // namespace velmora
