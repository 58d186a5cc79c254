/*
 * Plays recorded drawing records onto a bitmap. The mapping from picture to pixels is worked out
 * and checked first; then the records are walked in order, state records updating the clip, brush
 * and mode, and shape records being turned into pixel shapes under the state of that moment. Each
 * shape is filled before the next record is read.
 */
#include "raster/play.h"

#include "base/error.h"

#include <stdexcept>
#include <string>

namespace velmora {

PictureMapping MapPicture(const TMetafile& picture, const TRect& dest, int bitmapWidth,
                          int bitmapHeight) {
  PictureMapping m;
  m.bounds = {0, 0, std::max(bitmapWidth, 0), std::max(bitmapHeight, 0)};
  const std::int64_t pw = picture.Width();
  const std::int64_t ph = picture.Height();
  const std::int64_t dw = dest.Width();
  const std::int64_t dh = dest.Height();
  // Emptiness is settled before the checks below, so an empty picture, destination or bitmap never
  // throws.
  m.empty = pw <= 0 || ph <= 0 || dw <= 0 || dh <= 0 || m.bounds.IsEmpty();
  // Cross-multiplying compares the aspects without rounding: 100 x 50 onto 300 x 150 gives 15000
  // on both sides, while 300 x 151 is refused.
  if (!m.empty && dw * ph != dh * pw) {
    throw Error<std::invalid_argument>(ErrorKind::kPlayback, "playback supports uniform scaling only: picture " +
                                std::to_string(pw) + " x " + std::to_string(ph) + " onto " +
                                std::to_string(dw) + " x " + std::to_string(dh));
  }
  if (!m.empty && pw > TMetafileCanvas::kMaxCoordinate) {
    throw Error<std::invalid_argument>(ErrorKind::kPictureSize,
                                       "picture width " + std::to_string(pw) + " is too large to play", {pw});
  }
  m.mapping = UniformMapping(pw, dest);
  return m;
}

void ApplyRecord(const MetaRecord& r, PlayState& state, const DeviceMapping& m,
                 const TRect& bounds) {
  switch (r.kind) {
    case RecordKind::ClipRect:
      // Cut against the whole bitmap, not the previous clip, so a later clip can widen the area
      // again.
      state.clip = ClipInPixels(m, r.rect, bounds);
      break;
    case RecordKind::SelectPen:
      break;  // outlines are never recorded, so the pen has nothing to draw
    case RecordKind::SelectBrush:
      state.brush.Style = r.brushStyle;
      state.brush.Color = r.color;
      break;
    case RecordKind::SetRop2:
      state.mode = r.mode;
      break;
    case RecordKind::Rectangle:
    case RecordKind::Ellipse:
      break;  // shapes change no state
  }
}

RasterShape ShapeOf(const MetaRecord& r, const PlayState& state, const DeviceMapping& m,
                    DiscMaker& discs) {
  // A default shape has zero extent, so IsEmpty() holds and Play skips it.
  if (state.brush.Style == bsClear) return RasterShape{};
  // Whatever is not a rectangle is taken for a disc, so pass shape records only.
  RasterShape s = r.kind == RecordKind::Rectangle
                      ? MakeBox(m, r.rect.Left, r.rect.Top, r.rect.Right, r.rect.Bottom, state.clip)
                      : discs.Make(r.rect.Left, r.rect.Top, r.rect.Right, r.rect.Bottom, state.clip);
  s.op = state.mode;
  s.color = ToPixel(state.brush.Color);
  return s;
}

void Play(const TMetafile& picture, TBitmap& bitmap, const TRect& dest) {
  const PictureMapping m = MapPicture(picture, dest, bitmap.Width(), bitmap.Height());
  if (m.empty) return;
  PlayState state = m.Start();
  DiscMaker discs(m.mapping);
  for (const MetaRecord& r : picture.Records()) {
    if (!r.IsShape()) {
      ApplyRecord(r, state, m.mapping, m.bounds);
      continue;
    }
    // The shape takes its clip, colour and mode now; later state records do not affect it.
    const RasterShape s = ShapeOf(r, state, m.mapping, discs);
    if (!s.IsEmpty()) FillShapesReference(bitmap, &s, &s + 1, 0, bitmap.Height());
  }
}

}  // namespace velmora
