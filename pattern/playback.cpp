#include "playback.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace velmora {

Playback::Playback(const TMetafile& picture, const TRect& dest, int bitmapWidth, int bitmapHeight,
                   int bandHeight)
    : height_(bitmapHeight), bandHeight_(std::max(bandHeight, 1)) {
  bandCount_ = height_ <= 0 ? 0 : (height_ + bandHeight_ - 1) / bandHeight_;
  bandStart_.assign(static_cast<std::size_t>(bandCount_) + 1, 0);

  const std::int64_t pw = picture.Width();
  const std::int64_t ph = picture.Height();
  const std::int64_t dw = dest.Width();
  const std::int64_t dh = dest.Height();
  if (pw <= 0 || ph <= 0 || dw <= 0 || dh <= 0 || bitmapWidth <= 0 || bitmapHeight <= 0) return;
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

  TRect clip = bounds;
  TBrush brush;
  SpanFunction span = SpanFunctionFor(pmCopy);
  for (const MetaRecord& r : picture.Records()) {
    switch (r.kind) {
      case RecordKind::ClipRect: {
        const RasterShape c = MakeBox(m, r.rect.Left, r.rect.Top, r.rect.Right, r.rect.Bottom, bounds);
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

  // Bucket the shapes by band, keeping recorded order within each band.
  for (const RasterShape& s : shapes_) {
    const int first = s.y0 / bandHeight_;
    const int last = (s.y1 - 1) / bandHeight_;
    for (int b = first; b <= last; ++b) ++bandStart_[b + 1];
  }
  for (int b = 0; b < bandCount_; ++b) bandStart_[b + 1] += bandStart_[b];
  bandShapes_.resize(bandStart_[bandCount_]);
  std::vector<std::uint32_t> fill(bandStart_.begin(), bandStart_.end() - 1);
  for (std::uint32_t i = 0; i < shapes_.size(); ++i) {
    const int first = shapes_[i].y0 / bandHeight_;
    const int last = (shapes_[i].y1 - 1) / bandHeight_;
    for (int b = first; b <= last; ++b) bandShapes_[fill[b]++] = i;
  }
}

int Playback::BandBottom(int index) const {
  return std::min(height_, (index + 1) * bandHeight_);
}

void Playback::PlayBand(TBitmap& bitmap, int index) const {
  const int top = BandTop(index);
  const int bottom = BandBottom(index);
  for (std::uint32_t k = bandStart_[index]; k < bandStart_[index + 1]; ++k) {
    FillShapeRows(bitmap, shapes_[bandShapes_[k]], top, bottom);
  }
}

void Play(const TMetafile& picture, TBitmap& bitmap, const TRect& dest) {
  const Playback playback(picture, dest, bitmap.Width(), bitmap.Height(),
                          std::max(bitmap.Height(), 1));
  for (int b = 0; b < playback.BandCount(); ++b) playback.PlayBand(bitmap, b);
}

}  // namespace velmora
