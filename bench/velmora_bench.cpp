// Redraw speed against what a Qt developer would write instead, and against
// the floor of simply filling a bitmap of the same size. Prints the ratios of
// the times measured in this one run at the end.
#include "extended.h"
#include "lattice.h"
#include "metafile.h"
#include "playback.h"
#include "redraw.h"

#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>

#include <cstdio>
#include <map>
#include <string>

namespace {

using namespace velmora;

constexpr ScrollPositions kDensest{10, 0, 80};
constexpr ScrollPositions kDefault{10, 0, 40};

void RunRedraw(benchmark::State& state, ScrollPositions positions) {
  Velmora v;  // hexagonal, colour merge
  const int W = static_cast<int>(state.range(0));
  const int H = static_cast<int>(state.range(1));
  for (auto _ : state) {
    v.DrawVelmora(positions, W, H);
    benchmark::DoNotOptimize(v.wbm.Bits());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<long>(W) * H);
}

void BM_Redraw(benchmark::State& state) { RunRedraw(state, kDensest); }
void BM_RedrawDefault(benchmark::State& state) { RunRedraw(state, kDefault); }

// The same picture drawn with QPainter: the lattice recorded as our redraw
// does, then every disc drawn with QPainter onto an RGB32 image under the
// matching composition mode, and the double holes turned white at the end.
void RunPeer(benchmark::State& state, ScrollPositions positions) {
  const int W = static_cast<int>(state.range(0));
  const int H = static_cast<int>(state.range(1));
  QImage image(W, H, QImage::Format_RGB32);
  const TRect view = ViewSquare(W, H);
  const QColor merge1 = QColor::fromRgb(ToPixel(0xF70000));
  const QColor merge2 = QColor::fromRgb(ToPixel(0xF80000));
  const QColor sheet = QColor::fromRgb(ToPixel(0x790000));
  const QRgb doubleHole = ToPixel(clBlue);
  for (auto _ : state) {
    Velmora v;
    const DerivedParameters d = DeriveParameters(positions, v.mode, v.ColorType);
    v.Take(d);
    TMetafile picture;
    picture.SetWidth(v.Num);
    picture.SetHeight(v.Num);
    {
      TMetafileCanvas canvas(picture);
      DrawvelmoraMeta(v, canvas, v.Num, 0xF70000, 0xF80000, 0x790000);
    }
    image.fill(Qt::white);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(Qt::NoPen);
    p.setClipRect(QRect(view.Left, view.Top, view.Width(), view.Height()));
    p.translate(view.Left, view.Top);
    p.scale(view.Width() / 4000.0, view.Height() / 4000.0);
    bool moving = false;
    for (const MetaRecord& r : picture.Records()) {
      if (r.kind == RecordKind::SetRop2) {
        moving = true;
        p.setCompositionMode(QPainter::RasterOp_SourceOrDestination);
      } else if (r.kind == RecordKind::Rectangle) {
        p.fillRect(QRectF(r.rect.Left, r.rect.Top, r.rect.Width(), r.rect.Height()), sheet);
      } else if (r.kind == RecordKind::Ellipse) {
        p.setBrush(moving ? merge2 : merge1);
        p.drawEllipse(QRectF(r.rect.Left, r.rect.Top, r.rect.Width(), r.rect.Height()));
      }
    }
    p.end();
    for (int y = 0; y < H; ++y) {
      auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
      for (int x = 0; x < W; ++x)
        if (line[x] == doubleHole) line[x] = 0xffffffffu;
    }
    benchmark::DoNotOptimize(image.constBits());
  }
}

void BM_QPainterPeer(benchmark::State& state) { RunPeer(state, kDensest); }
void BM_QPainterPeerDefault(benchmark::State& state) { RunPeer(state, kDefault); }

// The lattice of both sheets at the densest setting, in the x87 extended
// reals and in the portable ones that MPFR rounds, these also with both
// sheets in doubles where those decide the rounding, as the portable build
// draws them.
template <class Real, bool fast = false>
void RunLattice(benchmark::State& state) {
  const ExtendedPrecisionScope extended;
  const Derived<Real> d = DeriveIn<Real>(kDensest, kModeHexagonal, kColorMerge);
  long sum = 0;
  for (auto _ : state) {
    const LatticeField<Real> field = MakeLatticeField<Real>(kModeHexagonal, d.dd, 4000);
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
void BM_LatticeMpfr(benchmark::State& state) { RunLattice<MpfrExtended>(state); }
BENCHMARK(BM_LatticeMpfr)->Unit(benchmark::kMicrosecond);
void BM_LatticeMpfrFast(benchmark::State& state) { RunLattice<MpfrExtended, true>(state); }
BENCHMARK(BM_LatticeMpfrFast)->Unit(benchmark::kMicrosecond);

// Playing the densest picture on one thread with the double holes turned
// white by the merges as they write them, or in a pass of their own.
void RunWhitening(benchmark::State& state, bool fused) {
  const int W = static_cast<int>(state.range(0));
  const int H = static_cast<int>(state.range(1));
  Velmora v;
  v.DrawVelmora(kDensest, 1, 1);  // only for Mfile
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
BENCHMARK(BM_QPainterPeer)->Apply(Sizes);
BENCHMARK(BM_QPainterPeerDefault)->Apply(Sizes);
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
      Ratio("BM_QPainterPeer/" + s, "BM_Redraw/" + s, "peer / redraw, densest");
      Ratio("BM_QPainterPeerDefault/" + s, "BM_RedrawDefault/" + s, "peer / redraw, default");
      Ratio("BM_Redraw/" + s, "BM_Fill/" + s, "redraw / fill, densest");
      Ratio("BM_WhiteningPass/" + s, "BM_WhiteningFused/" + s, "pass / fused whitening");
    }
    Ratio("BM_LatticeMpfr", "BM_LatticeX87", "MPFR / x87 lattice");
    Ratio("BM_LatticeMpfrFast", "BM_LatticeX87", "portable / x87 lattice");
  }

 private:
  void Ratio(const std::string& a, const std::string& b, const char* what) const {
    const auto ia = seconds_.find(a);
    const auto ib = seconds_.find(b);
    if (ia == seconds_.end() || ib == seconds_.end() || ib->second <= 0) return;
    const std::size_t slash = a.find('/');
    std::printf("  %-28s %-22s %8.2f\n", slash == std::string::npos ? "" : a.substr(slash + 1).c_str(), what,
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
