// The redraw: from the control positions to the vector picture Mfile and the
// view bitmap wbm.
//
// Use:
//   Velmora v;
//   const DrawingParameters p = v.DrawVelmora(settings, W, H);  // W x H: the paint box
//   p.dd, p.rr, p.rr2, ...              // what the setting came to
//   v.Mfile->Records(), v.wbm           // what the window shows and copies;
//                                       // Mfile is recorded when first read
#pragma once

#include "model/lattice_walker.h"
#include "model/parameters.h"
#include "picture/canvas.h"
#include "picture/drawing.h"
#include "picture/metafile.h"
#include "raster/bitmap.h"
#include "render/lazy_picture.h"
#include "render/sheet_painter.h"
#include "threads/sharing.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

namespace velmora {

// The largest centred square of a W x H paint box: hw = W div 2,
// hh = H div 2, s = min(hw, hh); (hw - s, hh - s)-(hw + s, hh + s).
TRect ViewSquare(int W, int H);

class Velmora {
 public:
  // How the helper thread of the painting is started. A test passes one that
  // fails, as a thread start does under a limit on processes or memory.
  using WorkerStart = BandSharing::WorkerStart;
  static std::unique_ptr<Worker> NewWorker() { return BandSharing::NewWorker(); }

  explicit Velmora(WorkerStart startWorker = NewWorker);

  // Replaced at every redraw, recorded when first read; reading it can
  // throw what recording throws, memory.
  LazyPicture Mfile;
  TBitmap wbm;  // reused, resized at every redraw

  // Checks its input first (CheckSettings; W and H not negative); on a
  // failure throws std::invalid_argument and leaves everything as it was.
  // When the helper thread cannot be started, draws on the calling thread
  // alone. Any other failure keeps the drawing parameters of the last good
  // redraw and leaves Mfile and wbm of one and the same redraw: the last good
  // pair while wbm was not yet touched, otherwise an empty picture and an
  // empty bitmap. Gives the drawing parameters of this redraw.
  DrawingParameters DrawVelmora(const Settings& settings, int W, int H);

  // One strip of DrawVelmoraInStrips: `height` rows of `width` pixels,
  // `stride` pixels apart from `first`, valid for the length of the call.
  struct Strip {
    const Pixel* first;
    std::ptrdiff_t stride;
    int width;
    int height;
    const Pixel* Row(int y) const { return first + y * stride; }
  };
  // Takes each strip: the view's rows [top, top + strip.height).
  using StripSink = std::function<void(const Strip& strip, int top)>;
  // The most pixels a strip is painted across at once: a bitmap's side.
  static constexpr int kStripTileColumns = TBitmap::kMaxSide;

  // As DrawVelmora, with the same checks and the same picture, but the view
  // is drawn `stripRows` rows at a time (the last strip may be shorter), top
  // to bottom, each strip handed to `strip` before the next is drawn into
  // the same memory: pixel for pixel the rows DrawVelmora draws into wbm,
  // in memory for W x stripRows pixels whatever H. wbm is left empty. A
  // strip wider than `tileColumns` is painted in tiles of at most that
  // many columns, so W may be up to twice a bitmap's side (kMaxStripSide),
  // and H as much. What `strip` throws ends the redraw as any failure does.
  static constexpr int kMaxStripSide = 2 * TBitmap::kMaxSide;
  DrawingParameters DrawVelmoraInStrips(const Settings& settings, int W, int H, int stripRows,
                                        const StripSink& strip, int tileColumns = kStripTileColumns);

  // Mfile played onto a side x side bitmap, the picture's square filling it:
  // the pixels Play(*Mfile, bitmap, {0, 0, side, side}) gives a white
  // bitmap, painted from the picture's discs by the band painter in a
  // fraction of the time, without recording the picture. Keeps what the
  // next redraw reuses. Throws what TBitmap::SetSizeUninitialised throws.
  void PlayPicture(TBitmap& bitmap, int side);

  // The drawing parameters of the last good redraw (theta, red, dd, rr and
  // rr2 as it derived them, and its rows); before the first, the start rows.
  const DrawingParameters& Parameters() const { return params_; }

  // The next redraw reuses nothing of this one (the lattice's centres, the
  // fixed sheet's pixels), as after a change of the density: for timing a
  // redraw from nothing. The picture is the same either way.
  void ForgetKept() {
    walker_.Forget();
    painter_.Forget();
  }

  // Draws on at most this many threads from now on (1 or more; by default
  // two where the machine has a second core). The picture is the same.
  void LimitThreads(int threads) { sharing_.LimitThreads(threads); }

 private:
  // How DrawVelmoraInStrips draws; no sink for the whole bitmap.
  struct StripPlan {
    int rows = 0;
    int tileColumns = 0;
    const StripSink* sink = nullptr;
  };
  // Records the picture, sizes wbm and paints the same discs into it, or
  // paints them strip by strip for the sink; tells how far it came in case
  // it fails.
  void Render(DrawingParameters& p, int W, int H, const StripPlan& strips, bool& pictureReplaced,
              bool& bitmapChanged);
  DrawingParameters Draw(const Settings& settings, int W, int H, const StripPlan& strips);

  DrawingParameters params_;

  // Kept between redraws with their buffers and helper thread.
  LatticeWalker walker_;
  SheetPainter painter_;
  BandSharing sharing_;
  // The picture before the current one: the next redraw makes its own in
  // it, so its storage is reused instead of grown afresh every time.
  LazyPicture spare_;
  TBitmap strip_;  // the rows of one strip, or of one tile of it, kept between redraws
  std::vector<Pixel> wideStrip_;  // a strip painted in tiles
  SheetPainter picturePainter_;  // PlayPicture's, apart from the view's kept sheet
};

}  // namespace velmora
