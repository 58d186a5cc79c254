// Writing view bitmaps as a GIF, still or animated, through giflib.
//
// A view of one drawing method holds at most four colours (ViewColours), so a
// GIF with that colour table is exact.
// Use:
//   GifWriter gif(sink, W, H, ViewColours(method), animated);
//   GifFrameEncoder encoder(W, H, gif.Colours(), animated);  // one per thread
//   IndexPixels(bitmap, gif.Colours(), indices) -> false if a colour is missing
//   gif.AddEncoded(encoder.Encode(indices, delay)) for every frame in order
//   gif.Finish()
#pragma once

#include "base/drawing_method.h"
#include "raster/bitmap.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

struct GifFileType;

namespace velmora {

// Every colour a finished view of the drawing method can hold, white (the
// margins) first; two or four of them.
std::vector<Pixel> ViewColours(const DrawingMethod& method);

// Writes into `indices` (Width() x Height()) the place of every pixel in
// `colours`. Returns false when a pixel has a colour that is not there.
bool IndexPixels(const TBitmap& bitmap, const std::vector<Pixel>& colours, std::uint8_t* indices);

// Encodes frames on its own, so that several threads can each encode one;
// GifWriter::AddEncoded puts them into the file in order.
class GifFrameEncoder {
 public:
  GifFrameEncoder(int width, int height, const std::vector<Pixel>& colours, bool animated);
  ~GifFrameEncoder();
  GifFrameEncoder(const GifFrameEncoder&) = delete;
  GifFrameEncoder& operator=(const GifFrameEncoder&) = delete;

  // The blocks of one frame of Width x Height indices, shown for `delay`
  // hundredths of a second (only an animated GIF says how long). Valid until
  // the next call. Throws std::runtime_error.
  const std::vector<std::uint8_t>& Encode(const std::uint8_t* indices, int delay);

 private:
  friend int AppendEncoded(GifFileType*, const unsigned char*, int);
  int width_;
  int height_;
  bool animated_;
  GifFileType* gif_ = nullptr;
  std::vector<std::uint8_t> bytes_;
  std::vector<std::uint8_t> row_;  // giflib takes rows as writable
};

// Where a GIF's bytes go. It throws its own error when they cannot be
// written; giflib never sees it, as giflib writes into memory.
using GifSink = std::function<void(const std::uint8_t* bytes, std::size_t count)>;

class GifWriter {
 public:
  // Writes the header at once; an animated GIF loops for ever. Throws
  // std::runtime_error for a failure of giflib's own.
  GifWriter(GifSink sink, int width, int height, std::vector<Pixel> colours, bool animated);
  ~GifWriter();
  GifWriter(const GifWriter&) = delete;
  GifWriter& operator=(const GifWriter&) = delete;

  const std::vector<Pixel>& Colours() const { return colours_; }
  bool Animated() const { return animated_; }

  // A frame from a GifFrameEncoder of the same size, colours and kind.
  void AddEncoded(const std::vector<std::uint8_t>& frame);
  // Writes the trailer; the GIF is complete only after this.
  void Finish();

 private:
  friend int BufferHeader(GifFileType*, const unsigned char*, int);
  void Flush();  // hands what giflib wrote to the sink

  GifSink sink_;
  bool animated_;
  std::vector<Pixel> colours_;
  GifFileType* gif_ = nullptr;
  std::vector<std::uint8_t> pending_;
};

// A still GIF of one view bitmap of a drawing method.
void WriteGif(const GifSink& sink, const TBitmap& bitmap, const DrawingMethod& method);

// Delay of frame `index` in hundredths of a second at `fps` frames per
// second: the frames start at round(100 i / fps), so the delays add up to the
// right length even where 100 / fps is not whole.
int FrameDelay(int index, int fps);

}  // namespace velmora
