#include "redraw.h"

#include "error.h"
#include "extended.h"
#include "lattice.h"
#include "playback.h"
#include "worker.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>

namespace velmora {
namespace {

// Bitmaps up to this size are played in one band per thread, straight from
// the shapes; it is cheaper than sorting the shapes into bands, and the whole
// bitmap stays in the cache between the steps anyway.
constexpr long kDirectBytes = 4L << 20;
// Larger ones in bands of about this size, each finished while it is in the
// cache.
constexpr long kBandBytes = 512L << 10;

int BandHeightFor(int W, int H, int workers) {
  const long rowBytes = static_cast<long>(std::max(W, 1)) * 4;
  if (rowBytes * H <= kDirectBytes) return std::max((H + workers - 1) / workers, 1);
  return static_cast<int>(std::max(kBandBytes / rowBytes, 4L));
}

bool HasSecondCore() {
  static const bool has = std::thread::hardware_concurrency() > 1;
  return has;
}

}  // namespace

TRect ViewSquare(int W, int H) {
  const int hw = W / 2;
  const int hh = H / 2;
  const int s = std::min(hw, hh);
  return {hw - s, hh - s, hw + s, hh + s};
}

Velmora::Velmora(WorkerStart startWorker)
    : Mfile(std::make_unique<TMetafile>()), startWorker_(startWorker) {}

void Velmora::DrawVelmora(const ScrollPositions& positions, int W, int H) {
  const RoundToNearestScope nearest;
  const DerivedParameters derived = DeriveParameters(positions, mode, ColorType);
  const ColorTriple triple = ColorTripleFor(ColorType);
  if (penMode != triple.penMode) {
    throw Error<std::invalid_argument>(ErrorKind::kPenMode,
                                       "penMode " + std::to_string(penMode) +
                                           " does not belong to ColorType " + std::to_string(ColorType),
                                       {penMode, ColorType});
  }
  if (W < 0 || H < 0) {
    throw Error<std::invalid_argument>(ErrorKind::kPaintBoxSize,
                                       "paint box size " + std::to_string(W) + " x " +
                                           std::to_string(H) + " is negative",
                                       {W, H});
  }
  // On a failure from here on, the parameters go back to these and Mfile and
  // wbm are left as a pair that belongs together, so that the copy commands
  // never hand out the picture of one redraw with the bitmap of another.
  const DrawingParameters kept = *this;
  bool pictureReplaced = false;
  bool bitmapChanged = false;
  try {
    Take(derived);
    Render(triple, W, H, pictureReplaced, bitmapChanged);
  } catch (...) {
    static_cast<DrawingParameters&>(*this) = kept;
    if (bitmapChanged) {
      // The old pixels are gone: nothing that belongs together is left.
      *Mfile = TMetafile();
      wbm = TBitmap();
    } else if (pictureReplaced) {
      // wbm still shows the previous picture, which is kept in spare_.
      std::swap(Mfile, spare_);
    }
    throw;
  }
}

void Velmora::Render(const ColorTriple& triple, int W, int H, bool& pictureReplaced,
                     bool& bitmapChanged) {
  // With two threads the second is woken now, so that it is awake by the time
  // the picture is recorded: waking it takes about as long as compiling a
  // share of the shapes.
  bool parallel = HasSecondCore() && H >= 2;
  if (parallel && !worker_) {
    try {
      worker_ = startWorker_();
    } catch (const std::system_error&) {
      // No thread to be had, such as under a limit on processes or on
      // address space: this redraw draws on one thread and the next one
      // tries again. The picture is the same either way.
      parallel = false;
    }
  }
  const int workers = parallel ? 2 : 1;
  Playback& playback = playback_;
  const bool whiten = ColorType == kColorMerge;
  const TColor doubleHole = triple.c1 | triple.c2;
  std::atomic<int> next{0};
  // The bitmap comes out white at its new size, the picture is played into
  // the view square, and in colour merge the double holes ($FF0000, which
  // only c1 | c2 makes) turn white. The three steps run band by band so each
  // band is finished while it is in the cache; every pixel still sees them in
  // that order, so the result is the same as three whole-bitmap passes.
  auto finishBands = [&] {
    for (int b = next++; b < playback.BandCount(); b = next++) {
      playback.PlayBand(wbm, b, clWhite);
    }
  };
  // Each thread compiles its run of records; once both are done they share
  // out the bands. A thread whose compiling fails still tells the other, and
  // then neither plays.
  constexpr int kGo = 1, kDone = 1, kFailed = 2;
  Signal prepared, mainCompiled, workerCompiled;
  auto share = [&](int run, Signal& mine, const Signal& theirs) {
    std::exception_ptr failure;
    try {
      playback.CompileRun(run);
    } catch (...) {
      failure = std::current_exception();
    }
    mine.Set(failure ? kFailed : kDone);
    const bool theyCompiled = theirs.Wait() == kDone;
    if (failure) std::rethrow_exception(failure);
    if (theyCompiled) finishBands();
  };
  if (parallel) {
    worker_->Start([&] {
      if (prepared.Wait() == kGo) share(1, workerCompiled, mainCompiled);
    });
  }

  try {
    // A new picture replaces Mfile; it is recorded into the storage of the
    // one before, which nobody holds any more.
    std::unique_ptr<TMetafile> previous = std::move(Mfile);
    Mfile = spare_ ? std::move(spare_) : std::make_unique<TMetafile>();
    spare_ = std::move(previous);
    pictureReplaced = true;
    Mfile->SetHeight(Num);
    Mfile->SetWidth(Num);
    {
      TMetafileCanvas canvas(*Mfile);
      // Recorded into the picture, so playback confines everything to the
      // image of the logical square.
      canvas.SelectClipRect({0, 0, Num, Num});
      DrawvelmoraMeta(*this, canvas, Num, triple.c1, triple.c2, triple.c3);
    }
    wbm.SetSizeUninitialised(W, H);
    bitmapChanged = true;
    playback.Prepare(*Mfile, ViewSquare(W, H), W, H, BandHeightFor(W, H, workers), workers,
                     whiten ? std::optional(std::pair(doubleHole, clWhite)) : std::nullopt);
  } catch (...) {
    if (parallel) {
      prepared.Set(kFailed);
      worker_->Wait();
    }
    throw;
  }

  if (!parallel) {
    playback.CompileRun(0);
    finishBands();
    return;
  }
  prepared.Set(kGo);
  try {
    share(0, mainCompiled, workerCompiled);
  } catch (...) {
    try {
      worker_->Wait();
    } catch (...) {
      // the first failure is the one reported
    }
    throw;
  }
  worker_->Wait();
}

}  // namespace velmora
