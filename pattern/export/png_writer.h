// Writing pixels as a PNG file while the rows come, compressed on every core.
//
// The view holds a handful of colours, so the file is indexed when a palette
// is given: its pixels packed at the fewest bits that hold the palette (two
// bits for the four colours of colour merge, one for exclusive-or), which is
// both the smallest data to compress and, row for row, as good as any filter
// for areas of one colour. Rows are gathered into batches of pieces of about
// 512 KiB, cut by the rows alone so that the file is the same on any number
// of threads; the threads share out a batch's pieces, every piece
// compressed as a deflate stream of its own that ends on a byte boundary
// (primed with the 32 KiB before it, so that the cuts cost next to nothing),
// and the pieces are joined into the one zlib stream of the file, their
// Adler-32 sums combined. The file is
// handed to the sink as it grows, so neither the pixels nor the file are
// ever held whole.
//
// Use:
//   PngWriter png({width, height, palette, pixelsPerMetre}, sink);
//   png.AddRows(rows, stride, count);   // top to bottom, until every row is in
//   png.Finish();                       // the last bytes
#pragma once

#include "base/color.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace velmora {

// Takes the bytes of the file in order, as they are made.
using PngSink = std::function<void(const std::uint8_t* bytes, std::size_t count)>;

// The density Qt gives an image made without a screen (100 dots per inch),
// which every PNG of velmora-render has carried.
inline constexpr int kDefaultPixelsPerMetre = 3937;

struct PngFormat {
  int width = 0;
  int height = 0;
  // At most 256 colours, each once: the pixels are stored as places in it.
  // Empty: 8-bit RGB, any colour.
  std::vector<Pixel> palette;
  // Stored in the pHYs chunk, the same across and down; 0 writes none.
  int pixelsPerMetre = kDefaultPixelsPerMetre;
  // zlib's level, 1 (fastest) to 9. On the view's two-bit rows level 3
  // compresses three times as fast as the default 6 into files a fifth
  // larger, still a fifth smaller than PIL's RGB files at level 6.
  int level = 3;
  // Only runs of the same byte are looked for (zlib's Z_RLE), not repeats
  // farther back: for a picture of two colours copied at a click, under a
  // third of level 2's time for a file some 7 % larger.
  bool runsOnly = false;
};

class PngWriter {
 public:
  // Wider or taller is refused; far beyond the largest picture anyone has
  // asked for, and rows of 8-bit RGB stay within what a batch can hold.
  static constexpr int kMaxSide = 1 << 16;

  // Checks the format (sides in 1..kMaxSide, a palette of distinct colours of
  // at most 256, a level in 1..9, a density not negative) and throws
  // std::invalid_argument before writing anything; then writes the header.
  // Compresses on `threads` threads, or as many as the machine has for 0.
  PngWriter(const PngFormat& format, PngSink sink, int threads = 0);
  ~PngWriter();
  PngWriter(const PngWriter&) = delete;
  PngWriter& operator=(const PngWriter&) = delete;

  // The next `count` rows, `stride` pixels apart from `first`. A pixel that
  // is not in the palette, or rows beyond the height, throw
  // std::invalid_argument; what the sink has taken by then is no PNG.
  void AddRows(const Pixel* first, std::ptrdiff_t stride, int count);
  // The next `count` rows given as places in the palette, a byte a pixel,
  // `stride` bytes apart. A place beyond the palette throws
  // std::invalid_argument, as does an RGB file.
  void AddIndexedRows(const std::uint8_t* first, std::ptrdiff_t stride, int count);
  // After the last row: compresses what is left and writes the end. Throws
  // std::logic_error when rows are missing.
  void Finish();

  // Bits a pixel in the file: 1, 2, 4 or 8 of an index, or 24 of RGB.
  int BitsPerPixel() const;

 private:
  struct State;
  std::unique_ptr<State> s_;
};

// The whole picture at once, into memory, as PngWriter writes it.
std::vector<std::uint8_t> EncodePng(const PngFormat& format, const Pixel* first, std::ptrdiff_t stride,
                                    int threads = 0);

}  // namespace velmora
