#include "error_details.h"
#include "picture/metafile.h"
#include "raster/band_plan.h"
#include "raster/bitmap.h"
#include "raster/shapes.h"
#include "raster/simd/dispatch.h"
#include "support/fill_fast.h"
#include "support/playback.h"
#include "support/shapes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <functional>
#include <random>
#include <sstream>
#include <vector>

namespace velmora {
namespace {

// Fills the disc pixel by pixel with the obvious test, for comparison; with
// `replace`, a merge that makes its `from` colour writes its `to` colour.
void SlowFillDisc(TBitmap& bm, const RasterShape& d, const TRect& clip,
                  const ColorReplacement* replace = nullptr) {
  for (int y = clip.Top; y < clip.Bottom; ++y) {
    for (int x = clip.Left; x < clip.Right; ++x) {
      if (!DiscContainsPixel(d, x, y)) continue;
      Pixel& p = bm.ScanLine(y)[x];
      ApplySpan(d.op, &p, 1, d.color);
      if (replace && d.op == pmMerge && p == replace->from) p = replace->to;
    }
  }
}

struct Filler {
  std::string name;
  ShapeFiller fill;
  bool replaces;  // takes a replacement of the colour a merge makes
};

// The fast filler of every level this processor runs, and the reference,
// which leaves a replacement to a later pass.
std::vector<Filler> Fillers() {
  std::vector<Filler> f = {
      {"reference",
       [](TBitmap& b, const RasterShape* first, const RasterShape* last, int top, int bottom,
          const ColorReplacement*) { FillShapesReference(b, first, last, top, bottom); },
       false},
  };
  for (const CpuLevel level : AvailableLevels()) {
    f.push_back({LevelName(level), ShapeFillerAt(level), true});
  }
  return f;
}

// A different colour on every pixel, so that a filler writing a neighbour's
// pixel, or a pixel it should have left alone, shows.
void Pattern(TBitmap& bm) {
  for (int y = 0; y < bm.Height(); ++y) {
    for (int x = 0; x < bm.Width(); ++x) {
      bm.ScanLine(y)[x] = ToPixel(static_cast<TColor>(x * 0x010307 + y * 0x070103) & 0xffffff);
    }
  }
}

TEST(DiscFiller, AgreesWithThePerPixelTestOnRandomDiscs) {
  std::mt19937 rng(20261215);
  std::uniform_int_distribution<int> size(1, 90);
  std::uniform_int_distribution<int> radius(0, 700);
  std::uniform_int_distribution<int> sideP(1, 5000);
  long painted = 0;
  int replaced = 0;
  for (int round = 0; round < 3000; ++round) {
    const int W = size(rng);
    const int H = size(rng);
    // Every fourth disc is so large in fine units that its squares need
    // more than 64 bits, which takes the filler's other path.
    const bool wide = round % 4 == 3;
    const DeviceMapping m{wide ? std::int64_t{1} << 24 : sideP(rng),
                          std::uniform_int_distribution<int>(wide ? 64 : 1, 120)(rng),
                          std::uniform_int_distribution<int>(-20, 20)(rng),
                          std::uniform_int_distribution<int>(-20, 20)(rng)};
    // Pick the disc in pixels, around and over the bitmap, then go logical.
    const std::int64_t devX = std::uniform_int_distribution<int>(-10, W + 10)(rng) - m.left;
    const std::int64_t devY = std::uniform_int_distribution<int>(-10, H + 10)(rng) - m.top;
    // Radii from a fraction of a pixel to forty, spread evenly over the
    // scales: tiny discs are where the ends of a span meet.
    const double devR = wide ? 16 + radius(rng) / 16.0
                             : std::ldexp(radius(rng) / 700.0, std::uniform_int_distribution<int>(0, 5)(rng));
    const int cx = static_cast<int>(devX * m.P / m.D);
    const int cy = static_cast<int>(devY * m.P / m.D);
    const int r = static_cast<int>(devR * static_cast<double>(m.P) / static_cast<double>(m.D));
    const TRect clip{std::uniform_int_distribution<int>(0, W)(rng) / 3, 0, W,
                     H - std::uniform_int_distribution<int>(0, H)(rng) / 3};
    RasterShape d = MakeDisc(m, cx - r, cy - r, cx + r, cy + r, clip);
    // Every raster operation, over a background of distinct colours; a merge
    // also with the replacement of the colour it makes at the disc's centre.
    constexpr TPenMode kOps[] = {pmXor, pmCopy, pmMerge, pmMerge};
    d.op = kOps[(round / 4) % 4];
    d.color = ToPixel(round % 2 ? 0x00ffff : 0x30c050);

    TBitmap fast;
    fast.SetSize(W, H);
    Pattern(fast);
    TBitmap slow = fast;
    ColorReplacement replace;
    const bool replacing = (round / 4) % 4 == 3;
    if (replacing) {
      const int px = std::clamp(static_cast<int>(devX + m.left), 0, W - 1);
      const int py = std::clamp(static_cast<int>(devY + m.top), 0, H - 1);
      replace = {fast.PixelAt(px, py) | d.color, ToPixel(0x123456)};
    }
    SlowFillDisc(slow, d, clip, replacing ? &replace : nullptr);
    // Every filler this processor can run, each from the same background.
    for (const Filler& filler : Fillers()) {
      if (replacing && !filler.replaces) continue;
      TBitmap filled;
      filled.SetSize(W, H);
      Pattern(filled);
      filler.fill(filled, &d, &d + 1, 0, H, replacing ? &replace : nullptr);
      if (!(filled == slow)) {
        int differing = 0;
        for (int y = 0; y < H; ++y)
          for (int x = 0; x < W; ++x) differing += filled.PixelAt(x, y) != slow.PixelAt(x, y);
        FAIL() << filler.name << " filler, round " << round << ": P " << m.P << " D " << m.D
               << " origin (" << m.left << ", " << m.top << ") disc (" << cx << ", " << cy
               << ") r " << r << " on " << W << " x " << H << ": " << differing
               << " pixels differ";
      }
    }
    FillShapes(fast, &d, &d + 1, 0, H, replacing ? &replace : nullptr);
    TBitmap untouched;
    untouched.SetSize(W, H);
    Pattern(untouched);
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) painted += fast.PixelAt(x, y) != untouched.PixelAt(x, y);
    replaced += replacing && fast.PixelAt(std::clamp(static_cast<int>(devX + m.left), 0, W - 1),
                                          std::clamp(static_cast<int>(devY + m.top), 0, H - 1)) ==
                                 replace.to;
  }
  // The random discs must actually reach pixels, edges included, and the
  // replacement must happen, or the comparison above proves nothing.
  EXPECT_GT(painted, 20000);
  EXPECT_GT(replaced, 100);
}

// Floor of a / b for b > 0, in 128 bits.
__int128 ExactFloorDiv(__int128 a, __int128 b) {
  const __int128 q = a / b;
  return q * b > a ? q - 1 : q;
}

TEST(DiscMaker, ExtentsMatchExactDivisionAcrossMagnitudes) {
  // One maker per mapping makes discs of a few repeated sizes, as a picture
  // does, from offsets near zero to sums near 2^52, where the reciprocal
  // gives way to exact division. Each extent must be the pixel range whose
  // centres are within reach of the centre, cut to the clip.
  std::mt19937_64 rng(20261216);
  auto in = [&](std::int64_t lo, std::int64_t hi) {
    return std::uniform_int_distribution<std::int64_t>(lo, hi)(rng);
  };
  const TRect clip{-(1 << 30), -(1 << 30), 1 << 30, 1 << 30};
  int clipped = 0;
  for (int mapping = 0; mapping < 400; ++mapping) {
    const int scale = mapping % 4;  // small offsets first, then ever larger
    const std::int64_t offset = scale == 0 ? 40 : scale == 1 ? 1 << 20 : scale == 2 ? 1 << 28 : 1LL << 31;
    const DeviceMapping m{in(1, 1 << 20), in(1, 1 << 15), in(-offset, offset - 1), in(-offset, offset - 1)};
    DiscMaker maker(m);
    const std::int64_t sizes[] = {in(1, 64), in(1, 1 << 20), in(1, 1 << 20)};
    for (int disc = 0; disc < 30; ++disc) {
      const std::int64_t size = sizes[in(0, 2)];
      const std::int64_t x1 = in(-(1 << 20), (1 << 20) - size);
      const std::int64_t y1 = in(-(1 << 20), (1 << 20) - size);
      const RasterShape s = maker.Make(x1, y1, x1 + size, y1 + size, clip);
      const __int128 P = m.P;
      const __int128 reach = static_cast<__int128>(m.D) * size - 1;
      auto first = [&](__int128 centre) { return -ExactFloorDiv(-(centre - reach - P), 2 * P); };
      auto end = [&](__int128 centre) { return ExactFloorDiv(centre + reach - P, 2 * P) + 1; };
      auto cut = [&](__int128 v, int lo, int hi) {
        clipped += v < lo || v > hi;
        return static_cast<std::int32_t>(v < lo ? lo : v > hi ? hi : v);
      };
      const __int128 cx = 2 * P * m.left + static_cast<__int128>(m.D) * (2 * x1 + size);
      const __int128 cy = 2 * P * m.top + static_cast<__int128>(m.D) * (2 * y1 + size);
      SCOPED_TRACE(testing::Message() << "P " << m.P << " D " << m.D << " origin (" << m.left
                                      << ", " << m.top << ") box (" << x1 << ", " << y1
                                      << ") size " << size);
      ASSERT_EQ(s.x0, cut(first(cx), clip.Left, clip.Right));
      ASSERT_EQ(s.x1, cut(end(cx), clip.Left, clip.Right));
      ASSERT_EQ(s.y0, cut(first(cy), clip.Top, clip.Bottom));
      ASSERT_EQ(s.y1, cut(end(cy), clip.Top, clip.Bottom));
    }
  }
  // Some extents must fall inside the clip, or only the clamping was tested.
  EXPECT_LT(clipped, 400 * 30 * 4 / 2);
}

// The band painter finds what a narrow disc covers on each axis from a
// table made by ReachRule, which steps its bounds instead of dividing. For
// every offset within a pixel it must give the pixels of the definition,
// |2P k - offset| < r, no fewer (which would drop pixels) and no more
// (which the pixel tests would not see): grids of one to 16384 fine units,
// radii below, at and next to multiples of a pixel, up to the narrow limit.
TEST(ReachRule, GivesThePixelsWithinTheRadiusAtEveryOffset) {
  struct Case {
    std::int64_t twoP, r;
  } cases[] = {{2, 1},        {2, 2},        {2, 3},        {8000, 1},     {8000, 3999},
               {8000, 4000},  {8000, 4001},  {8000, 7999},  {8000, 8000},  {8000, 8001},
               {8000, 24000}, {8000, 24001}, {1242, 6210},  {1242, 6211},  {16384, 46340},
               {16384, 32768}, {6, 46340},   {7, 13}};
  for (const Case& c : cases) {
    const ReachRule rule(c.twoP, c.r);
    for (std::int64_t e = 0; e < c.twoP; ++e) {
      const Phase phase{static_cast<std::int32_t>(e % 5) - 2, static_cast<std::int32_t>(e)};
      // Counted one pixel at a time from beyond the radius on both sides.
      std::int64_t first = 0, last = -1;
      bool any = false;
      for (std::int64_t k = -c.r / c.twoP - 2; k <= c.r / c.twoP + 2; ++k) {
        const std::int64_t d = c.twoP * k - e;
        if (d * d < c.r * c.r) {
          if (!any) first = k;
          last = k;
          any = true;
        }
      }
      const AxisReach reach = rule.Of(phase);
      if (!any) {
        // A disc narrower than a pixel may cover none: an empty range.
        ASSERT_LE(reach.end, reach.first) << "2P " << c.twoP << ", r " << c.r << ", offset " << e;
        continue;
      }
      ASSERT_EQ(reach.first, phase.cell + first) << "2P " << c.twoP << ", r " << c.r << ", offset " << e;
      ASSERT_EQ(reach.end, phase.cell + last + 1) << "2P " << c.twoP << ", r " << c.r << ", offset " << e;
      ASSERT_EQ(reach.phase.cell, phase.cell);
      ASSERT_EQ(reach.phase.offset, phase.offset);
    }
  }
}

TEST(DiscFiller, PixelCentresOnTheCircleStayOutside) {
  // Two logical units per pixel: a disc centred on pixel (10, 10) with a
  // radius of five pixels passes exactly through the centres of (15, 10),
  // (13, 14), (14, 13) and their mirror images.
  const DeviceMapping m{2, 1, 0, 0};
  const TRect clip{0, 0, 30, 30};
  RasterShape d = MakeDisc(m, 21 - 10, 21 - 10, 21 + 10, 21 + 10, clip);
  d.op = pmCopy;
  d.color = ToPixel(clBlue);
  TBitmap bm;
  bm.SetSize(30, 30);
  FillShapeRows(bm, d, 0, 30);
  struct Probe {
    int x, y;
    bool inside;
  } probes[] = {{15, 10, false}, {5, 10, false}, {10, 15, false}, {10, 5, false},
                {13, 14, false}, {14, 13, false}, {7, 6, false},   {14, 10, true},
                {6, 10, true},   {13, 13, true},  {10, 10, true},  {12, 14, true}};
  for (const auto& p : probes) {
    EXPECT_EQ(bm.ColorAt(p.x, p.y) == clBlue, p.inside) << p.x << "," << p.y;
  }
}

TEST(DiscFiller, BandsGiveTheSamePixelsAsOnePass) {
  TMetafile picture;
  picture.SetWidth(100);
  picture.SetHeight(100);
  {
    TMetafileCanvas c(picture);
    c.SelectClipRect({0, 0, 100, 100});
    c.Pen.Style = psClear;
    c.Brush.Color = 0x112233;
    c.Rectangle(0, 0, 100, 100);
    c.Brush.Color = 0x00ff00;
    for (int i = 0; i < 12; ++i) c.Ellipse(8 * i - 10, 5 * i - 10, 8 * i + 20, 5 * i + 20);
    c.Pen.Mode = pmXor;
    c.Brush.Color = 0xff00ff;
    for (int i = 0; i < 12; ++i) c.Ellipse(90 - 8 * i, 7 * i - 15, 120 - 8 * i, 7 * i + 15);
  }
  TBitmap whole;
  whole.SetSize(77, 53);
  Play(picture, whole, {10, 2, 60, 52});
  for (int bandHeight : {1, 3, 7, 52, 100}) {
    for (int runs : {1, 2, 3, 7}) {
      SCOPED_TRACE(testing::Message() << "band height " << bandHeight << ", runs " << runs);
      TBitmap banded;
      banded.SetSize(77, 53);
      Playback p;
      p.Prepare(picture, {10, 2, 60, 52}, 77, 53, bandHeight, runs);
      // Runs compiled out of order and bands played in reverse: each must
      // stand on its own, with the state its first record found.
      for (int r = p.RunCount() - 1; r >= 0; --r) p.CompileRun(r);
      for (int b = p.BandCount() - 1; b >= 0; --b) p.PlayBand(banded, b);
      EXPECT_TRUE(banded == whole);

      // Clearing while playing gives the same as a white bitmap played on,
      // whatever the bitmap held before.
      TBitmap cleared;
      cleared.SetSize(77, 53);
      cleared.FillRows(0, 53, 0x123456);
      for (int b = 0; b < p.BandCount(); ++b) p.PlayBand(cleared, b, clWhite);
      EXPECT_TRUE(cleared == whole);
    }
  }
}

TEST(Playback, ReplacementGivesThePixelsOfAPassAfterwards) {
  // Random pictures of boxes and discs from a palette in which merges make
  // the colour replaced, and sometimes break what lets the merges replace it
  // at once: a merge that leaves it, a copy in it, an exclusive-or, or a
  // band cleared to it. Whatever the way taken, the pixels must be those of
  // playing plainly and replacing afterwards.
  const TColor from = 0xFF0000, to = clWhite;
  const TColor palette[] = {0x790000, 0xF70000, 0xF80000, 0x0000FF, from, clWhite};
  std::mt19937 rng(20261216);
  int replaced = 0;
  for (int round = 0; round < 300; ++round) {
    TMetafile picture;
    picture.SetWidth(60);
    picture.SetHeight(60);
    std::uniform_int_distribution<int> coord(-10, 70), colour(0, 5), mode(0, 9), count(1, 25);
    {
      TMetafileCanvas c(picture);
      c.Pen.Style = psClear;
      const int shapes = count(rng);
      for (int i = 0; i < shapes; ++i) {
        const int m = mode(rng);
        // Mostly copies in the first colours and merges in F80000, the way
        // the lattice draws.
        c.Pen.Mode = m < 4 ? pmCopy : m < 9 ? pmMerge : pmXor;
        c.Brush.Color = m < 4 ? palette[colour(rng) % (round % 5 == 0 ? 6 : 4)]
                        : m < 9 ? (round % 7 == 0 ? palette[colour(rng)] : 0xF80000)
                                : 0x00FFFF;
        const int x = coord(rng), y = coord(rng), r = count(rng);
        if (i % 3 == 0) c.Rectangle(x, y, x + 2 * r, y + r);
        else c.Ellipse(x - r, y - r, x + r, y + r);
      }
    }
    const TColor clear = round % 11 == 0 ? from : clWhite;
    const TRect dest{3, 1, 48, 46};
    TBitmap expected;
    expected.SetSize(50, 47);
    expected.FillRows(0, 47, clear);
    Play(picture, expected, dest);
    expected.ReplaceColor(from, to);
    for (int bandHeight : {47, 5}) {
      Playback p;
      p.Prepare(picture, dest, 50, 47, bandHeight, 2, std::pair(from, to));
      p.CompileRun(0);
      p.CompileRun(1);
      TBitmap played;
      played.SetSize(50, 47);
      for (int b = 0; b < p.BandCount(); ++b) p.PlayBand(played, b, clear);
      ASSERT_TRUE(played == expected) << "round " << round << ", band height " << bandHeight;
    }
    TBitmap plain;
    plain.SetSize(50, 47);
    plain.FillRows(0, 47, clear);
    Play(picture, plain, dest);
    replaced += !(plain == expected);
  }
  // The pictures must really make the colour replaced, or nothing is shown.
  EXPECT_GT(replaced, 100);
}

TEST(Playback, TheLogicalSquareFillsExactlyTheDestination) {
  TMetafile picture;
  picture.SetWidth(4000);
  picture.SetHeight(4000);
  {
    TMetafileCanvas c(picture);
    c.SelectClipRect({0, 0, 4000, 4000});
    c.Pen.Style = psClear;
    c.Brush.Color = 0x790000;
    // Larger than the square: the clip keeps it inside.
    c.Rectangle(-500, -500, 4500, 4500);
  }
  struct Case {
    int W, H;
    TRect dest;
  } cases[] = {{698, 621, {39, 0, 659, 620}}, {10, 10, {0, 0, 10, 10}}, {9, 30, {1, 11, 7, 17}}};
  for (const auto& c : cases) {
    TBitmap bm;
    bm.SetSize(c.W, c.H);
    Play(picture, bm, c.dest);
    for (int y = 0; y < c.H; ++y) {
      for (int x = 0; x < c.W; ++x) {
        const bool in = x >= c.dest.Left && x < c.dest.Right && y >= c.dest.Top && y < c.dest.Bottom;
        ASSERT_EQ(bm.ColorAt(x, y), in ? 0x790000u : clWhite) << c.W << "x" << c.H << " at " << x << "," << y;
      }
    }
  }
}

TEST(Playback, RasterModesCombineWithThePixelsBeneath) {
  struct Case {
    TPenMode mode;
    TColor below, brush, result;
  } cases[] = {
      {pmCopy, 0x790000, 0xF70000, 0xF70000}, {pmMerge, 0x790000, 0xF80000, 0xF90000},
      {pmMerge, 0xF70000, 0xF80000, 0xFF0000}, {pmXor, clWhite, clYellow, clBlue},
      {pmXor, clBlue, clYellow, clWhite},
  };
  for (const auto& c : cases) {
    TMetafile picture;
    picture.SetWidth(10);
    picture.SetHeight(10);
    {
      TMetafileCanvas canvas(picture);
      canvas.Pen.Style = psClear;
      canvas.Brush.Color = c.below;
      canvas.Rectangle(0, 0, 10, 10);
      canvas.Pen.Mode = c.mode;
      canvas.Brush.Color = c.brush;
      canvas.Rectangle(2, 2, 8, 8);
    }
    TBitmap bm;
    bm.SetSize(10, 10);
    Play(picture, bm, {0, 0, 10, 10});
    EXPECT_EQ(bm.ColorAt(5, 5), c.result) << "mode " << int(c.mode);
    EXPECT_EQ(bm.ColorAt(0, 0), c.below);
    EXPECT_EQ(bm.PixelAt(5, 5) >> 24, 0xffu) << "alpha must stay opaque";
  }
}

// The band painter paints each sheet's discs into one bit a pixel, set or
// flipped as OverlapOf says, and writes the pixel as under one disc or none:
// a wrong answer there paints every overlap of two discs wrongly. Each
// operation's answer is held to its own pixel function, and WithRop, which
// takes an unknown operation for a copy, to giving each operation itself.
TEST(RasterOperations, OverlapSaysWhatASecondShapeOfTheSameColourDoes) {
  constexpr TPenMode kOperations[] = {pmCopy, pmMerge, pmXor};
  std::mt19937 rng(1105);
  std::uniform_int_distribution<TColor> colour(0, 0xffffff);
  for (const TPenMode op : kOperations) {
    SCOPED_TRACE(testing::Message() << "operation " << int(op));
    EXPECT_EQ(WithRop(op, []<TPenMode m>() { return m; }), op);
    const Overlap overlap = OverlapOf(op);
    // Pairs on which one shape changes the pixel: on the others both answers
    // hold, and they would prove nothing.
    int changed = 0;
    for (int k = 0; k < 1000; ++k) {
      const Pixel src = ToPixel(colour(rng));
      const Pixel below = ToPixel(colour(rng));
      const Pixel once = WithRop(op, [&]<TPenMode m>() { return Rop<m>(src, below); });
      const Pixel twice = WithRop(op, [&]<TPenMode m>() { return Rop<m>(src, once); });
      changed += once != below;
      if (overlap == Overlap::kIdempotent) {
        ASSERT_EQ(twice, once) << std::hex << src << " over " << below;
      } else {
        ASSERT_EQ(overlap, Overlap::kSelfInverting);
        ASSERT_EQ(twice, below) << std::hex << src << " over " << below;
      }
    }
    EXPECT_GT(changed, 900);
  }
}

TEST(Playback, RefusesNonUniformScaling) {
  TMetafile picture;
  picture.SetWidth(100);
  picture.SetHeight(100);
  Playback p;
  EXPECT_THROW(p.Compile(picture, {0, 0, 50, 40}, 50, 40, 8), std::invalid_argument);
}

TEST(RecordingCanvas, RefusesWhatPlaybackCannotDrawExactly) {
  TMetafile picture;
  TMetafileCanvas c(picture);
  c.Pen.Style = psClear;
  EXPECT_THROW(c.Ellipse(0, 0, 10, 12), std::invalid_argument);
  EXPECT_THROW(c.Ellipse(0, 0, TMetafileCanvas::kMaxCoordinate + 1, 10), std::out_of_range);
  // The extremes of int, whose magnitude does not fit an int: refused, not
  // undefined (the sanitizer build stops on the latter).
  constexpr int kMin = std::numeric_limits<int>::min();
  constexpr int kMax = std::numeric_limits<int>::max();
  EXPECT_THROW(c.Ellipse(kMin, kMin, 0, 0), std::out_of_range);
  EXPECT_THROW(c.Ellipse(0, 0, kMax, kMax), std::out_of_range);
  EXPECT_THROW(c.Rectangle(kMin, 0, 10, 10), std::out_of_range);
  EXPECT_THROW(c.SelectClipRect({0, kMin, 10, 10}), std::out_of_range);
  c.Pen.Style = psSolid;
  EXPECT_THROW(c.Rectangle(0, 0, 10, 10), std::logic_error);
  EXPECT_TRUE(picture.Empty());
}

TEST(RecordingCanvas, RecordsStateChangesOnlyAheadOfTheShapeThatUsesThem) {
  TMetafile picture;
  {
    TMetafileCanvas c(picture);
    c.Pen.Style = psClear;
    c.Brush.Color = 1;
    c.Brush.Color = 2;  // overwritten before any shape: never recorded
    c.Pen.Mode = pmXor;
    c.Pen.Mode = pmCopy;
    c.Ellipse(0, 0, 4, 4);
    c.Ellipse(4, 4, 8, 8);  // nothing changed: no state records between
  }
  const auto& r = picture.Records();
  ASSERT_EQ(r.size(), 4u);
  EXPECT_EQ(r[0].kind, RecordKind::SelectPen);
  EXPECT_EQ(r[1].kind, RecordKind::SelectBrush);
  EXPECT_EQ(r[1].color, 2u);
  EXPECT_EQ(r[2].kind, RecordKind::Ellipse);
  EXPECT_EQ(r[3].kind, RecordKind::Ellipse);
}

TEST(Bitmap, ResizeWhitensAndReplacementIsExact) {
  TBitmap bm;
  bm.SetSize(4, 3);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(bm.ColorAt(x, y), clWhite);
  bm.ScanLine(1)[1] = ToPixel(clBlue);
  bm.ScanLine(1)[2] = ToPixel(0xFE0000);
  bm.ScanLine(2)[3] = ToPixel(clBlue);
  bm.ReplaceColor(clBlue, 0x123456);
  EXPECT_EQ(bm.ColorAt(1, 1), 0x123456u);
  EXPECT_EQ(bm.ColorAt(3, 2), 0x123456u);
  EXPECT_EQ(bm.ColorAt(2, 1), 0xFE0000u);
  // A replacement colour that is itself the colour replaced must not cascade.
  bm.ReplaceColor(0x123456, clBlue);
  bm.ReplaceColor(clBlue, clBlue);
  EXPECT_EQ(bm.ColorAt(1, 1), clBlue);

  EXPECT_THROW(bm.SetSize(-1, 5), std::invalid_argument);
  EXPECT_THROW(bm.SetSize(5, TBitmap::kMaxSide + 1), std::invalid_argument);
  EXPECT_EQ(bm.Width(), 4) << "a refused size keeps the old one";
  bm.SetSize(0, 7);
  EXPECT_EQ(bm.Width(), 0);
}

// Rows are addressed through the stride everywhere: a width the bitmap pads
// beside widths it does not, and a narrow one.
TEST(Bitmap, RowsStayApartWhateverTheirPadding) {
  for (const int width : {1024, 1040, 698, 4096, 5}) {
    SCOPED_TRACE(width);
    TBitmap bm;
    bm.SetSize(width, 4);
    ASSERT_GE(bm.Stride(), width);
    for (int y = 0; y < 4; ++y) {
      for (int x = 0; x < width; ++x) bm.ScanLine(y)[x] = ToPixel(static_cast<TColor>(y * 0x10000 + x));
    }
    TBitmap same = bm;
    bm.FillRows(1, 2, clBlue);
    bm.ReplaceColorRows(2, 3, static_cast<TColor>(2 * 0x10000 + width - 1), TColor{0x0000FF});
    for (int y = 0; y < 4; ++y) {
      for (int x = 0; x < width; ++x) {
        TColor want = y == 1 ? clBlue : static_cast<TColor>(y * 0x10000 + x);
        if (y == 2 && x == width - 1) want = TColor{0x0000FF};
        ASSERT_EQ(bm.ColorAt(x, y), want) << x << ", " << y;
      }
    }
    // Pixels past the width belong to no one and are not compared.
    same.FillRows(1, 2, clBlue);
    same.ReplaceColorRows(2, 3, static_cast<TColor>(2 * 0x10000 + width - 1), TColor{0x0000FF});
    for (int y = 0; y < 4; ++y) {
      for (int x = width; x < same.Stride(); ++x) same.ScanLine(y)[x] = ToPixel(TColor{0x00FF00});
    }
    EXPECT_TRUE(same == bm);
    same.ScanLine(3)[width - 1] ^= 1;
    EXPECT_FALSE(same == bm);
  }
  // The widths whose rows would start 4 KiB apart are the ones padded.
  EXPECT_GT(TBitmap::StrideFor(1024), 1024);
  EXPECT_GT(TBitmap::StrideFor(2048), 2048);
  EXPECT_EQ(TBitmap::StrideFor(698), 698);
  EXPECT_EQ(TBitmap::StrideFor(2160), 2160);
}

// The picture, the bitmap and the playback name the kind of what they refuse
// and its numbers.
TEST(Errors, PictureBitmapAndPlaybackErrorsCarryTheirKind) {
  TMetafile picture;
  TMetafileCanvas canvas(picture);
  canvas.Pen.Style = psClear;
  TMetafile square;
  square.SetWidth(100);
  square.SetHeight(100);
  Playback playback;
  TBitmap bitmap;
  struct Case {
    const char* name;
    std::function<void()> act;
    ErrorKind kind;
    std::vector<long long> values;
  } cases[] = {
      {"bitmap too tall", [&] { bitmap.SetSize(5, TBitmap::kMaxSide + 1); }, ErrorKind::kBitmapSize,
       {5, TBitmap::kMaxSide + 1, TBitmap::kMaxSide}},
      {"negative bitmap", [&] { bitmap.SetSize(-1, 5); }, ErrorKind::kBitmapSize, {-1, 5, TBitmap::kMaxSide}},
      {"negative picture", [&] { picture.SetWidth(-3); }, ErrorKind::kPictureSize, {-3}},
      {"coordinate", [&] { canvas.Ellipse(0, 0, TMetafileCanvas::kMaxCoordinate + 1, 10); },
       ErrorKind::kCoordinate, {TMetafileCanvas::kMaxCoordinate + 1, TMetafileCanvas::kMaxCoordinate}},
      {"oval", [&] { canvas.Ellipse(0, 0, 10, 12); }, ErrorKind::kShape, {}},
      {"outlined rectangle",
       [&] {
         canvas.Pen.Style = psSolid;
         canvas.Rectangle(0, 0, 10, 10);
       },
       ErrorKind::kShape, {}},
      {"non-uniform scaling", [&] { playback.Compile(square, {0, 0, 50, 40}, 50, 40, 8); },
       ErrorKind::kPlayback, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto details = ThrownDetails(c.act);
    ASSERT_TRUE(details);
    EXPECT_EQ(details->Kind(), c.kind);
    EXPECT_EQ(Values(*details, c.values.size()), c.values);
  }
}

// With 32-bit pointers the largest bitmap has more pixels than the address
// space has bytes: refused as memory, with its size, and the bitmap kept.
TEST(Errors, ABitmapBeyondTheAddressSpaceIsRefusedNotWrapped) {
  if (sizeof(void*) > 4) GTEST_SKIP() << "64-bit pointers: the largest bitmap fits the address space";
  TBitmap bitmap;
  bitmap.SetSize(3, 2);
  const auto details = ThrownDetails([&] { bitmap.SetSize(TBitmap::kMaxSide, TBitmap::kMaxSide); });
  ASSERT_TRUE(details);
  EXPECT_EQ(details->Kind(), ErrorKind::kBitmapMemory);
  EXPECT_EQ(Values(*details, 2), (std::vector<long long>{TBitmap::kMaxSide, TBitmap::kMaxSide}));
  EXPECT_EQ(bitmap.Width(), 3);
  EXPECT_EQ(bitmap.Height(), 2);
}

}  // namespace
}  // namespace velmora
