// The plain layers of a picture, painted by a slow, obvious sampler that
// follows each outline exactly, against the bitmap the redraw or the playback
// makes of the same picture.
#include "error_details.h"
#include "export/layers.h"
#include "export/svg.h"
#include "model/parameters.h"
#include "picture/metafile.h"
#include "raster/bitmap.h"
#include "raster/play.h"
#include "render/redraw.h"
#include "sketch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <numbers>
#include <ostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace velmora {
namespace {

constexpr long double kPi = std::numbers::pi_v<long double>;

struct Circle {
  long double cx, cy, r;
};

Circle CircleOf(const TRect& box) {
  return {(box.Left + box.Right) / 2.0L, (box.Top + box.Bottom) / 2.0L, box.Width() / 2.0L};
}

long double AngleOf(const Circle& c, const RoundShape::Point& p) { return std::atan2(p.y - c.cy, p.x - c.cx); }

// How far an arc turns, toward decreasing angle, from `from` to `to`: in
// (0, 2 pi].
long double Sweep(const Circle& c, const RoundShape::Point& from, const RoundShape::Point& to) {
  long double s = AngleOf(c, from) - AngleOf(c, to);
  while (s <= 0) s += 2 * kPi;
  while (s > 2 * kPi) s -= 2 * kPi;
  return s;
}

struct Arc {
  Circle c;
  long double start;  // angle of the first point
  long double sweep;  // toward decreasing angle
};

std::vector<Arc> Outline(const RoundShape& s) {
  const Circle a = CircleOf(s.box);
  if (s.kind == RoundShape::Kind::Disc) return {{a, kPi, kPi}, {a, 0, kPi}};
  const Circle b = CircleOf(s.other);
  return {{a, AngleOf(a, s.from), Sweep(a, s.from, s.to)}, {b, AngleOf(b, s.to), Sweep(b, s.to, s.from)}};
}

// The winding number of the outline around (x, y), counted on the ray toward
// +x; a point exactly on a horizontal tangent counts half on either side and
// is never sampled here.
int Winding(const std::vector<Arc>& outline, long double x, long double y) {
  int w = 0;
  for (const Arc& arc : outline) {
    const long double dy = y - arc.c.cy;
    if (std::fabs(dy) >= arc.c.r) continue;
    const long double dx = std::sqrt(arc.c.r * arc.c.r - dy * dy);
    for (const long double hx : {dx, -dx}) {
      if (arc.c.cx + hx <= x) continue;
      long double along = arc.start - std::atan2(dy, hx);  // turned from the start to the crossing
      while (along < 0) along += 2 * kPi;
      while (along >= 2 * kPi) along -= 2 * kPi;
      if (along > arc.sweep) continue;
      // Toward decreasing angle, y changes as -cos(angle): downward on the
      // left half of the circle.
      w += hx < 0 ? 1 : -1;
    }
  }
  return w;
}

// Paints the layers at size x size pixels by sampling every pixel centre.
TBitmap Paint(const PlainPicture& p, int size) {
  const long double scale = static_cast<long double>(p.width) / size;
  auto logical = [&](int pixel) { return (pixel + 0.5L) * scale; };
  auto inClip = [&](long double x, long double y) {
    return x >= p.clip.Left && x < p.clip.Right && y >= p.clip.Top && y < p.clip.Bottom;
  };
  TBitmap bm;
  bm.SetSize(size, size);  // white, as the bitmap outside the view square
  auto pixels = [&](long double lo, long double hi) {
    const int first = std::max(0, static_cast<int>(std::floor(lo / scale)) - 1);
    const int last = std::min(size, static_cast<int>(std::ceil(hi / scale)) + 1);
    return std::pair{first, last};
  };
  auto paint = [&](const TRect& bounds, TColor color, const std::function<bool(long double, long double)>& inside) {
    const auto [x0, x1] = pixels(bounds.Left, bounds.Right);
    const auto [y0, y1] = pixels(bounds.Top, bounds.Bottom);
    for (int py = y0; py < y1; ++py) {
      for (int px = x0; px < x1; ++px) {
        const long double x = logical(px), y = logical(py);
        if (inClip(x, y) && inside(x, y)) bm.ScanLine(py)[px] = ToPixel(color);
      }
    }
  };
  paint(p.sheet, p.sheetColor, [&](long double x, long double y) {
    return x >= p.sheet.Left && x < p.sheet.Right && y >= p.sheet.Top && y < p.sheet.Bottom;
  });
  for (const PlainLayer& layer : p.layers) {
    for (const RoundShape& s : layer.shapes) {
      const std::vector<Arc> outline = Outline(s);
      paint(s.box, layer.color, [&](long double x, long double y) { return Winding(outline, x, y) != 0; });
    }
  }
  return bm;
}

std::string Hex(TColor c) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "$%06X", c);
  return buf;
}

