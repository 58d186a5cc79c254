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
// Use:
//   1. Playback p; p.Compile(picture, dest, W, H, bandHeight);
//   2. for each band b (any order, any thread): p.PlayBand(bitmap, b);
// A Playback can be compiled again; it keeps its buffers.
#pragma once

#include "bitmap.h"
#include "metafile.h"
#include "raster.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace velmora {

class Playback {
 public:
  // Throws std::invalid_argument when the destination's aspect differs from
  // the picture's (only uniform scaling is supported).
  void Compile(const TMetafile& picture, const TRect& dest, int bitmapWidth, int bitmapHeight,
               int bandHeight);

  int BandCount() const { return bandCount_; }
  // Rows [BandTop, BandBottom) of band `index`.
  int BandTop(int index) const { return index * bandHeight_; }
  int BandBottom(int index) const;

  // Applies every shape that touches the band, in recorded order. With a
  // `clear` colour the band's rows are first filled with it, except where the
  // first shape is an opaque box that overwrites them anyway.
  void PlayBand(TBitmap& bitmap, int index, std::optional<TColor> clear = std::nullopt) const;

 private:
  std::vector<RasterShape> shapes_;      // in recorded order
  // Copies of the shapes touching each band, band after band, so a band reads
  // its shapes from one stretch of memory.
  std::vector<RasterShape> bandShapes_;
  std::vector<std::uint32_t> bandStart_;  // bandCount_ + 1 offsets into bandShapes_
  int width_ = 0;
  int height_ = 0;
  int bandHeight_ = 1;
  int bandCount_ = 0;
};

// StretchDraw: plays the picture onto `dest` of the bitmap in one pass.
void Play(const TMetafile& picture, TBitmap& bitmap, const TRect& dest);

}  // namespace velmora
