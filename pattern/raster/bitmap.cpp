/*
 * Sizes, clears, recolours and compares a block of 32-bit pixels whose rows may be padded. Sizing
 * picks a stride, allocates, and only then commits the new dimensions, so a failure leaves the old
 * ones in force. The row operations share one clipping helper that hands them runs of visible
 * pixels, and the pixel loops know nothing of rows or padding.
 */
#include "raster/bitmap.h"

#include "base/error.h"

#include <algorithm>
#include <cstdint>
#include <new>
#include <stdexcept>
#include <string>

namespace velmora {

void TBitmap::SetSizeUninitialised(int width, int height) {
  if (width < 0 || height < 0 || width > kMaxSide || height > kMaxSide) {
    throw Error<std::invalid_argument>(ErrorKind::kBitmapSize, "bitmap size " + std::to_string(width) + " x " +
                                std::to_string(height) + " is outside 0.." +
                                std::to_string(kMaxSide) + " per side",
                                     {width, height, kMaxSide});
  }
  const int stride = StrideFor(width);
  // With 32-bit pointers (WebAssembly) the largest sides hold more pixels
  // than an address space: refused as memory, never wrapped.
  const std::int64_t wanted = static_cast<std::int64_t>(stride) * height;
  // May truncate where size_t has 32 bits, so the check below tests the 64-bit value before this
  // count is used.
  const auto count = static_cast<std::size_t>(wanted);
  try {
    if (static_cast<std::uint64_t>(wanted) > pixels_.max_size()) throw std::bad_alloc();
    // Surviving pixels keep their place in the vector, not their row and column, so a new stride
    // scrambles the old picture.
    pixels_.resize(count);
  } catch (const std::bad_alloc&) {
    throw Error<std::runtime_error>(ErrorKind::kBitmapMemory, "not enough memory for a bitmap of " + std::to_string(width) +
                             " x " + std::to_string(height) + " pixels",
                                     {width, height});
  }
  // Give back the memory of a much larger earlier size.
  if (pixels_.capacity() > 2 * count + 4096) pixels_.shrink_to_fit();
  // Set last, once nothing above has thrown: ScanLine trusts these to match the allocation.
  width_ = width;
  height_ = height;
  stride_ = stride;
}

int TBitmap::StrideFor(int width) {
  // Rows of fewer than 128 pixels share cache lines or sets harmlessly.
  if (width < 128) return width;
  // Tests rows one to eight apart, in bytes modulo 4096; within 64 bytes of a multiple counts as
  // crowded. Width 512 fails at k = 2 (4096 bytes) and becomes 528, where that distance is 4224,
  // leaving 128.
  const auto crowded = [](std::int64_t stride) {
    for (std::int64_t k = 1; k <= 8; ++k) {
      const std::int64_t apart = k * stride * 4 % 4096;
      if (apart < 64 || apart > 4096 - 64) return true;
    }
    return false;
  };
  std::int64_t stride = width;
  while (crowded(stride)) stride += 16;
  return static_cast<int>(stride);
}

bool operator==(const TBitmap& a, const TBitmap& b) {
  if (a.width_ != b.width_ || a.height_ != b.height_) return false;
  for (int y = 0; y < a.height_; ++y) {
    if (!std::equal(a.ScanLine(y), a.ScanLine(y) + a.width_, b.ScanLine(y))) return false;
  }
  return true;
}

void TBitmap::SetSize(int width, int height) {
  SetSizeUninitialised(width, height);
  // Needs the new height_, so it follows the resize.
  FillRows(0, height_, clWhite);
}

template <class Run>
void TBitmap::ForRowRuns(int top, int bottom, Run run) {
  top = std::max(top, 0);
  bottom = std::min(bottom, height_);
  if (top >= bottom) return;
  // Without padding the rows form one block, so a single run covers them all.
  if (stride_ == width_) {
    run(ScanLine(top), static_cast<std::size_t>(bottom - top) * width_);
  } else {
    for (int y = top; y < bottom; ++y) run(ScanLine(y), static_cast<std::size_t>(width_));
  }
}

void TBitmap::FillRows(int top, int bottom, TColor color) {
  ForRowRuns(top, bottom, [&](Pixel* p, std::size_t count) { Fill(p, count, ToPixel(color)); });
}

void TBitmap::ReplaceColorRows(int top, int bottom, TColor from, TColor to) {
  ForRowRuns(top, bottom,
             [&](Pixel* p, std::size_t count) { Replace(p, count, ToPixel(from), ToPixel(to)); });
}

void TBitmap::Fill(Pixel* p, std::size_t count, Pixel value) {
  for (std::size_t i = 0; i < count; ++i) p[i] = value;
}

void TBitmap::Replace(Pixel* p, std::size_t count, Pixel from, Pixel to) {
  // Written as a select that stores every pixel back, which compiles to
  // compare, blend and store on whole vectors.
  for (std::size_t i = 0; i < count; ++i) p[i] = p[i] == from ? to : p[i];
}

}  // namespace velmora
