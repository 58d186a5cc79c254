#include "render/redraw.h"

#include "arith/extended.h"
#include "base/error.h"
#include "picture/drawing.h"

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

namespace velmora {

TRect ViewSquare(int W, int H) {
  const int hw = W / 2;
  const int hh = H / 2;
  const int s = std::min(hw, hh);
  return {hw - s, hh - s, hw + s, hh + s};
}

namespace {

// The bands paint the discs into one bit a pixel of each sheet and then
// write each row of pixels once, straight through; what must stay in the
// cache is the bits. Bitmaps whose bits come to this size are painted in
// one band per thread, every band looking at every disc: cheaper than
// sorting the discs into bands. Byte counts are 64-bit: a bitmap of
// 32768 x 32768 pixels holds 2^32 bytes.
constexpr std::int64_t kDirectBytes = std::int64_t{4} << 20;
// Larger ones in bands of about this size, each finished while it is in the
// cache.
constexpr std::int64_t kBandBytes = std::int64_t{512} << 10;

int BandHeightFor(int W, int H, int threads) {
  const std::int64_t rowBytes = 2 * (std::int64_t{std::max(W, 1)} / 8 + 16);
  if (rowBytes * H <= kDirectBytes) return std::max((H + threads - 1) / threads, 1);
  return static_cast<int>(std::max<std::int64_t>(kBandBytes / rowBytes, 4));
}

}  // namespace

Velmora::Velmora(WorkerStart startWorker) : sharing_(startWorker) {}

DrawingParameters Velmora::DrawVelmora(const Settings& settings, int W, int H) {
  return Draw(settings, W, H, {});
}

DrawingParameters Velmora::DrawVelmoraInStrips(const Settings& settings, int W, int H, int stripRows,
                                               const StripSink& strip, int tileColumns) {
  if (stripRows < 1 || tileColumns < 1 || tileColumns > TBitmap::kMaxSide) {
    throw std::invalid_argument("strips of " + std::to_string(stripRows) + " rows in tiles of " +
                                std::to_string(tileColumns) + " columns: at least one of each, and tiles a bitmap can hold");
  }
  return Draw(settings, W, H, {stripRows, tileColumns, &strip});
}

DrawingParameters Velmora::Draw(const Settings& settings, int W, int H, const StripPlan& strips) {
  const ExtendedPrecisionScope extended;

  // 1. Derive theta, red, dd and rr; bad input throws before anything changes.
  DrawingParameters p = DrawingParametersOf(settings);
  if (W < 0 || H < 0) {
    throw Error<std::invalid_argument>(ErrorKind::kPaintBoxSize,
                                       "paint box size " + std::to_string(W) + " x " +
                                           std::to_string(H) + " is negative",
                                       {W, H});
  }
  // On a failure from here on, the parameters stay those of the last good
  // redraw and Mfile and wbm are left as a pair that belongs together, so
  // that the copy commands never hand out the picture of one redraw with the
  // bitmap of another.
  bool pictureReplaced = false;
  bool bitmapChanged = false;
  try {
    if (strips.sink != nullptr && (W > kMaxStripSide || H > kMaxStripSide)) {
      throw Error<std::invalid_argument>(ErrorKind::kBitmapSize,
                                         "bitmap size " + std::to_string(W) + " x " + std::to_string(H) +
                                             " is outside 0.." + std::to_string(kMaxStripSide) +
                                             " per side, even in strips",
                                         {W, H, kMaxStripSide});
    }
    Render(p, W, H, strips, pictureReplaced, bitmapChanged);
  } catch (...) {
    if (bitmapChanged) {
      // The old pixels are gone: nothing that belongs together is left.
      Mfile.Clear();
      wbm = TBitmap();
    } else if (pictureReplaced) {
      // wbm still shows the previous picture, which is kept in spare_.
      swap(Mfile, spare_);
    }
    throw;
  }
  params_ = p;
  return p;
}

void Velmora::PlayPicture(TBitmap& bitmap, int side) {
  const ExtendedPrecisionScope extended;
  bitmap.SetSizeUninitialised(side, side);
  const LazyPicture::Drawing* d = Mfile.Source();
  if (d == nullptr) {
    bitmap.FillRows(0, side, clWhite);
    return;
  }
  // The picture as recorded: no double holes turned white.
  const DrawingParameters& p = d->params;
  const SheetStyle style{p.Num, p.rr, p.rr2, d->c1, d->c2, d->c3, p.method->penMode, std::nullopt};
  BandSharing::Session sharing = sharing_.Begin();
  const int threads = side >= 2 && sharing.Helped() ? 2 : 1;
  picturePainter_.Prepare(d->centres, style, {0, 0, side, side}, side, side, BandHeightFor(side, side, threads));
  sharing.Run(picturePainter_.BandCount(), [this, &bitmap](int band) { picturePainter_.PaintBand(bitmap, band); });
}

void Velmora::Render(DrawingParameters& p, int W, int H, const StripPlan& strips, bool& pictureReplaced,
                     bool& bitmapChanged) {
  const DrawingMethod& method = *p.method;
  std::optional<BandSharing::Session> sharing = sharing_.Begin();

  // 2. The picture of a new Mfile, in the storage of the one before, which
  // nobody holds any more: the centres of its discs, recorded only when the
  // picture is read.
  swap(Mfile, spare_);
  pictureReplaced = true;
  LazyPicture::Drawing& drawing = Mfile.Pending();
  walker_.Walk(p, p.Num, drawing.centres);
  drawing.params = p;  // with the rr2 of the walk
  drawing.c1 = method.c1;
  drawing.c2 = method.c2;
  drawing.c3 = method.c3;

  // 4. Paint the picture's discs into the view square of a white bitmap, as
  // playing the picture would, and 5. where the method says so turn the
  // double holes white: in colour merge $FF0000, which only c1 | c2 makes.
  SheetStyle style{p.Num, p.rr, p.rr2, method.c1, method.c2, method.c3, method.penMode,
                   method.Whitening()};
  const TRect view = ViewSquare(W, H);
  if (strips.sink == nullptr) {
    // 3. Size the bitmap; step 4 writes every pixel, so the old ones need
    // not be cleared first.
    wbm.SetSizeUninitialised(W, H);
    bitmapChanged = true;
    const int threads = H >= 2 && sharing->Helped() ? 2 : 1;
    painter_.Prepare(drawing.centres, style, view, W, H, BandHeightFor(W, H, threads));
    sharing->Run(painter_.BandCount(), [this](int band) { painter_.PaintBand(wbm, band); });
    return;
  }
  // In strips: each strip, or each tile of a strip, is a bitmap of its own
  // onto which the view square lands moved up by the strip's top and left
  // by the tile's first column. The mapping onto pixels moves by whole
  // pixels with it, so every pixel is the one the whole bitmap has.
  wbm = TBitmap();
  bitmapChanged = true;
  const int tileColumns = std::min(strips.tileColumns, std::max(W, 1));
  const bool tiled = W > tileColumns;
  for (int top = 0; top < H; top += strips.rows) {
    const int rows = std::min(strips.rows, H - top);
    if (tiled) wideStrip_.resize(static_cast<std::size_t>(W) * rows);
    for (int left = 0; left < W || left == 0; left += tileColumns) {
      const int columns = std::min(tileColumns, W - left);
      strip_.SetSizeUninitialised(columns, rows);
      if (!sharing) sharing.emplace(sharing_.Begin());
      const int threads = rows >= 2 && sharing->Helped() ? 2 : 1;
      const TRect moved{view.Left - left, view.Top - top, view.Right - left, view.Bottom - top};
      painter_.Prepare(drawing.centres, style, moved, columns, rows, BandHeightFor(columns, rows, threads));
      sharing->Run(painter_.BandCount(), [this](int band) { painter_.PaintBand(strip_, band); });
      sharing.reset();
      if (tiled) {
        for (int y = 0; y < rows; ++y) {
          std::copy_n(strip_.ScanLine(y), columns, wideStrip_.data() + static_cast<std::size_t>(y) * W + left);
        }
      }
      if (W == 0) break;
    }
    const Strip strip = tiled ? Strip{wideStrip_.data(), W, W, rows} : Strip{strip_.Bits(), strip_.Stride(), W, rows};
    (*strips.sink)(strip, top);
  }
}

}  // namespace velmora
