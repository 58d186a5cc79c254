#include "encoders/gif_writer.h"

#include "model/parameters.h"

#include <gif_lib.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <utility>

namespace velmora {
namespace {

[[noreturn]] void Fail(int error) {
  const char* text = GifErrorString(error);
  throw std::runtime_error(text ? text : "GIF error " + std::to_string(error));
}

// A GIF colour table has a power of two entries, at least two; spare entries
// repeat the last colour and are never used.
struct ColorTable {
  explicit ColorTable(const std::vector<Pixel>& colours) {
    int size = 2;
    while (size < static_cast<int>(colours.size())) size *= 2;
    std::vector<GifColorType> entries(size);
    for (int i = 0; i < size; ++i) {
      // Through TColor, as pixels keep their bytes in another order in
      // WebAssembly.
      const TColor c = ToTColor(colours[std::min<std::size_t>(i, colours.size() - 1)]);
      entries[i] = {static_cast<GifByteType>(c), static_cast<GifByteType>(c >> 8),
                    static_cast<GifByteType>(c >> 16)};
    }
    map = GifMakeMapObject(size, entries.data());
    if (!map) Fail(E_GIF_ERR_NOT_ENOUGH_MEM);
    bits = GifBitSize(size);
  }
  ~ColorTable() { GifFreeMapObject(map); }
  ColorTable(const ColorTable&) = delete;
  ColorTable& operator=(const ColorTable&) = delete;

