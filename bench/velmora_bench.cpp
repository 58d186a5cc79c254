// Redraw speed against what other developers would write instead (the
// peers of peers.h, each on one thread like the redraw held to one thread),
// and against the floor of simply filling a bitmap of the same size. Prints
// the ratios of the times measured in this one run at the end.
//
// Every timed iteration of the redraw and of each peer goes from the scroll
// positions to the finished pixels: deriving pitch, radii and angle, the
// disc centres of both sheets from the lattice walk (or, per pixel, the
// inverse of each sheet's transform), the drawing, and in colour merge the
// double holes turned white. Only the bitmap or QImage and the objects that
// hold buffers are made once, outside the loop, for the redraw and the peers
// alike; each draws or fills once before its loop, so that the first touch
// of a new bitmap, which at 4096 x 4096 costs more than a whole fill, is
// timed for none of them however few iterations a slow one runs.
#include "arith/extended.h"
#include "model/lattice_walk.h"
#include "peers.h"
#include "picture/metafile.h"
#include "render/redraw.h"
#include "support/playback.h"

#include <benchmark/benchmark.h>

#include <QImage>

#include <cstdio>
#include <map>
#include <string>

namespace {

using namespace velmora;

constexpr ScrollPositions kDensest{10, 0, 80};
constexpr ScrollPositions kDefault{10, 0, 40};

// The window's start method: hexagonal, colour merge. Cold: nothing of the
// redraw before is reused (ForgetKept), as after a change of density; the
// width alternates between W and W + 1 as well, which keeps the view square
// (W is even) but changes the bitmap.
void RunRedraw(benchmark::State& state, ScrollPositions positions, int threads) {
  Velmora v;
  if (threads > 0) v.LimitThreads(threads);
  const int W = static_cast<int>(state.range(0));
  const int H = static_cast<int>(state.range(1));
  v.DrawVelmora(Settings{positions}, W + 1, H);  // untimed warm-up
  int width = W;
  for (auto _ : state) {
    v.ForgetKept();
    v.DrawVelmora(Settings{positions}, width, H);
    benchmark::DoNotOptimize(v.wbm.Bits());
    width = width == W ? W + 1 : W;
  }
  state.SetItemsProcessed(state.iterations() * static_cast<long>(W) * H);
}

// A drag step: the rotation moves by one position each time, between 10
// and 11, as the window's scroll bar does under the mouse; what the redraw
// keeps between redraws (the fixed sheet) is reused.
constexpr ScrollPositions kDensestTurned{11, 0, 80};

void RunRedrawDrag(benchmark::State& state, int threads) {
  Velmora v;
  if (threads > 0) v.LimitThreads(threads);
  const int W = static_cast<int>(state.range(0));
  const int H = static_cast<int>(state.range(1));
  v.DrawVelmora(Settings{kDensestTurned}, W, H);  // untimed warm-up
  bool turned = false;
  for (auto _ : state) {
    v.DrawVelmora(Settings{turned ? kDensestTurned : kDensest}, W, H);
    benchmark::DoNotOptimize(v.wbm.Bits());
    turned = !turned;
  }
  state.SetItemsProcessed(state.iterations() * static_cast<long>(W) * H);
}

// On as many threads as the redraw takes by itself (two on two cores), and
// held to one.
void BM_Redraw(benchmark::State& state) { RunRedraw(state, kDensest, 0); }
void BM_RedrawDefault(benchmark::State& state) { RunRedraw(state, kDefault, 0); }
void BM_Redraw1T(benchmark::State& state) { RunRedraw(state, kDensest, 1); }
void BM_RedrawDefault1T(benchmark::State& state) { RunRedraw(state, kDefault, 1); }
void BM_RedrawDrag(benchmark::State& state) { RunRedrawDrag(state, 0); }
void BM_RedrawDrag1T(benchmark::State& state) { RunRedrawDrag(state, 1); }

using Peer = void (*)(const peers::Setting&, QImage&);

void RunPeer(benchmark::State& state, ScrollPositions positions, Peer draw) {
  const int W = static_cast<int>(state.range(0));
  const int H = static_cast<int>(state.range(1));
  QImage image(W, H, QImage::Format_RGB32);
  const peers::Setting setting{positions};  // the start rows: hexagonal, colour merge
  draw(setting, image);  // untimed warm-up
  for (auto _ : state) {
    draw(setting, image);
    benchmark::DoNotOptimize(image.constBits());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<long>(W) * H);
}

// QPainter through a floating-point scale, every disc a QRectF.
void BM_PeerTransformed(benchmark::State& state) { RunPeer(state, kDensest, peers::DrawTransformed); }
void BM_PeerTransformedDefault(benchmark::State& state) {
  RunPeer(state, kDefault, peers::DrawTransformed);
}
// QPainter without a transform, every disc a QRect of whole pixels.
void BM_PeerIntegerRects(benchmark::State& state) { RunPeer(state, kDensest, peers::DrawIntegerRects); }
void BM_PeerIntegerRectsDefault(benchmark::State& state) {
  RunPeer(state, kDefault, peers::DrawIntegerRects);
}
// Every pixel asks both sheets' inverse transforms, as a shader would.
void BM_PeerPerPixel(benchmark::State& state) { RunPeer(state, kDensest, peers::DrawPerPixel); }
void BM_PeerPerPixelDefault(benchmark::State& state) { RunPeer(state, kDefault, peers::DrawPerPixel); }

// The same drag step per pixel, keeping its fixed sheet between steps as the
// redraw does.
void BM_PeerPerPixelDrag(benchmark::State& state) {
  const int W = static_cast<int>(state.range(0));
  const int H = static_cast<int>(state.range(1));
  QImage image(W, H, QImage::Format_RGB32);
  peers::PerPixelKeeper keeper;
  keeper.Draw(Settings{kDensestTurned}, image);  // untimed warm-up
  bool turned = false;
  for (auto _ : state) {
    keeper.Draw(Settings{turned ? kDensestTurned : kDensest}, image);
    benchmark::DoNotOptimize(image.constBits());
    turned = !turned;
  }
  state.SetItemsProcessed(state.iterations() * static_cast<long>(W) * H);
}

// The lattice of both sheets at the densest setting, in the x87 extended
// reals and in the portable ones that MPFR rounds, these also with both
// sheets in doubles where those decide the rounding, as the portable build
// draws them.
template <class Real, bool fast = false>
void RunLattice(benchmark::State& state) {
  const ExtendedPrecisionScope extended;
  const Derived<Real> d = DeriveIn<Real>(Settings{kDensest});
  long sum = 0;
  for (auto _ : state) {
    const LatticeField<Real> field = MakeLatticeField<Real>(*kStartKind, d.dd, 4000);
    if constexpr (fast) {
      ForEachFixedCentreFast(field, [&](int X, int Y) { sum += X + Y; });
    } else {
      ForEachFixedCentre(field, [&](int X, int Y) { sum += X + Y; });
    }
    const auto visit = [&](int X, int Y) { sum += X ^ Y; };
    if constexpr (fast) {
      ForEachMovingCentreFast(field, TurnOf(d.theta), d.red, visit);
    } else {
      ForEachMovingCentre(field, TurnOf(d.theta), d.red, visit);
    }
    benchmark::DoNotOptimize(sum);
  }
}

#if VELMORA_HAS_X87
void BM_LatticeX87(benchmark::State& state) { RunLattice<X87Extended>(state); }
BENCHMARK(BM_LatticeX87)->Unit(benchmark::kMicrosecond);
#endif
void BM_LatticeSoft(benchmark::State& state) { RunLattice<SoftExtended>(state); }
BENCHMARK(BM_LatticeSoft)->Unit(benchmark::kMicrosecond);
void BM_LatticeSoftFast(benchmark::State& state) { RunLattice<SoftExtended, true>(state); }
BENCHMARK(BM_LatticeSoftFast)->Unit(benchmark::kMicrosecond);

// Playing the densest picture on one thread with the double holes turned
// white by the merges as they write them, or in a pass of their own.
void RunWhitening(benchmark::State& state, bool fused) {
  const int W = static_cast<int>(state.range(0));
  const int H = static_cast<int>(state.range(1));
  Velmora v;
  v.DrawVelmora(Settings{kDensest}, 1, 1);  // only for Mfile
  TBitmap bitmap;
  bitmap.SetSize(W, H);
  Playback playback;
  playback.SetFilling(fused ? Playback::Filling::Fused : Playback::Filling::Fast);
  for (auto _ : state) {
    playback.Prepare(*v.Mfile, ViewSquare(W, H), W, H, H, 1, std::pair(TColor{clBlue}, clWhite));
    playback.CompileRun(0);
    playback.PlayBand(bitmap, 0, clWhite);
    benchmark::DoNotOptimize(bitmap.Bits());
  }
}

void BM_WhiteningFused(benchmark::State& state) { RunWhitening(state, true); }
void BM_WhiteningPass(benchmark::State& state) { RunWhitening(state, false); }

void BM_Fill(benchmark::State& state) {
  QImage image(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)),
               QImage::Format_RGB32);
  image.fill(0xffffffffu);  // untimed warm-up
  for (auto _ : state) {
    image.fill(0xffffffffu);
    benchmark::DoNotOptimize(image.constBits());
  }
}

