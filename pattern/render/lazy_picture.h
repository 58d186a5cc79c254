// The vector picture of a redraw, recorded from the centres of its discs the
// first time someone asks for it. The bitmap is painted from the centres
// alone, and most redraws, those of a dragged scroll bar, are never copied:
// recording each of them would write some 36 bytes per disc for nothing.
//
// Use:
//   LazyPicture picture;
//   LazyPicture::Drawing& d = picture.Pending();  // the next picture's drawing
//   WalkLattice(params, params.Num, d.centres);
//   d.params = params; d.c1 = ...;
//   picture->Records()                           // recorded here, once
#pragma once

#include "base/color.h"
#include "model/parameters.h"
#include "picture/drawing.h"
#include "picture/metafile.h"

namespace velmora {

class LazyPicture {
 public:
  // What the recording needs of a redraw.
  struct Drawing {
    DrawingParameters params;  // its Num, rr, rr2 and method are recorded
    TColor c1 = 0;
    TColor c2 = 0;
    TColor c3 = 0;
    LatticeCentres centres;
  };

  // The picture, recorded first while it is pending. When the recording
  // fails (memory), throws and stays pending.
  const TMetafile& operator*() const;
  const TMetafile* operator->() const { return &**this; }
  const TMetafile* get() const { return &**this; }

  // The drawing of the next picture, to fill in; from now on the picture is
  // that drawing's, pending until asked for. The buffers of the last one are
  // reused.
  Drawing& Pending();
  // An empty picture.
  void Clear();
  // Recorded already, or empty.
  bool Recorded() const { return !pending_; }
  // The drawing the picture is (or will be) recorded from; null for an
  // empty picture.
  const Drawing* Source() const { return fromDrawing_ ? &drawing_ : nullptr; }

  friend void swap(LazyPicture& a, LazyPicture& b) noexcept;

 private:
  mutable TMetafile picture_;
  mutable bool pending_ = false;
  bool fromDrawing_ = false;
  Drawing drawing_;
};

}  // namespace velmora
