/*
 * Defers the recording: Pending hands out a drawing to fill, and the first read through operator*
 * turns it into the metafile.
 */
#include "render/lazy_picture.h"

#include "arith/extended.h"

#include <utility>

namespace velmora {

const TMetafile& LazyPicture::operator*() const {
  if (pending_) {
    const ExtendedPrecisionScope extended;
    const int n = drawing_.params.Num;
    picture_.SetHeight(n);
    picture_.SetWidth(n);
    TMetafileCanvas canvas(picture_);
    // Recorded into the picture, so playback confines everything to the
    // image of the logical square.
    canvas.SelectClipRect({0, 0, n, n});
    RecordDrawing(drawing_.params, canvas, drawing_.c1, drawing_.c2, drawing_.c3, drawing_.centres);
    // Cleared last, so that a throw above leaves the flag set and the next read records again.
    pending_ = false;
  }
  return picture_;
}

LazyPicture::Drawing& LazyPicture::Pending() {
  pending_ = true;
  // Outlives the recording, unlike pending_, so Source still finds the drawing afterwards.
  fromDrawing_ = true;
  return drawing_;
}

void LazyPicture::Clear() {
  picture_ = TMetafile();
  pending_ = false;
  // drawing_ keeps its old contents; this flag makes Source return null instead.
  fromDrawing_ = false;
}

void swap(LazyPicture& a, LazyPicture& b) noexcept {
  using std::swap;
  swap(a.picture_, b.picture_);
  swap(a.pending_, b.pending_);
  swap(a.fromDrawing_, b.fromDrawing_);
  swap(a.drawing_, b.drawing_);
}

}  // namespace velmora
