// The 32-bit raster the picture is played into.
//
// Pixels are 0xffRRGGBB (see color.h), rows top to bottom with no padding, so
// the stride is Width() pixels and QImage::Format_RGB32 can wrap Bits().
#pragma once

#include "canvas.h"
#include "color.h"

#include <cstdint>
#include <vector>

namespace velmora {

class TBitmap {
 public:
  // A side beyond this is refused before anything is allocated.
  static constexpr int kMaxSide = 1 << 15;

  int Width() const { return width_; }
  int Height() const { return height_; }

  // Resizes to width x height, every pixel white; 0 in either side empties it.
  // Throws std::invalid_argument for a negative or too large side, and
  // std::runtime_error when the memory cannot be had (the old size is kept).
  void SetSize(int width, int height);
  // Resizes without touching the pixels; their values are unspecified until
  // written. For callers that write every pixel themselves.
  void SetSizeUninitialised(int width, int height);

  Pixel* Bits() { return pixels_.data(); }
  const Pixel* Bits() const { return pixels_.data(); }
  Pixel* ScanLine(int y) { return pixels_.data() + static_cast<std::size_t>(y) * width_; }
  const Pixel* ScanLine(int y) const {
    return pixels_.data() + static_cast<std::size_t>(y) * width_;
  }
  Pixel PixelAt(int x, int y) const { return ScanLine(y)[x]; }
  TColor ColorAt(int x, int y) const { return ToTColor(PixelAt(x, y)); }
  TRect BoundsRect() const { return {0, 0, width_, height_}; }

  void FillRows(int top, int bottom, TColor color);
  // Every pixel of exactly `from` becomes `to`; every other pixel keeps its
  // colour. Which pixels change depends only on the colours before the call.
  void ReplaceColor(TColor from, TColor to) { ReplaceColorRows(0, height_, from, to); }
  void ReplaceColorRows(int top, int bottom, TColor from, TColor to);

  friend bool operator==(const TBitmap& a, const TBitmap& b) {
    return a.width_ == b.width_ && a.height_ == b.height_ && a.pixels_ == b.pixels_;
  }

 private:
  static void Fill(Pixel* p, std::size_t count, Pixel value);
  static void Replace(Pixel* p, std::size_t count, Pixel from, Pixel to);

  int width_ = 0;
  int height_ = 0;
  std::vector<Pixel> pixels_;
};

}  // namespace velmora