// The share of pixels of equal colour, and the first few that differ.
double Agreement(const TBitmap& got, const TBitmap& want, std::string& differences) {
  std::size_t same = 0, listed = 0;
  std::ostringstream diffs;
  for (int y = 0; y < want.Height(); ++y) {
    for (int x = 0; x < want.Width(); ++x) {
      if (got.ColorAt(x, y) == want.ColorAt(x, y)) {
        ++same;
      } else if (listed++ < 5) {
        diffs << " (" << x << ", " << y << ") " << Hex(got.ColorAt(x, y)) << " for " << Hex(want.ColorAt(x, y));
      }
    }
  }
  differences = diffs.str();
  return static_cast<double>(same) / (static_cast<double>(want.Width()) * want.Height());
}

// Every lens is a closed outline: its corners lie on both circles, each arc
// runs through the inside of the other disc, and its large flag says whether
// it turns more than half way.
void CheckLenses(const PlainPicture& p) {
  for (const PlainLayer& layer : p.layers) {
    for (const RoundShape& s : layer.shapes) {
      if (s.kind != RoundShape::Kind::Lens) continue;
      const Circle a = CircleOf(s.box), b = CircleOf(s.other);
      for (const RoundShape::Point& q : {s.from, s.to}) {
        for (const Circle& c : {a, b}) {
          ASSERT_NEAR(std::hypot(q.x - c.cx, q.y - c.cy), c.r, 1e-9L * c.r);
        }
      }
      const long double sa = Sweep(a, s.from, s.to), sb = Sweep(b, s.to, s.from);
      // The middle of each arc lies inside the other circle.
      const long double ma = AngleOf(a, s.from) - sa / 2, mb = AngleOf(b, s.to) - sb / 2;
      ASSERT_LE(std::hypot(a.cx + a.r * std::cos(ma) - b.cx, a.cy + a.r * std::sin(ma) - b.cy), b.r);
      ASSERT_LE(std::hypot(b.cx + b.r * std::cos(mb) - a.cx, b.cy + b.r * std::sin(mb) - a.cy), a.r);
      if (std::fabs(sa - kPi) > 1e-9L) {
        ASSERT_EQ(s.large, sa > kPi);
      }
      if (std::fabs(sb - kPi) > 1e-9L) {
        ASSERT_EQ(s.otherLarge, sb > kPi);
      }
    }
  }
}

struct RedrawCase {
  const char* name;
  ScrollPositions positions;
  int mode;
  int ColorType;
  int size;  // the paint box is size x size, so the view square is the whole bitmap
};

void PrintTo(const RedrawCase& c, std::ostream* os) { *os << c.name; }

class LayersAgainstRedraw : public ::testing::TestWithParam<RedrawCase> {};

TEST_P(LayersAgainstRedraw, PaintTheColoursOfTheBitmap) {
  const RedrawCase& c = GetParam();
  Velmora v;
  v.DrawVelmora(SettingsOf(c.positions, c.mode, c.ColorType), c.size, c.size);

  const PlainPicture p = FlattenPicture(*v.Mfile);
  EXPECT_EQ(p.width, 4000);
  EXPECT_EQ(p.height, 4000);
  EXPECT_EQ(p.clip, (TRect{0, 0, 4000, 4000}));
  CheckLenses(p);
  std::string differences;
EXPECT_GE(Agreement(Paint(p, c.size), v.wbm, differences), 0.999) << "first differences:" << differences;
}

INSTANTIATE_TEST_SUITE_P(
    Settings, LayersAgainstRedraw,
    ::testing::Values(RedrawCase{"StartMerge", {10, 0, 40}, kModeHexagonal, kColorMerge, 400},
                      RedrawCase{"SquareXor", {10, 0, 40}, kModeSquare, kColorXor, 400},
                      RedrawCase{"TurnedShrunkMerge", {90, 30, 20}, kModeHexagonal, kColorMerge, 400},
                      RedrawCase{"TurnedShrunkXor", {300, 17, 25}, kModeSquare, kColorXor, 400},
                      // the sheets coincide: every hole is a double hole
                      RedrawCase{"CoincidentMerge", {0, 0, 40}, kModeSquare, kColorMerge, 400}),
    [](const ::testing::TestParamInfo<RedrawCase>& info) { return std::string(info.param.name); });

