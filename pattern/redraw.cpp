#include "redraw.h"

#include "extended.h"
#include "lattice.h"
#include "playback.h"

#include <algorithm>
#include <atomic>
#include <barrier>
#include <stdexcept>
#include <string>
#include <thread>

namespace velmora {
namespace {

// Rows per band: about 128 KiB of pixels, so a band stays in the cache while
// it is whitened, played and recoloured.
int BandHeightFor(int W) {
  const int rows = static_cast<int>((128 * 1024) / (static_cast<long>(std::max(W, 1)) * 4));
  return std::max(rows, 4);
}

}  // namespace

TRect ViewSquare(int W, int H) {
  const int hw = W / 2;
  const int hh = H / 2;
  const int s = std::min(hw, hh);
  return {hw - s, hh - s, hw + s, hh + s};
}

Velmora::Velmora() : Mfile(std::make_unique<TMetafile>()) {}

void Velmora::DrawVelmora(const ScrollPositions& positions, int W, int H) {
  const RoundToNearestScope nearest;
  const DerivedParameters derived = DeriveParameters(positions, mode, ColorType);
  const ColorTriple triple = ColorTripleFor(ColorType);
  if (penMode != triple.penMode) {
    throw std::invalid_argument("penMode " + std::to_string(penMode) +
                                " does not belong to ColorType " + std::to_string(ColorType));
  }
  if (W < 0 || H < 0) {
    throw std::invalid_argument("paint box size " + std::to_string(W) + " x " +
                                std::to_string(H) + " is negative");
  }
  Take(derived);

  // A new picture replaces Mfile; it is recorded into the storage of the one
  // before, which nobody holds any more.
  std::unique_ptr<TMetafile> previous = std::move(Mfile);
  Mfile = spare_ ? std::move(spare_) : std::make_unique<TMetafile>();
  spare_ = std::move(previous);
  Mfile->SetHeight(Num);
  Mfile->SetWidth(Num);
  {
    TMetafileCanvas canvas(*Mfile);
    // Recorded into the picture, so playback confines everything to the
    // image of the logical square.
    canvas.SelectClipRect({0, 0, Num, Num});
    DrawvelmoraMeta(*this, canvas, Num, triple.c1, triple.c2, triple.c3);
  }

  // The bitmap comes out white at its new size, the picture is played into
  // the view square, and in colour merge the double holes ($FF0000, which
  // only c1 | c2 makes) turn white. The three steps run band by band so each
  // band is finished while it is in the cache; every pixel still sees them in
  // that order, so the result is the same as three whole-bitmap passes.
  wbm.SetSizeUninitialised(W, H);
  const TRect view = ViewSquare(W, H);
  const bool parallel = std::thread::hardware_concurrency() > 1 &&
                        static_cast<long>(W) * H >= kParallelPixels;
  const int workers = parallel ? 2 : 1;
  // With two workers the bitmap has at least two bands, so both have rows to
  // finish.
  const int bandHeight = std::min(BandHeightFor(W), std::max((H + workers - 1) / workers, 1));
  Playback& playback = playback_;
  playback.Prepare(*Mfile, view, W, H, bandHeight, workers);
  const bool whiten = ColorType == kColorMerge;
  const TColor doubleHole = triple.c1 | triple.c2;
  std::atomic<int> next{0};
  auto finishBands = [&] {
    for (int b = next++; b < playback.BandCount(); b = next++) {
      playback.PlayBand(wbm, b, clWhite);
      if (whiten) wbm.ReplaceColorRows(playback.BandTop(b), playback.BandBottom(b), doubleHole, clWhite);
    }
  };
  if (workers == 1) {
    playback.CompileRun(0);
    finishBands();
    return;
  }
  // Each worker compiles its run of records; once both are done they share
  // out the bands.
  std::barrier compiled(2);
  std::thread helper([&] {
    playback.CompileRun(1);
    compiled.arrive_and_wait();
    finishBands();
  });
  playback.CompileRun(0);
  compiled.arrive_and_wait();
  finishBands();
  helper.join();
}

}  // namespace velmora
