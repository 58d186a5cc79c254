#include "encoders/view_png.h"

#include "encoders/gif_writer.h"
#include "encoders/view_density.h"

#include <algorithm>
#include <cstdint>

namespace velmora {
namespace {

// Rows in a strip: about 8 MiB of pixels, so that memory stays small at any
// size while a strip still holds many rows of discs.
int StripRows(int width) {
  return std::max(16, static_cast<int>((std::int64_t{8} << 20) / (4 * std::int64_t{width})));
}

}  // namespace

PngFormat ViewPngFormat(int width, int height, const DrawingMethod& method) {
  return {width, height, ViewColours(method), DotsPerMetre(kViewDpi)};
}

DrawingParameters DrawViewPng(Velmora& v, const Settings& settings, int width, int height, const PngSink& sink) {
  PngWriter png(ViewPngFormat(width, height, *settings.method), sink);
  const DrawingParameters drawn = v.DrawVelmoraInStrips(
      settings, width, height, StripRows(width),
      [&png](const Velmora::Strip& rows, int) { png.AddRows(rows.first, rows.stride, rows.height); });
  png.Finish();
  return drawn;
}

void WriteViewPng(const PngSink& sink, const TBitmap& bitmap, const DrawingMethod& method) {
  PngWriter png(ViewPngFormat(bitmap.Width(), bitmap.Height(), method), sink);
  png.AddRows(bitmap.Bits(), bitmap.Stride(), bitmap.Height());
  png.Finish();
}

}  // namespace velmora
