// Playing a recorded picture onto a bitmap.
//
// The picture's logical rectangle (0, 0)-(Width, Height) is mapped uniformly
// onto the destination rectangle: logical 0 starts at the destination's first
// pixel and logical Width ends after its last one. Records are applied in
// order and their raster modes act on the bitmap's pixels.
//
// A Playback compiles the picture once and can then fill horizontal bands of
// the bitmap independently, in any order or on several threads; each pixel
// sees the same sequence of operations as in one pass over the whole bitmap.
#pragma once

#include "bitmap.h"
#include "metafile.h"
#include "raster.h"

#include <cstdint>
#include <vector>

namespace velmora {

class Playback {
 public:
  // Throws std::invalid_argument when the destination's aspect differs from
  // the picture's (only uniform scaling is supported).
  Playback(const TMetafile& picture, const TRect& dest, int bitmapWidth, int bitmapHeight,
           int bandHeight);

  int BandCount() const { return bandCount_; }
  int BandHeight() const { return bandHeight_; }
  // Rows [top, bottom) of band `index`.
  int BandTop(int index) const { return index * bandHeight_; }
  int BandBottom(int index) const;
  // Applies every shape that touches the band, in recorded order.
  void PlayBand(TBitmap& bitmap, int index) const;

  const std::vector<RasterShape>& Shapes() const { return shapes_; }

 private:
  std::vector<RasterShape> shapes_;
  std::vector<std::uint32_t> bandStart_;  // bandCount_ + 1 offsets into bandShapes_
  std::vector<std::uint32_t> bandShapes_;
  int height_ = 0;
  int bandHeight_ = 1;
  int bandCount_ = 0;
};

// StretchDraw: plays the picture onto `dest` of the bitmap in one pass.
void Play(const TMetafile& picture, TBitmap& bitmap, const TRect& dest);

}  // namespace velmora
