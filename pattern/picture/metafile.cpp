/*
 * Turns drawing calls into a list of records that can be played back later. A shape is checked
 * first, then whichever of pen, brush and mode differs from what was last recorded is written, and
 * the shape's own record comes last, so a refused shape adds nothing. The canvas appends straight
 * to the metafile's list and remembers the state it last wrote there. Circles sends its first
 * circle down this ordinary path and appends the rest in bulk, since the state cannot change
 * between them.
 */
#include "picture/metafile.h"

#include "base/error.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace velmora {

// Zero is accepted, though playback then draws nothing. A refused value leaves the old width in
// place.
void TMetafile::SetWidth(int width) {
  if (width < 0) {
    throw Error<std::invalid_argument>(ErrorKind::kPictureSize,
                                       "picture width " + std::to_string(width) + " is negative", {width});
  }
  width_ = width;
}

void TMetafile::SetHeight(int height) {
  if (height < 0) {
    throw Error<std::invalid_argument>(ErrorKind::kPictureSize,
                                       "picture height " + std::to_string(height) + " is negative", {height});
  }
  height_ = height;
}

// Drops earlier records but keeps the picture's width and height. The picture is held by
// reference, so it must outlive the canvas.
TMetafileCanvas::TMetafileCanvas(TMetafile& picture) : picture_(picture) {
  picture_.records_.clear();
}

TRect TMetafileCanvas::CheckedBox(const char* shape, int X1, int Y1, int X2, int Y2) {
  for (int v : {X1, Y1, X2, Y2}) {
    // Compared on both sides: the magnitude of the smallest int is no int.
    if (v < -kMaxCoordinate || v > kMaxCoordinate) {
      throw Error<std::out_of_range>(ErrorKind::kCoordinate,
                                     std::string(shape) + ": coordinate " + std::to_string(v) +
                                         " is beyond +-" + std::to_string(kMaxCoordinate),
                                     {v, kMaxCoordinate});
    }
  }
  // The toolkit accepts the corners in either order.
  return {std::min(X1, X2), std::min(Y1, Y2), std::max(X1, X2), std::max(Y1, Y2)};
}

// Skips EmitState, as a clip depends on neither pen, brush nor mode.
void TMetafileCanvas::SelectClipRect(const TRect& clip) {
  MetaRecord r;
  r.kind = RecordKind::ClipRect;
  r.rect = CheckedBox("clip", clip.Left, clip.Top, clip.Right, clip.Bottom);
  picture_.records_.push_back(r);
}

void TMetafileCanvas::EmitState() {
  // The flag makes the first shape record its pen even if that equals the default in recordedPen_.
  // Pen.Mode is left out of the comparison because it has a record of its own below.
  if (!penRecorded_ || !(recordedPen_.Style == Pen.Style && recordedPen_.Color == Pen.Color)) {
    MetaRecord r;
    r.kind = RecordKind::SelectPen;
    r.penStyle = Pen.Style;
    r.color = Pen.Color;
    picture_.records_.push_back(r);
    recordedPen_.Style = Pen.Style;
    recordedPen_.Color = Pen.Color;
    penRecorded_ = true;
  }
  if (!brushRecorded_ || !(recordedBrush_ == Brush)) {
    MetaRecord r;
    r.kind = RecordKind::SelectBrush;
    r.brushStyle = Brush.Style;
    r.color = Brush.Color;
    picture_.records_.push_back(r);
    recordedBrush_ = Brush;
    brushRecorded_ = true;
  }
  // Needs no flag: playback also starts in copy mode, so a picture drawn wholly in that mode holds
  // no SetRop2 record.
  if (recordedMode_ != Pen.Mode) {
    MetaRecord r;
    r.kind = RecordKind::SetRop2;
    r.mode = Pen.Mode;
    picture_.records_.push_back(r);
    recordedMode_ = Pen.Mode;
  }
}

void TMetafileCanvas::Rectangle(int X1, int Y1, int X2, int Y2) {
  const TRect box = CheckedBox("Rectangle", X1, Y1, X2, Y2);
  if (Pen.Style != psClear) throw Error<std::logic_error>(ErrorKind::kShape, "Rectangle: only a clear pen is supported");
  EmitState();
  MetaRecord r;
  r.kind = RecordKind::Rectangle;
  r.rect = box;
  picture_.records_.push_back(r);
}

// Takes what the inline Ellipse passes on: a first shape, changed state, swapped corners or bad
// input. Corners (10, 10) and (4, 4) become the box (4, 4)-(10, 10) and are accepted.
void TMetafileCanvas::CheckedEllipse(int X1, int Y1, int X2, int Y2) {
  const TRect box = CheckedBox("Ellipse", X1, Y1, X2, Y2);
  if (box.Width() != box.Height()) {
    throw Error<std::invalid_argument>(ErrorKind::kShape,
                                       "Ellipse: only circles are supported, the box is " +
                                           std::to_string(box.Width()) + " x " +
                                           std::to_string(box.Height()));
  }
  if (Pen.Style != psClear) throw Error<std::logic_error>(ErrorKind::kShape, "Ellipse: only a clear pen is supported");
  EmitState();
  MetaRecord r;
  r.kind = RecordKind::Ellipse;
  r.rect = box;
  picture_.records_.push_back(r);
}

void TMetafileCanvas::Circles(const Centre* centres, std::size_t count, int r) {
  if (count == 0) return;
  std::int64_t lo = centres[0].X;
  std::int64_t hi = lo;
  for (std::size_t i = 0; i < count; ++i) {
    // One range serves both axes, since the limit is the same for X and Y. Centres (10, 20) and
    // (30, 5) give lo 5 and hi 30; with r = 4 the extremes tested are 1 and 34.
    lo = std::min<std::int64_t>({lo, centres[i].X, centres[i].Y});
    hi = std::max<std::int64_t>({hi, centres[i].X, centres[i].Y});
  }
  // The first one records the state and checks the pen, or throws.
  Ellipse(centres[0].X - r, centres[0].Y - r, centres[0].X + r, centres[0].Y + r);
  // A negative r swaps the corners, so lo - r and hi + r no longer bound the boxes; Ellipse puts
  // such corners in order itself.
  if (r < 0 || lo - r < -kMaxCoordinate || hi + r > kMaxCoordinate) {
    // Some are refused: one by one, so the refusal comes where it would.
    for (std::size_t i = 1; i < count; ++i) {
      const Centre c = centres[i];
      Ellipse(c.X - r, c.Y - r, c.X + r, c.Y + r);
    }
    return;
  }
  std::vector<MetaRecord>& records = picture_.records_;
  const std::size_t at = records.size();
  // One fewer than count, as the first circle is already recorded. Circle i therefore lands at at
  // + i - 1.
  records.resize(at + count - 1);
  for (std::size_t i = 1; i < count; ++i) {
    MetaRecord& m = records[at + i - 1];
    m.kind = RecordKind::Ellipse;
    m.rect = {centres[i].X - r, centres[i].Y - r, centres[i].X + r, centres[i].Y + r};
  }
}

}  // namespace velmora