void Sizes(benchmark::internal::Benchmark* b) {
  b->Args({698, 621});
  for (int side : {256, 512, 1024, 2048, 2160, 4096}) b->Args({side, side});
  b->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_Redraw)->Apply(Sizes);
BENCHMARK(BM_RedrawDefault)->Apply(Sizes);
BENCHMARK(BM_Redraw1T)->Apply(Sizes);
BENCHMARK(BM_RedrawDefault1T)->Apply(Sizes);
BENCHMARK(BM_RedrawDrag)->Apply(Sizes);
BENCHMARK(BM_RedrawDrag1T)->Apply(Sizes);
BENCHMARK(BM_PeerPerPixelDrag)->Apply(Sizes);
BENCHMARK(BM_PeerTransformed)->Apply(Sizes);
BENCHMARK(BM_PeerTransformedDefault)->Apply(Sizes);
BENCHMARK(BM_PeerIntegerRects)->Apply(Sizes);
BENCHMARK(BM_PeerIntegerRectsDefault)->Apply(Sizes);
BENCHMARK(BM_PeerPerPixel)->Apply(Sizes);
BENCHMARK(BM_PeerPerPixelDefault)->Apply(Sizes);
BENCHMARK(BM_Fill)->Apply(Sizes);
BENCHMARK(BM_WhiteningFused)->Args({698, 621})->Args({2160, 2160})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WhiteningPass)->Args({698, 621})->Args({2160, 2160})->Unit(benchmark::kMillisecond);

