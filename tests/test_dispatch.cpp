// The vector paths of every level against each other and against the
// reference: seeded random pictures and shapes, painted at every level this
// processor runs, folded into one hash per level.
#include "arith/extended.h"
#include "model/lattice_walk.h"
#include "model/parameters.h"
#include "picture/drawing.h"
#include "raster/play.h"
#include "raster/simd/dispatch.h"
#include "render/redraw.h"
#include "render/sheet_painter.h"
#include "support/drawing.h"
#include "support/fill_fast.h"
#include "support/shapes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace velmora {
namespace {

// FNV-1a over the colours of the bitmap's width, row by row, folded into h.
void Fold(std::uint64_t& h, const TBitmap& bm) {
  for (int y = 0; y < bm.Height(); ++y) {
    const Pixel* row = bm.ScanLine(y);
    // Colours, not pixels, so that platforms whose pixels order the
    // channels otherwise (WebAssembly) fold the same picture alike.
    for (int x = 0; x < bm.Width(); ++x) {
      h = (h ^ ToTColor(row[x])) * 0x100000001b3ull;
    }
  }
  h = (h ^ static_cast<std::uint64_t>(bm.Width()) << 32 ^ static_cast<std::uint64_t>(bm.Height())) *
      0x100000001b3ull;
}

constexpr std::uint64_t kFnvStart = 0xcbf29ce484222325ull;

TEST(Dispatch, ChoosesTheLevelAskedForOrRefusesIt) {
  struct Case {
    const char* requested;
    CpuLevel highest;
    bool granted;
    CpuLevel level;
  } cases[] = {
      {"baseline", CpuLevel::kBaseline, true, CpuLevel::kBaseline},
      {"baseline", CpuLevel::kAvx512, true, CpuLevel::kBaseline},
      {"avx2", CpuLevel::kAvx2, true, CpuLevel::kAvx2},
      {"avx2", CpuLevel::kAvx512, true, CpuLevel::kAvx2},
      {"avx512", CpuLevel::kAvx512, true, CpuLevel::kAvx512},
      {"avx2", CpuLevel::kBaseline, false, {}},
      {"avx512", CpuLevel::kAvx2, false, {}},
      {"AVX2", CpuLevel::kAvx512, false, {}},
      {"sse2", CpuLevel::kAvx512, false, {}},
      {"avx2 ", CpuLevel::kAvx512, false, {}},
      // WebAssembly's way up has only simd128 above the baseline.
      {"simd128", CpuLevel::kSimd128, true, CpuLevel::kSimd128},
      {"baseline", CpuLevel::kSimd128, true, CpuLevel::kBaseline},
      {"avx2", CpuLevel::kSimd128, false, {}},
      {"simd128", CpuLevel::kAvx512, false, {}},
      {"simd128", CpuLevel::kBaseline, false, {}},
  };
  for (const Case& c : cases) {
    const LevelChoice choice = ChooseLevel(c.requested, c.highest);
    SCOPED_TRACE(std::string("'") + c.requested + "' up to " + LevelName(c.highest));
    ASSERT_EQ(choice.level.has_value(), c.granted);
    if (c.granted) {
      EXPECT_EQ(*choice.level, c.level);
    } else {
      EXPECT_FALSE(choice.refusal.empty());
    }
  }
}

TEST(Dispatch, TheLevelsRunAreTheOnesAskedFor) {
  const std::vector<CpuLevel> levels = AvailableLevels();
  ASSERT_FALSE(levels.empty());
  EXPECT_EQ(levels.front(), CpuLevel::kBaseline);
  for (const CpuLevel l : levels) EXPECT_EQ(PathsFor(l).level, l);
  // Under VELMORA_CPU, as the test command runs the suite at every level,
  // the table is that level's; otherwise the highest there is.
  const char* forced = std::getenv("VELMORA_CPU");
  const CpuLevel expected = forced && *forced ? *ChooseLevel(forced, levels.back()).level : levels.back();
  EXPECT_EQ(Paths().level, expected);
}

// The refusal names only the levels this build has: simd128 is no level
// of a desktop build, and the desktop's levels none of the web edition's.
TEST(Dispatch, RefusalNamesThisBuildsLevels) {
  std::string names;
  for (const CpuLevel l : BuildLevels()) names += std::string(LevelName(l)) + " ";
  for (const char* name : {"baseline", "avx2", "avx512", "simd128"}) {
    const bool here = names.find(std::string(name) + " ") != std::string::npos;
    const std::optional<LevelRefusal> refusal = RefusedLevel(name);
    SCOPED_TRACE(name);
    if (!here) {
      ASSERT_TRUE(refusal);
      EXPECT_EQ(refusal->kind, LevelRefusal::kNotALevel);
    } else if (refusal) {
      EXPECT_EQ(refusal->kind, LevelRefusal::kNotRunHere);
    }
  }
  const std::optional<LevelRefusal> none = RefusedLevel("sse2");
  ASSERT_TRUE(none);
  const std::string text = EnglishText(*none);
  EXPECT_EQ(text.rfind("VELMORA_CPU=sse2: not a level; this build's levels are baseline", 0), 0u) << text;
  for (const char* name : {"avx2", "avx512", "simd128"}) {
    EXPECT_EQ(text.find(name) != std::string::npos, names.find(std::string(name) + " ") != std::string::npos)
        << text;
  }
  EXPECT_FALSE(RefusedLevel(nullptr));
  EXPECT_FALSE(RefusedLevel(""));
  EXPECT_FALSE(RefusedLevel("baseline"));
}

// WebAssembly under Node cannot fork a child to die in.
#if GTEST_HAS_DEATH_TEST
TEST(DispatchDeathTest, RefusesWhatCannotBeMet) {
  EXPECT_EXIT(LevelOrExit("avx1024"), testing::ExitedWithCode(2), "^[^ ]+: VELMORA_CPU=avx1024: not a level");
  // A level of this build the processor lacks; a build for another
  // processor has no avx512 at all, which the table above covers.
  const std::vector<CpuLevel> built = BuildLevels();
  const bool builtHere = std::find(built.begin(), built.end(), CpuLevel::kAvx512) != built.end();
  if (builtHere && AvailableLevels().back() != CpuLevel::kAvx512) {
    EXPECT_EXIT(LevelOrExit("avx512"), testing::ExitedWithCode(2),
                "VELMORA_CPU=avx512: a level this processor does not run");
  }
  EXPECT_EQ(LevelOrExit(nullptr), AvailableLevels().back());
  EXPECT_EQ(LevelOrExit(""), AvailableLevels().back());
  EXPECT_EQ(LevelOrExit("baseline"), CpuLevel::kBaseline);
}
#endif

// A seeded number in [lo, hi], the same with every standard library (whose
// distributions differ), so that the hashes printed below can be compared
// between platforms, WebAssembly included.
std::int64_t In(std::mt19937& rng, std::int64_t lo, std::int64_t hi) {
  const std::uint64_t draw = (static_cast<std::uint64_t>(rng()) << 32) | rng();
  return lo + static_cast<std::int64_t>(draw % static_cast<std::uint64_t>(hi - lo + 1));
}

// The picture as recorded and played onto the view square of a W x H
// bitmap, double holes turned white where the method whitens them: what the
// band painter must give.
TBitmap PlayedPicture(const DrawingParameters& p, const DrawingMethod& triple, const LatticeCentres& centres,
                      bool whiten, int W, int H) {
  TMetafile picture;
  picture.SetWidth(p.Num);
  picture.SetHeight(p.Num);
  TMetafileCanvas canvas(picture);
  canvas.SelectClipRect({0, 0, p.Num, p.Num});
  RecordDrawing(p, canvas, triple.c1, triple.c2, triple.c3, centres);
  TBitmap played;
  played.SetSize(W, H);
  Play(picture, played, ViewSquare(W, H));
  if (whiten) played.ReplaceColor(triple.DoubleHoleRecorded(), clWhite);
  return played;
}

// What the band painter paints the same picture from.
SheetStyle StyleOf(const DrawingParameters& p, const DrawingMethod& triple, bool whiten) {
  return {p.Num, p.rr, p.rr2, triple.c1, triple.c2, triple.c3, triple.penMode,
          whiten ? std::optional(std::pair(triple.DoubleHoleRecorded(), clWhite)) : std::nullopt};
}

// A random setting of the controls and a random view, painted straight from
// the centres at every level.
struct Setting {
  ScrollPositions positions;
  const LatticeKind* kind;
  const DrawingMethod* method;
  int W, H;
  int bandHeight;
};

Setting RandomSetting(std::mt19937& rng) {
  auto in = [&](int lo, int hi) { return static_cast<int>(In(rng, lo, hi)); };
  Setting s;
  s.positions = {in(kRotationRange.Min, kRotationRange.Max), in(kRatioRange.Min, kRatioRange.Max),
                 in(kDensityRange.Min, kDensityRange.Max)};
  s.kind = PickRow(kLatticeKinds, in);
  s.method = PickRow(kDrawingMethods, in);
  // Mostly small views, some a few hundred pixels across, and bitmaps wider
  // or taller than the view square.
  const int big = in(0, 9) == 0 ? 600 : 120;
  s.W = in(1, big);
  s.H = in(1, big);
  s.bandHeight = in(1, std::max(s.H, 1));
  return s;
}

TEST(Dispatch, EveryLevelPaintsTheSameSeededPictures) {
  const std::vector<CpuLevel> levels = AvailableLevels();
  std::map<CpuLevel, std::uint64_t> hashes;
  for (const CpuLevel l : levels) hashes[l] = kFnvStart;
  std::mt19937 rng(20261216);
  int compared = 0;
  for (int round = 0; round < 1000; ++round) {
    const Setting s = RandomSetting(rng);
    const ExtendedPrecisionScope extended;
    DrawingParameters p = ParametersFor({s.positions, s.kind, s.method});
    const DrawingMethod& triple = *s.method;
    LatticeCentres centres;
    WalkLattice(p, p.Num, centres);
    const bool whiten = s.method->whitensDoubleHoles;
    SheetPainter painter;
    painter.Prepare(centres, StyleOf(p, triple, whiten), ViewSquare(s.W, s.H), s.W, s.H, s.bandHeight);
    // Every tenth against the plain playing of the recorded picture.
    TBitmap reference;
    if (round % 10 == 0) {
      reference = PlayedPicture(p, triple, centres, whiten, s.W, s.H);
      ++compared;
    }
    for (const CpuLevel l : levels) {
      TBitmap bm;
      bm.SetSize(s.W, s.H);
      // Unpainted pixels would keep this colour and show.
      bm.FillRows(0, s.H, 0x123456);
      for (int b = 0; b < painter.BandCount(); ++b) painter.PaintBand(bm, b, PathsFor(l));
      Fold(hashes[l], bm);
      if (round % 10 == 0) {
        EXPECT_TRUE(bm == reference) << LevelName(l) << ", round " << round << ": positions "
                                     << s.positions.rotation << " " << s.positions.ratio << " "
                                     << s.positions.density << ", " << s.kind->name
                                     << ", " << s.method->name << ", " << s.W << " x "
                                     << s.H << ", bands of " << s.bandHeight;
      }
    }
  }
  EXPECT_EQ(compared, 100);
  for (const CpuLevel l : levels) {
    std::printf("band painter, %s: %016llx\n", LevelName(l),
                static_cast<unsigned long long>(hashes[l]));
    EXPECT_EQ(hashes[l], hashes[CpuLevel::kBaseline]) << LevelName(l);
  }
}

// Discs of one sheet that overlap, as no position of the controls makes
// them but the painter takes: where two discs of the moving sheet cover a
// pixel, exclusive-or gives it back and merging keeps it merged. Radii grown
// after the walk, so that the played picture has the same discs.
TEST(Dispatch, OverlappingDiscsOfOneSheetPaintAsThePlayback) {
  struct Case {
    int density, mode, ColorType, grow, W, H;
  } cases[] = {
      {50, kModeSquare, kColorXor, 2, 160, 150},   {50, kModeSquare, kColorXor, 3, 161, 170},
      {80, kModeHexagonal, kColorXor, 2, 200, 200}, {25, kModeHexagonal, kColorXor, 3, 97, 120} ,
      {50, kModeSquare, kColorMerge, 3, 160, 150},  {80, kModeHexagonal, kColorMerge, 2, 200, 200},
      // Discs too wide for the masks, through the spans.
      {10, kModeSquare, kColorXor, 3, 300, 300},    {10, kModeHexagonal, kColorMerge, 3, 300, 280},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "density " << c.density << ", mode " << c.mode << ", ColorType "
                                    << c.ColorType << ", radii x" << c.grow << ", " << c.W << " x " << c.H);
    const ExtendedPrecisionScope extended;
    DrawingParameters p = ParametersFor(SettingsOf({7, 5, c.density}, c.mode, c.ColorType));
    const DrawingMethod& triple = DrawingMethodOf(c.ColorType);
    LatticeCentres centres;
    WalkLattice(p, p.Num, centres);
    p.rr *= c.grow;
    p.rr2 *= c.grow;
    const bool whiten = triple.whitensDoubleHoles;
    const TBitmap reference = PlayedPicture(p, triple, centres, whiten, c.W, c.H);
    SheetPainter painter;
    painter.Prepare(centres, StyleOf(p, triple, whiten), ViewSquare(c.W, c.H), c.W, c.H, 64);
    for (const CpuLevel l : AvailableLevels()) {
      TBitmap bm;
      bm.SetSize(c.W, c.H);
      for (int b = 0; b < painter.BandCount(); ++b) painter.PaintBand(bm, b, PathsFor(l));
      EXPECT_TRUE(bm == reference) << LevelName(l);
    }
  }
}

