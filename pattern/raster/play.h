// Playing a recorded picture onto a bitmap (StretchDraw).
//
// The picture's logical rectangle (0, 0)-(Width, Height) is mapped uniformly
// onto the destination rectangle: logical 0 starts at the destination's first
// pixel and logical Width ends after its last one. Records are applied in
// order and their raster modes act on the bitmap's pixels.
//
// Use:
//   Play(picture, bitmap, dest);
// or, record by record (as a player that splits the work does):
//   PictureMapping m = MapPicture(picture, dest, W, H);   // throws for a bad aspect
//   PlayState state = m.Start(); DiscMaker discs(m.mapping);
//   for each record r: r.IsShape() ? ShapeOf(r, state, m.mapping, discs)
//                                  : ApplyRecord(r, state, m.mapping, m.bounds)
#pragma once

#include "picture/canvas.h"
#include "picture/metafile.h"
#include "raster/bitmap.h"
#include "raster/shapes.h"

namespace velmora {

// The drawing state that shapes take from earlier records.
struct PlayState {
  TRect clip;  // pixels
  TBrush brush;
  TPenMode mode = pmCopy;
};

struct PictureMapping {
  DeviceMapping mapping{1, 0, 0, 0};
  TRect bounds;        // the bitmap's pixels
  bool empty = true;   // nothing to play: an empty picture, destination or bitmap
  // The state before the first record: clipped to the bitmap, a solid white
  // brush, copy mode.
  PlayState Start() const { return {bounds, TBrush{}, pmCopy}; }
};

// The mapping of `picture` onto `dest` of a bitmap of W x H pixels. Throws
// std::invalid_argument when the destination's aspect differs from the
// picture's (only uniform scaling is supported) or the picture is too wide to
// play exactly.
PictureMapping MapPicture(const TMetafile& picture, const TRect& dest, int bitmapWidth,
                          int bitmapHeight);

// Takes a record that is not a shape into the state.
void ApplyRecord(const MetaRecord& r, PlayState& state, const DeviceMapping& m,
                 const TRect& bounds);

// The shape a shape record fills in that state, op and colour set; empty when
// it fills nothing.
RasterShape ShapeOf(const MetaRecord& r, const PlayState& state, const DeviceMapping& m,
                    DiscMaker& discs);

// Plays the picture onto `dest` of the bitmap in one pass, with the reference
// filler: the plain playing the faster paintings are checked against.
void Play(const TMetafile& picture, TBitmap& bitmap, const TRect& dest);

}  // namespace velmora
