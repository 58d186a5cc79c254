// The 32-bit raster the picture is played into.
//
// Pixels are 0xffRRGGBB (see color.h), rows top to bottom, Stride() pixels
// apart, so QImage::Format_RGB32 can wrap Bits() with BytesPerLine(). The
// stride is the width, or a little more for widths whose rows would start a
// multiple of 4 KiB apart (StrideFor); the pixels past the width belong to
// no one and are never read.
#pragma once

#include "base/color.h"
#include "base/geometry.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace velmora {

class TBitmap {
 public:
  // A side beyond this is refused before anything is allocated.
  static constexpr int kMaxSide = 1 << 15;

  int Width() const { return width_; }
  int Height() const { return height_; }
  int Stride() const { return stride_; }
  std::ptrdiff_t BytesPerLine() const { return std::ptrdiff_t{stride_} * 4; }

  // The stride of a bitmap `width` pixels wide. Where the starts of nearby
  // rows lie (nearly) a multiple of 4 KiB apart, a disc's rows all fall into
  // one set of the first-level cache, which holds only a few of them, and
  // every load from a row waits on the stores to the row above, the
  // processor telling them apart by the low 12 address bits only: a
  // 1024-pixel-wide bitmap painted twice as slowly as a 1040-pixel one.
  // Such widths get 16 pixels more per row, as often as it takes.
  static int StrideFor(int width);

  // Resizes to width x height, every pixel white; 0 in either side empties it.
  // Throws std::invalid_argument for a negative or too large side, and
  // std::runtime_error when the memory cannot be had (the old size is kept).
  void SetSize(int width, int height);
  // Resizes without touching the pixels; their values are unspecified until
  // written. For callers that write every pixel themselves.
  void SetSizeUninitialised(int width, int height);

  Pixel* Bits() { return pixels_.data(); }
  const Pixel* Bits() const { return pixels_.data(); }
  Pixel* ScanLine(int y) { return pixels_.data() + static_cast<std::size_t>(y) * stride_; }
  const Pixel* ScanLine(int y) const {
    return pixels_.data() + static_cast<std::size_t>(y) * stride_;
  }
  Pixel PixelAt(int x, int y) const { return ScanLine(y)[x]; }
  TColor ColorAt(int x, int y) const { return ToTColor(PixelAt(x, y)); }
  TRect BoundsRect() const { return {0, 0, width_, height_}; }

  void FillRows(int top, int bottom, TColor color);
  // Every pixel of exactly `from` becomes `to`; every other pixel keeps its
  // colour. Which pixels change depends only on the colours before the call.
  void ReplaceColor(TColor from, TColor to) { ReplaceColorRows(0, height_, from, to); }
  void ReplaceColorRows(int top, int bottom, TColor from, TColor to);

  // The same size and the same pixels; what lies past the width is not compared.
  friend bool operator==(const TBitmap& a, const TBitmap& b);

 private:
  // run(first, count) over the pixels of rows [top, bottom) cut to the
  // bitmap: one run where the rows lie end to end, one per row where they
  // are padded.
  template <class Run>
  void ForRowRuns(int top, int bottom, Run run);
  static void Fill(Pixel* p, std::size_t count, Pixel value);
  static void Replace(Pixel* p, std::size_t count, Pixel from, Pixel to);

  int width_ = 0;
  int height_ = 0;
  int stride_ = 0;
  std::vector<Pixel> pixels_;
};

}  // namespace velmora