// A painter kept from one picture to the next makes each sheet's table of
// reaches again when the pixel grid changes, also where the discs keep their
// radius in fine units: 4000 units on 600 pixels are 20/3 fine units a unit
// and pixel, on 1400 pixels 20/7, so discs of 7 units at the one and of 3 at
// the other are both 42 fine units in radius, on grids of the same 2P.
TEST(Dispatch, AKeptPainterFollowsANewGridOfTheSameFineRadius) {
  const ExtendedPrecisionScope extended;
  DrawingParameters p = ParametersFor(SettingsOf({7, 5, 50}, kModeHexagonal, kColorXor));
  ASSERT_EQ(p.Num, 4000);
  const DrawingMethod& triple = DrawingMethodOf(kColorXor);
  LatticeCentres centres;
  WalkLattice(p, p.Num, centres);
  SheetPainter painter;
  for (const auto& [side, radius] : {std::pair{600, 7}, std::pair{1400, 3}, std::pair{600, 7}}) {
    SCOPED_TRACE(testing::Message() << side << " x " << side << ", radius " << radius);
    p.rr = p.rr2 = radius;
    const TBitmap reference = PlayedPicture(p, triple, centres, false, side, side);
    painter.Prepare(centres, StyleOf(p, triple, false), ViewSquare(side, side), side, side, 64);
    for (const CpuLevel l : AvailableLevels()) {
      TBitmap bm;
      bm.SetSize(side, side);
      for (int b = 0; b < painter.BandCount(); ++b) painter.PaintBand(bm, b, PathsFor(l));
      EXPECT_TRUE(bm == reference) << LevelName(l);
    }
  }
}