// The colours of the layers are those the bitmap shows, in painting order.
TEST(PlainLayers, ColoursAndShapesOfEachMethod) {
  struct ColourCase {
    int ColorType;
    TColor sheet;
    std::vector<TColor> layers;  // fixed holes, moving holes, double holes
  };
  for (const ColourCase& c : {ColourCase{kColorMerge, 0x790000, {0xF70000, 0xF90000, clWhite}},
                              ColourCase{kColorXor, clWhite, {clBlue, clBlue, clWhite}}}) {
    SCOPED_TRACE("ColorType " + std::to_string(c.ColorType));
    Velmora v;
    v.DrawVelmora({{10, 0, 40}, kStartKind, &DrawingMethodOf(c.ColorType)}, 100, 100);
    const PlainPicture p = FlattenPicture(*v.Mfile);
    EXPECT_EQ(p.sheet, (TRect{0, 0, 4000, 4000}));
    EXPECT_EQ(p.sheetColor, c.sheet);
    std::vector<TColor> colours;
    for (const PlainLayer& l : p.layers) colours.push_back(l.color);
    EXPECT_EQ(colours, c.layers);
    ASSERT_EQ(p.layers.size(), 3u);
    // Every disc of both sheets once, as a disc.
    std::size_t discs = 0;
    for (const MetaRecord& r : v.Mfile->Records()) discs += r.kind == RecordKind::Ellipse;
    EXPECT_EQ(p.layers[0].shapes.size() + p.layers[1].shapes.size(), discs);
    for (std::size_t i : {0u, 1u}) {
      for (const RoundShape& s : p.layers[i].shapes) ASSERT_EQ(s.kind, RoundShape::Kind::Disc);
    }
    EXPECT_FALSE(p.layers[2].shapes.empty());
  }
}

struct SketchCase {
  const char* name;
  Sketch sketch;
  std::vector<RoundShape::Kind> common;  // the shapes of the double holes
};

void PrintTo(const SketchCase& c, std::ostream* os) { *os << c.name; }

class LayersAgainstPlayback : public ::testing::TestWithParam<SketchCase> {};

TEST_P(LayersAgainstPlayback, PaintThePlayedColours) {
  const SketchCase& c = GetParam();
  const TMetafile picture = Record(c.sketch);
  constexpr int kSize = 400;  // ten pixels per unit, so half units fall between pixels
  TBitmap bitmap;
  bitmap.SetSize(kSize, kSize);
  Play(picture, bitmap, {0, 0, kSize, kSize});
  if (c.sketch.method == pmMerge) bitmap.ReplaceColor(c.sketch.c1 | c.sketch.c2, clWhite);

  const PlainPicture p = FlattenPicture(picture);
  ASSERT_EQ(p.layers.size(), 3u);
  std::vector<RoundShape::Kind> common;
  for (const RoundShape& s : p.layers[2].shapes) common.push_back(s.kind);
  EXPECT_EQ(common, c.common);
  CheckLenses(p);
  std::string differences;
EXPECT_GE(Agreement(Paint(p, kSize), bitmap, differences), 0.999) << "first differences:" << differences;
}

using K = RoundShape::Kind;

INSTANTIATE_TEST_SUITE_P(
    Sketches, LayersAgainstPlayback,
    ::testing::Values(
        // Colours with distinct bytes show a swapped byte order; odd
        // diameters put centres on half units.
        SketchCase{"MergeOddDiameters",
                   {0x102030, 0x405060, 0x0a0b0c, pmMerge, {{3, 3, 18, 18}, {21, 5, 36, 20}}, {{12, 9, 29, 26}}},
                   {K::Lens, K::Lens}},
        SketchCase{"XorOtherColours",
                   {0x102030, 0x405060, 0x0a0b0c, pmXor, {{3, 3, 18, 18}, {21, 5, 36, 20}}, {{12, 9, 29, 26}}},
                   {K::Lens, K::Lens}},
        // Overlapping fixed discs are one hole; their double holes overlap.
        SketchCase{"XorOverlappingFixedDiscs",
                   {clWhite, clBlue, clYellow, pmXor, {{4, 4, 24, 24}, {14, 4, 34, 24}}, {{10, 14, 30, 34}}},
                   {K::Lens, K::Lens}},
        // A moving disc inside a fixed one, and a fixed one inside a moving
        // one: the smaller disc is the double hole.
        SketchCase{"MergeNestedDiscs",
                   {0x790000, 0xF70000, 0xF80000, pmMerge, {{2, 2, 22, 22}, {28, 28, 32, 32}}, {{8, 9, 16, 17}, {25, 25, 35, 35}}},
                   {K::Disc, K::Disc}},
        // A lens whose arc on the small disc turns more than half way.
        SketchCase{"MergeLargeArc",
                   {0x790000, 0xF70000, 0xF80000, pmMerge, {{4, 4, 36, 36}}, {{28, 14, 38, 24}}},
                   {K::Lens}},
        // Discs reaching beyond the square are cut at its edge; empty discs
        // fill nothing and discs that only touch share nothing.
        SketchCase{"MergeBeyondTheSquare",
                   {0x790000, 0xF70000, 0xF80000, pmMerge, {{-6, -6, 14, 14}, {20, 20, 20, 20}}, {{0, 0, 20, 20}, {30, 30, 50, 50}, {14, 0, 34, 20}}},
                   {K::Lens}}),
    [](const ::testing::TestParamInfo<SketchCase>& info) { return std::string(info.param.name); });

