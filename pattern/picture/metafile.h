// The recorded vector picture and the canvas that records into it.
//
// Use:
//   1. TMetafile picture; picture.SetHeight(Num); picture.SetWidth(Num);
//   2. { TMetafileCanvas canvas(picture); draw on canvas; }  (recording starts afresh)
//   3. picture.Records() lists every record in drawing order;
//      Play (raster/play.h) draws them onto a TBitmap.
// Coordinates are logical units; one logical unit is one pixel of the
// reference device.
#pragma once

#include "picture/canvas.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace velmora {

enum class RecordKind : std::uint8_t {
  ClipRect,   // rect: the clip, replacing any earlier one
  SelectPen,  // pen: style and colour (outlines only)
  SelectBrush,  // brush: style and colour of the fills that follow
  SetRop2,    // mode: the raster mode of the fills that follow
  Rectangle,  // rect
  Ellipse,    // rect: the box of the ellipse
};

struct MetaRecord {
  RecordKind kind = RecordKind::ClipRect;
  TPenMode mode = pmCopy;
  TPenStyle penStyle = psSolid;
  TBrushStyle brushStyle = bsSolid;
  TColor color = 0;
  TRect rect;
  // A fill, as against a change of the state that fills use.
  bool IsShape() const { return kind == RecordKind::Rectangle || kind == RecordKind::Ellipse; }
  friend bool operator==(const MetaRecord&, const MetaRecord&) = default;
};

class TMetafile {
 public:
  int Width() const { return width_; }
  int Height() const { return height_; }
  // The size in reference-device pixels; logical coordinates 0..size span it.
  void SetWidth(int width);
  void SetHeight(int height);

  const std::vector<MetaRecord>& Records() const { return records_; }
  bool Empty() const { return records_.empty(); }

 private:
  friend class TMetafileCanvas;
  int width_ = 0;
  int height_ = 0;
  std::vector<MetaRecord> records_;
};

// Records every shape with the state changes it needs, ahead of it and only
// when they differ from what the picture already holds, so playback reproduces
// the drawing exactly.
class TMetafileCanvas final : public TCanvas {
 public:
  // Coordinates beyond this magnitude are refused: they would only be clipped,
  // and refusing them keeps the playback arithmetic exact.
  static constexpr int kMaxCoordinate = 1 << 20;

  explicit TMetafileCanvas(TMetafile& picture);
  ~TMetafileCanvas() override = default;
  TMetafileCanvas(const TMetafileCanvas&) = delete;
  TMetafileCanvas& operator=(const TMetafileCanvas&) = delete;

  void SelectClipRect(const TRect& clip) override;
  void Rectangle(int X1, int Y1, int X2, int Y2) override;
  // Only circles are supported: the box must be square.
  void Ellipse(int X1, int Y1, int X2, int Y2) override {
    // The common case inline: corners in order, in range, a square box and
    // the state already recorded.
    if (X1 <= X2 && Y1 <= Y2 && InRange(X1) && InRange(X2) && InRange(Y1) && InRange(Y2) &&
        X2 - X1 == Y2 - Y1 && StateRecorded()) {
      // Made in place: a record built aside and copied in would be read back
      // in wider loads than it was written with, which waits for its stores.
      MetaRecord& r = picture_.records_.emplace_back();
      r.kind = RecordKind::Ellipse;
      r.rect = {X1, Y1, X2, Y2};
      return;
    }
    CheckedEllipse(X1, Y1, X2, Y2);
  }
  // The circles of radius r about each of `count` centres, recorded as
  // Ellipse(X - r, Y - r, X + r, Y + r) for each in turn would record them,
  // in one go: a drawing holds thousands.
  void Circles(const Centre* centres, std::size_t count, int r);

 private:
  static bool InRange(int v) { return v >= -kMaxCoordinate && v <= kMaxCoordinate; }
  // The pen is clear and pen, brush and mode are as last recorded.
  bool StateRecorded() const {
    return Pen.Style == psClear && penRecorded_ && brushRecorded_ &&
           recordedPen_.Style == Pen.Style && recordedPen_.Color == Pen.Color &&
           recordedBrush_ == Brush && recordedMode_ == Pen.Mode;
  }
  void CheckedEllipse(int X1, int Y1, int X2, int Y2);
  void EmitState();
  static TRect CheckedBox(const char* shape, int X1, int Y1, int X2, int Y2);

  TMetafile& picture_;
  bool penRecorded_ = false;
  bool brushRecorded_ = false;
  TPen recordedPen_;
  TBrush recordedBrush_;
  TPenMode recordedMode_ = pmCopy;  // a new device starts in copy mode
};

}  // namespace velmora