TEST(Dispatch, EveryLevelFillsTheSameSeededShapes) {
  const std::vector<CpuLevel> levels = AvailableLevels();
  std::map<CpuLevel, std::uint64_t> hashes;
  std::uint64_t reference = kFnvStart;
  for (const CpuLevel l : levels) hashes[l] = kFnvStart;
  std::mt19937 rng(1216);
  auto in = [&](std::int64_t lo, std::int64_t hi) { return In(rng, lo, hi); };
  const TPenMode modes[] = {pmCopy, pmMerge, pmXor};
  for (int round = 0; round < 2000; ++round) {
    const int W = static_cast<int>(in(1, 80));
    const int H = static_cast<int>(in(1, 80));
    // Pictures of a few units to thousands mapped onto the bitmap, so that
    // discs range from below a pixel to far wider than the masks.
    const std::int64_t P = in(1, 5000);
    const DeviceMapping m = UniformMapping(P, {0, 0, W, W});
    const TRect clip{static_cast<int>(in(0, W / 3)), static_cast<int>(in(0, H / 3)), W, H};
    std::vector<RasterShape> shapes;
    for (int k = 0; k < 6; ++k) {
      const std::int64_t r = in(0, P);
      const std::int64_t cx = in(-P / 4, P + P / 4);
      const std::int64_t cy = in(-P / 4, P + P / 4);
      RasterShape s = in(0, 5) == 0 ? MakeBox(m, cx - r, cy - r, cx + r, cy + r, clip)
                                    : MakeDisc(m, cx - r, cy - r, cx + r, cy + r, clip);
      s.op = modes[in(0, 2)];
      s.color = ToPixel(static_cast<TColor>(in(0, 0xffffff)));
      shapes.push_back(s);
    }
    const int top = static_cast<int>(in(0, H));
    const int bottom = static_cast<int>(in(top, H));
    TBitmap start;
    start.SetSize(W, H);
    for (int y = 0; y < H; ++y) {
      for (int x = 0; x < W; ++x) start.ScanLine(y)[x] = ToPixel(static_cast<TColor>(x * 0x010307 + y * 0x070103) & 0xffffff);
    }
    TBitmap plain = start;
    FillShapesReference(plain, shapes.data(), shapes.data() + shapes.size(), top, bottom);
    Fold(reference, plain);
    for (const CpuLevel l : levels) {
      TBitmap bm = start;
      ShapeFillerAt(l)(bm, shapes.data(), shapes.data() + shapes.size(), top, bottom, nullptr);
      Fold(hashes[l], bm);
    }
  }
  for (const CpuLevel l : levels) {
    std::printf("fillers, %s: %016llx\n", LevelName(l), static_cast<unsigned long long>(hashes[l]));
    EXPECT_EQ(hashes[l], reference) << LevelName(l);
  }
}

}  // namespace
}  // namespace velmora
