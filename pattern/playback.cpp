/*
 * Compiles a recorded picture into clipped pixel shapes and fills a bitmap from them, one
 * horizontal band at a time. Compile walks the records once, tracking clip, brush and raster mode,
 * and stores the current colour and span function in each shape, so that no state carries over
 * between bands. It then groups copies of the shapes by band, and PlayBand reads just its own
 * group. Compile must come before PlayBand, with the size of the bitmap that will be played onto.
 */
#include "playback.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace velmora {

void Playback::Compile(const TMetafile& picture, const TRect& dest, int bitmapWidth,
                       int bitmapHeight, int bandHeight) {
  shapes_.clear();
  bandShapes_.clear();
  width_ = std::max(bitmapWidth, 0);
  height_ = std::max(bitmapHeight, 0);
  bandHeight_ = std::max(bandHeight, 1);
  // Rounds up so a partial last band counts: 100 rows in bands of 32 give 131 / 32 = 4.
  bandCount_ = height_ == 0 ? 0 : (height_ + bandHeight_ - 1) / bandHeight_;
  // Zeroed before any return or throw below, so every band is then valid and holds no shapes;
  // PlayBand can still clear it.
  bandStart_.assign(static_cast<std::size_t>(bandCount_) + 1, 0);

  const std::int64_t pw = picture.Width();
  const std::int64_t ph = picture.Height();
  const std::int64_t dw = dest.Width();
  const std::int64_t dh = dest.Height();
  if (pw <= 0 || ph <= 0 || dw <= 0 || dh <= 0 || bitmapWidth <= 0 || bitmapHeight <= 0) return;
  // Cross-multiplied in 64 bits to compare the ratios without rounding: 200 x 100 onto 400 x 200
  // gives 40000 on both sides.
  if (dw * ph != dh * pw) {
    throw std::invalid_argument("playback supports uniform scaling only: picture " +
                                std::to_string(pw) + " x " + std::to_string(ph) + " onto " +
                                std::to_string(dw) + " x " + std::to_string(dh));
  }
  if (pw > TMetafileCanvas::kMaxCoordinate) {
    throw std::invalid_argument("picture width " + std::to_string(pw) + " is too large to play");
  }
  const DeviceMapping m{pw, dw, dest.Left, dest.Top};
  const TRect bounds{0, 0, bitmapWidth, bitmapHeight};

  shapes_.reserve(picture.Records().size());
  TRect clip = bounds;
  TBrush brush;
  SpanFunction span = SpanFunctionFor(pmCopy);
  for (const MetaRecord& r : picture.Records()) {
    switch (r.kind) {
      case RecordKind::ClipRect: {
        // Cut to the whole bitmap, not to the previous clip, because a new clip replaces the old
        // one and may be larger.
        const RasterShape c = MakeBox(m, r.rect.Left, r.rect.Top, r.rect.Right, r.rect.Bottom, bounds);
        // Keeps right and bottom from falling below left and top; the clamping to this clip in
        // MakeBox needs ordered limits.
        clip = {c.x0, c.y0, std::max(c.x0, c.x1), std::max(c.y0, c.y1)};
        break;
      }
      case RecordKind::SelectPen:
        break;  // outlines are never recorded, so the pen has nothing to draw
      case RecordKind::SelectBrush:
        brush.Style = r.brushStyle;
        brush.Color = r.color;
        break;
      case RecordKind::SetRop2:
        span = SpanFunctionFor(r.mode);
        break;
      case RecordKind::Rectangle:
      case RecordKind::Ellipse: {
        if (brush.Style == bsClear) break;
        RasterShape s = r.kind == RecordKind::Rectangle
                            ? MakeBox(m, r.rect.Left, r.rect.Top, r.rect.Right, r.rect.Bottom, clip)
                            : MakeDisc(m, r.rect.Left, r.rect.Top, r.rect.Right, r.rect.Bottom, clip);
        if (s.IsEmpty()) break;
        s.span = span;
        s.color = ToPixel(brush.Color);
        shapes_.push_back(s);
        break;
      }
    }
  }

  // Copy the shapes into the bands they touch, keeping recorded order within
  // each band. A single band plays straight from shapes_.
  if (bandCount_ <= 1) {
    // The offsets become 0 and the shape count, now indexing shapes_ itself.
    bandStart_.back() = static_cast<std::uint32_t>(shapes_.size());
    return;
  }
  for (const RasterShape& s : shapes_) {
    // Counts go one slot late so the running sum turns them into start offsets: counts 2, 0, 3
    // become 0, 2, 2, 5. The last row is y1 - 1, so rows [20, 70) with bands of 32 touch bands 0
    // to 2.
    for (int b = s.y0 / bandHeight_; b <= (s.y1 - 1) / bandHeight_; ++b) ++bandStart_[b + 1];
  }
  for (int b = 0; b < bandCount_; ++b) bandStart_[b + 1] += bandStart_[b];
  bandShapes_.resize(bandStart_[bandCount_]);
  // A separate write position per band, so bandStart_ stays intact for PlayBand.
  std::vector<std::uint32_t> fill(bandStart_.begin(), bandStart_.end() - 1);
  for (const RasterShape& s : shapes_) {
    for (int b = s.y0 / bandHeight_; b <= (s.y1 - 1) / bandHeight_; ++b) bandShapes_[fill[b]++] = s;
  }
}

int Playback::BandBottom(int index) const {
  // The last band may be short: with 100 rows and bands of 32, band 3 ends at 100, not 128.
  return std::min(height_, (index + 1) * bandHeight_);
}

void Playback::PlayBand(TBitmap& bitmap, int index, std::optional<TColor> clear) const {
  const int top = BandTop(index);
  const int bottom = BandBottom(index);
  const RasterShape* shapes = bandCount_ == 1 ? shapes_.data() : bandShapes_.data();
  std::uint32_t k = bandStart_[index];
  const std::uint32_t end = bandStart_[index + 1];
  if (clear) {
    const Pixel c = ToPixel(*clear);
    // An opaque box drawn first replaces whatever is under it: clear only
    // around it, saving a pass over most of the band.
    const RasterShape* cover = nullptr;
    // Only a copying box qualifies, as merge and exclusive-or read the pixels beneath. It must
    // also be the band's first shape, or an earlier one would draw on uncleared pixels.
    if (k < end && shapes[k].kind == RasterShape::Box && shapes[k].span == SpanCopy) {
      cover = &shapes[k];
    }
    for (int y = top; y < bottom; ++y) {
      Pixel* line = bitmap.ScanLine(y);
      if (cover && y >= cover->y0 && y < cover->y1) {
        // Clears just the two sides: a box over columns [10, 90) of 100 leaves 10 pixels each
        // side.
        SpanCopy(line, cover->x0, c);
        SpanCopy(line + cover->x1, width_ - cover->x1, c);
      } else {
        SpanCopy(line, width_, c);
      }
    }
  }
  // Starts at the covering box itself, which still has to be drawn over the gap left for it.
  for (; k < end; ++k) FillShapeRows(bitmap, shapes[k], top, bottom);
}

void Play(const TMetafile& picture, TBitmap& bitmap, const TRect& dest) {
  Playback playback;
  // A band as tall as the bitmap makes a single band. No clear colour is passed, so the raster
  // modes act on what the bitmap already holds.
  playback.Compile(picture, dest, bitmap.Width(), bitmap.Height(), std::max(bitmap.Height(), 1));
  for (int b = 0; b < playback.BandCount(); ++b) playback.PlayBand(bitmap, b);
}

}  // namespace velmora