TEST(PlainLayers, PicturesOfAnotherShapeAreRejected) {
  struct Bad {
    const char* name;
    int side;
    std::function<void(TCanvas&)> draw;
  };
  auto background = [](TCanvas& c) {
    c.Pen.Style = psClear;
    c.SelectClipRect({0, 0, 40, 40});
    c.Brush.Color = clWhite;
    c.Rectangle(0, 0, 40, 40);
  };
  auto fixedDisc = [](TCanvas& c) {
    c.Brush.Color = clBlue;
    c.Ellipse(5, 5, 15, 15);
  };
  auto toXor = [](TCanvas& c) {
    c.Brush.Color = clYellow;
    c.Pen.Mode = pmXor;
  };
  const std::vector<Bad> cases{
      {"empty", 40, [](TCanvas&) {}},
      {"no size", 0,
       [&](TCanvas& c) {
         background(c);
         fixedDisc(c);
         toXor(c);
         c.Ellipse(8, 8, 18, 18);
       }},
      {"no raster mode change", 40,
       [&](TCanvas& c) {
         background(c);
         fixedDisc(c);
         c.Brush.Color = clYellow;
         c.Ellipse(8, 8, 18, 18);
       }},
      {"no clip", 40,
       [&](TCanvas& c) {
         c.Pen.Style = psClear;
         c.Brush.Color = clWhite;
         c.Rectangle(0, 0, 40, 40);
         fixedDisc(c);
         toXor(c);
         c.Ellipse(8, 8, 18, 18);
       }},
      {"two raster mode changes", 40,
       [&](TCanvas& c) {
         background(c);
         fixedDisc(c);
         toXor(c);
         c.Ellipse(8, 8, 18, 18);
         c.Pen.Mode = pmMerge;
         c.Ellipse(20, 20, 30, 30);
       }},
      {"a rectangle among the moving discs", 40,
       [&](TCanvas& c) {
         background(c);
         fixedDisc(c);
         toXor(c);
         c.Ellipse(8, 8, 18, 18);
         c.Rectangle(20, 20, 30, 30);
       }},
      {"moving discs of two colours", 40,
       [&](TCanvas& c) {
         background(c);
         fixedDisc(c);
         toXor(c);
         c.Ellipse(8, 8, 18, 18);
         c.Brush.Color = clWhite;
         c.Ellipse(20, 20, 30, 30);
       }},
      {"a background short of the clip", 40,
       [&](TCanvas& c) {
         c.Pen.Style = psClear;
         c.SelectClipRect({0, 0, 40, 40});
         c.Brush.Color = clWhite;
         c.Rectangle(0, 0, 40, 39);
         fixedDisc(c);
         toXor(c);
         c.Ellipse(8, 8, 18, 18);
       }},
      {"a disc with a clear brush", 40,
       [&](TCanvas& c) {
         background(c);
         c.Brush.Style = bsClear;
         c.Ellipse(5, 5, 15, 15);
         c.Brush.Style = bsSolid;
         toXor(c);
         c.Ellipse(8, 8, 18, 18);
       }},
      // Overlapping moving discs cancel under exclusive-or: only the raster
      // operation shows them.
      {"overlapping moving discs under exclusive-or", 40,
       [&](TCanvas& c) {
         background(c);
         c.Brush.Color = 0x405060;
         c.Ellipse(5, 5, 15, 15);
         c.Brush.Color = 0x0a0b0c;
         c.Pen.Mode = pmXor;
         c.Ellipse(8, 8, 18, 18);
         c.Ellipse(12, 12, 22, 22);
       }},
  };
  for (const Bad& b : cases) {
    SCOPED_TRACE(b.name);
    TMetafile picture;
    picture.SetHeight(b.side);
    picture.SetWidth(b.side);
    {
      TMetafileCanvas canvas(picture);
      b.draw(canvas);
    }
    EXPECT_THROW(FlattenPicture(picture), std::invalid_argument);
    const auto details = ThrownDetails([&] { FlattenPicture(picture); });
    ASSERT_TRUE(details);
    EXPECT_EQ(details->Kind(), ErrorKind::kPlainLayers);
    // The SVG writer refuses them through the flattening.
    EXPECT_THROW(WriteSvg(picture), std::invalid_argument);
  }
}

}  // namespace
}  // namespace velmora
