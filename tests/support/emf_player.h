// An EMF player written here from the record layouts, for the EMF of plain
// layers: what a program without raster operations draws from it, pixel by
// pixel, without anti-aliasing, so that it can be set against the view
// bitmap. It knows the records such a file may hold (header, brushes and
// pens, the anisotropic mapping, a clip rectangle, the arc direction and fill
// mode, rectangles, ellipses and paths of arcs) and refuses every other one,
// a raster operation first of all.
//
// Coverage: a pixel takes a shape's colour when its centre, mapped to
// logical units, lies inside the shape (rectangles without their right and
// bottom edge, as a rectangle drawn without a pen), and inside the clip.
// Arcs are followed in steps of at most a hundredth of a unit off the curve.
#pragma once

#include "raster/bitmap.h"

#include <cstdint>
#include <vector>

namespace velmora::test {

// The page the header's bounds give, white, with the records played on it.
// Throws std::runtime_error for a stream it cannot read or a record it does
// not play.
TBitmap PlayLayersEmf(const std::vector<std::uint8_t>& emf);

// Pixels where `played` differs from `reference`, and of those the ones
// that are not on an edge of the reference: where all nine pixels around
// (the pixel and its neighbours) have one colour, or where the played colour
// is none of the 25 within two pixels (the tip of a sliver where two holes
// barely cross may show the colour of a hole one pixel further).
struct EdgeDifferences {
  long onEdges = 0;
  long elsewhere = 0;
  int firstX = -1, firstY = -1;  // the first of `elsewhere`
};
EdgeDifferences CompareOnEdges(const TBitmap& reference, const TBitmap& played);

}  // namespace velmora::test