  ColorMapObject* map = nullptr;
  int bits = 1;
};

}  // namespace

std::vector<Pixel> ViewColours(const DrawingMethod& method) {
  const ShownColours v = method.View();
  // Margins, sheet, fixed hole, moving hole over the sheet, and where a
  // moving hole lies on a fixed one.
  std::vector<Pixel> colours;
  for (const TColor c : {v.margin, v.sheet, v.fixedHole, v.movingHole, v.doubleHole}) {
    if (std::find(colours.begin(), colours.end(), ToPixel(c)) == colours.end()) {
      colours.push_back(ToPixel(c));
    }
  }
  return colours;
}

bool IndexPixels(const TBitmap& bitmap, const std::vector<Pixel>& colours, std::uint8_t* indices) {
  const int width = bitmap.Width();
  // Up to four colours, compared without branches; at most one matches, as
  // the colours differ. Unused places hold 0, which no pixel is (pixels are
  // opaque). A pixel that matches none leaves a mark, checked after the loop.
  if (colours.empty() || colours.size() > 4) return false;
  Pixel c[4] = {0, 0, 0, 0};
  std::copy(colours.begin(), colours.end(), c);
  std::uint8_t missing = 0;
  for (int y = 0; y < bitmap.Height(); ++y) {
    const Pixel* p = bitmap.ScanLine(y);
    std::uint8_t* out = indices + static_cast<std::size_t>(y) * width;
    for (int x = 0; x < width; ++x) {
      const Pixel v = p[x];
      out[x] = static_cast<std::uint8_t>((v == c[1]) + (v == c[2]) * 2 + (v == c[3]) * 3);
      missing |= (v != c[0]) & (v != c[1]) & (v != c[2]) & (v != c[3]);
    }
  }
  return !missing;
}

int FrameDelay(int index, int fps) {
  // Round(100 i / fps) with halves up, in integers.
  auto start = [fps](long i) { return static_cast<int>((200 * i + fps) / (2L * fps)); };
  return start(index + 1) - start(index);
}

void WriteGif(const GifSink& sink, const TBitmap& bitmap, const DrawingMethod& method) {
  GifWriter gif(sink, bitmap.Width(), bitmap.Height(), ViewColours(method), false);
  GifFrameEncoder encoder(bitmap.Width(), bitmap.Height(), gif.Colours(), false);
  std::vector<std::uint8_t> indices(static_cast<std::size_t>(bitmap.Width()) * bitmap.Height());
  if (!IndexPixels(bitmap, gif.Colours(), indices.data())) {
    throw std::logic_error("the view holds a colour its drawing method cannot make");
  }
  gif.AddEncoded(encoder.Encode(indices.data(), 0));
  gif.Finish();
}

int BufferHeader(GifFileType* gif, const GifByteType* bytes, int length) {
  auto* writer = static_cast<GifWriter*>(gif->UserData);
  writer->pending_.insert(writer->pending_.end(), bytes, bytes + length);
  return length;
}

int AppendEncoded(GifFileType* gif, const GifByteType* bytes, int length) {
  auto* encoder = static_cast<GifFrameEncoder*>(gif->UserData);
  encoder->bytes_.insert(encoder->bytes_.end(), bytes, bytes + length);
  return length;
}

GifFrameEncoder::GifFrameEncoder(int width, int height, const std::vector<Pixel>& colours,
                                 bool animated)
    : width_(width), height_(height), animated_(animated), row_(static_cast<std::size_t>(width)) {
  int error = 0;
  gif_ = EGifOpen(this, AppendEncoded, &error);
  if (!gif_) Fail(error);
  // A header of its own tells the encoder the size of the colour table,
  // which sets the code size of the frames; the header's bytes are dropped.
  ColorTable table(colours);
  if (EGifPutScreenDesc(gif_, width_, height_, table.bits, 0, table.map) != GIF_OK) {
    Fail(gif_->Error);
  }
}

GifFrameEncoder::~GifFrameEncoder() {
  if (gif_) EGifCloseFile(gif_, nullptr);
}

const std::vector<std::uint8_t>& GifFrameEncoder::Encode(const std::uint8_t* indices, int delay) {
  bytes_.clear();
  if (animated_) {
    GraphicsControlBlock control{DISPOSE_DO_NOT, false, delay, NO_TRANSPARENT_COLOR};
    GifByteType extension[4];
    const std::size_t length = EGifGCBToExtension(&control, extension);
    if (EGifPutExtension(gif_, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(length), extension) !=
        GIF_OK) {
      Fail(gif_->Error);
    }
  }
  if (EGifPutImageDesc(gif_, 0, 0, width_, height_, false, nullptr) != GIF_OK) Fail(gif_->Error);
  for (int y = 0; y < height_; ++y) {
    std::copy_n(indices + static_cast<std::size_t>(y) * width_, width_, row_.data());
    if (EGifPutLine(gif_, row_.data(), width_) != GIF_OK) Fail(gif_->Error);
  }
  return bytes_;
}

GifWriter::GifWriter(GifSink sink, int width, int height, std::vector<Pixel> colours,
                     bool animated)
    : sink_(std::move(sink)), animated_(animated), colours_(std::move(colours)) {
  int error = 0;
  gif_ = EGifOpen(this, BufferHeader, &error);
  if (!gif_) Fail(error);
  EGifSetGifVersion(gif_, true);
  ColorTable table(colours_);
  if (EGifPutScreenDesc(gif_, width, height, table.bits, 0, table.map) != GIF_OK) {
    Fail(gif_->Error);
  }
  if (animated_) {
    // The application extension browsers read as "loop for ever".
    static const GifByteType kNetscape[] = "NETSCAPE2.0";
    static const GifByteType kLoopForever[] = {1, 0, 0};
    if (EGifPutExtensionLeader(gif_, APPLICATION_EXT_FUNC_CODE) != GIF_OK ||
        EGifPutExtensionBlock(gif_, 11, kNetscape) != GIF_OK ||
        EGifPutExtensionBlock(gif_, 3, kLoopForever) != GIF_OK ||
        EGifPutExtensionTrailer(gif_) != GIF_OK) {
      Fail(gif_->Error);
    }
  }
  Flush();
}

GifWriter::~GifWriter() {
  if (gif_) EGifCloseFile(gif_, nullptr);
}

void GifWriter::Flush() {
  if (pending_.empty()) return;
  std::vector<std::uint8_t> bytes;
  bytes.swap(pending_);
  sink_(bytes.data(), bytes.size());
}

void GifWriter::AddEncoded(const std::vector<std::uint8_t>& frame) {
  sink_(frame.data(), frame.size());
}

void GifWriter::Finish() {
  // The trailer; giflib writes it on closing, and frees the file.
  int error = 0;
  GifFileType* gif = std::exchange(gif_, nullptr);
  if (EGifCloseFile(gif, &error) != GIF_OK) Fail(error);
  Flush();
}

}  // namespace velmora