// Keeps each result's time per iteration so the ratios can be printed.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    // One figure per benchmark: the single run, or the median of repetitions.
    for (const Run& r : runs) {
      if (r.error_occurred) continue;
      if (r.run_type == Run::RT_Iteration && r.repetitions <= 1) {
        seconds_[r.benchmark_name()] = r.GetAdjustedRealTime();
      } else if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median") {
        seconds_[r.run_name.str()] = r.GetAdjustedRealTime();
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }

  void PrintRatios() const {
    std::printf("\nRatios from this run (time of the first over time of the second):\n");
    for (const char* size : {"698/621", "256/256", "512/512", "1024/1024", "2048/2048",
                             "2160/2160", "4096/4096"}) {
      const std::string s = size;
      for (const char* peer : {"Transformed", "IntegerRects", "PerPixel"}) {
        const std::string name = std::string("BM_Peer") + peer;
        Ratio(name + "/" + s, "BM_Redraw1T/" + s, (std::string(peer) + " / redraw 1T, densest").c_str());
        Ratio(name + "Default/" + s, "BM_RedrawDefault1T/" + s,
              (std::string(peer) + " / redraw 1T, default").c_str());
      }
      Ratio("BM_PeerPerPixelDrag/" + s, "BM_RedrawDrag1T/" + s, "PerPixel / redraw 1T, drag step");
      Ratio("BM_Redraw1T/" + s, "BM_RedrawDrag1T/" + s, "cold / drag step redraw 1T");
      Ratio("BM_Redraw1T/" + s, "BM_Redraw/" + s, "redraw 1T / 2T, densest");
      Ratio("BM_Redraw/" + s, "BM_Fill/" + s, "redraw 2T / fill, densest");
      Ratio("BM_WhiteningPass/" + s, "BM_WhiteningFused/" + s, "pass / fused whitening");
    }
    Ratio("BM_LatticeSoft", "BM_LatticeX87", "software / x87 lattice");
    Ratio("BM_LatticeSoftFast", "BM_LatticeX87", "portable / x87 lattice");
  }

 private:
  void Ratio(const std::string& a, const std::string& b, const char* what) const {
    const auto ia = seconds_.find(a);
    const auto ib = seconds_.find(b);
    if (ia == seconds_.end() || ib == seconds_.end() || ib->second <= 0) return;
    const std::size_t slash = a.find('/');
    std::printf("  %-12s %-36s %8.2f\n", slash == std::string::npos ? "" : a.substr(slash + 1).c_str(), what,
                ia->second / ib->second);
  }

  std::map<std::string, double> seconds_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatios();
  benchmark::Shutdown();
  return 0;
}
