#include "arith/extended.h"
#include "model/lattice_walk.h"
#include "model/lattice_walker.h"
#include "model/parameters.h"
#include "model/lattice_geometry.h"
#include "picture/drawing.h"
#include "picture/metafile.h"
#include "support/drawing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <random>
#include <stdexcept>
#include <vector>

namespace velmora {
namespace {

struct Sheets {
  DrawingParameters params;
  std::vector<MetaRecord> records;
  std::vector<TRect> fixed;   // ellipse boxes before the change of raster mode
  std::vector<TRect> moving;  // and after it
  TPen finalPen;
  TBrush finalBrush;
};

// Records the lattice drawing for the given positions, the way the redraw does.
Sheets Record(ScrollPositions positions, int mode, int ColorType) {
  Sheets s;
  s.params = ParametersFor(SettingsOf(positions, mode, ColorType));
  const DrawingMethod& triple = *s.params.method;
  TMetafile picture;
  picture.SetWidth(4000);
  picture.SetHeight(4000);
  TMetafileCanvas canvas(picture);
  DrawvelmoraMeta(s.params, canvas, 4000, triple.c1, triple.c2, triple.c3);
  s.finalPen = canvas.Pen;
  s.finalBrush = canvas.Brush;
  s.records = picture.Records();
  bool afterMode = false;
  for (const MetaRecord& r : s.records) {
    if (r.kind == RecordKind::SetRop2) afterMode = true;
    if (r.kind == RecordKind::Ellipse) (afterMode ? s.moving : s.fixed).push_back(r.rect);
  }
  return s;
}

TRect Disc(int x, int y, int r) { return {x - r, y - r, x + r, y + r}; }

struct CountCase {
  ScrollPositions positions;
  int mode;
  int ColorType;
  std::size_t discsPerSheet;
  TRect firstFixed;
};

// The walk reads a rounded centre off the bits of its shifted double: the
// whole range it uses, negative values included, on every byte order.
TEST(Lattice, ShiftedDoublesGiveTheirIntegers) {
  for (const int n : {0, 1, -1, 2, -2, 12345, -98765, (1 << 30) - 1, -(1 << 30), 1 << 30}) {
    EXPECT_EQ(ShiftedInteger(0x1.8p52 + n), n);
  }
}

// A walker that keeps the fixed sheet and the columns between walks gives
// the centres a fresh walk gives, whatever changes from one to the next.
TEST(Lattice, AWalkerGivesWhatAFreshWalkGives) {
  const ExtendedPrecisionScope extended;
  std::mt19937 random(18122026);
  const auto in = [&](int lo, int hi) { return lo + static_cast<int>(random() % (hi - lo + 1)); };
  LatticeWalker walker;
  ScrollPositions positions{10, 0, 40};
  const LatticeKind* kind = kStartKind;
  int size = 4000;
  for (int step = 0; step < 80; ++step) {
    switch (in(0, 5)) {
      case 0: positions.density = in(10, 80); break;
      case 1: kind = PickRow(kLatticeKinds, in); break;
      case 2: size = size == 4000 ? 3001 : 4000; break;
      case 3: positions.ratio = in(0, 30); break;
      default: positions.rotation = in(0, 360); break;
    }
    SCOPED_TRACE(testing::Message() << "step " << step << ", " << kind->name << ", size " << size << ", positions "
                                    << positions.rotation << " " << positions.ratio << " " << positions.density);
    DrawingParameters kept = ParametersFor({positions, kind, kStartMethod});
    DrawingParameters fresh = kept;
    LatticeCentres a, b;
    walker.Walk(kept, size, a);
    WalkLattice(fresh, size, b);
    ASSERT_EQ(kept.rr2, fresh.rr2);
    ASSERT_TRUE(std::equal(a.fixed.begin(), a.fixed.end(), b.fixed.begin(), b.fixed.end(),
                           [](const Centre& x, const Centre& y) { return x.X == y.X && x.Y == y.Y; }));
    ASSERT_TRUE(std::equal(a.moving.begin(), a.moving.end(), b.moving.begin(), b.moving.end(),
                           [](const Centre& x, const Centre& y) { return x.X == y.X && x.Y == y.Y; }));
  }
}

TEST(Lattice, DiscCountsAndFirstDiscs) {
  const CountCase cases[] = {
      // start: 42 columns of 36, first column at x 181 starting half a pitch down
      {{10, 0, 40}, 6, 2, 1512, {148, 217, 214, 283}},
      {{10, 0, 40}, 4, 2, 1296, {163, 163, 237, 237}},
      {{10, 0, 10}, 4, 2, 81, Disc(400, 400, 148)},
      {{10, 0, 10}, 6, 2, 93, {0, 0, 0, 0}},
      {{10, 0, 80}, 6, 2, 6048, {0, 0, 0, 0}},
      {{10, 0, 80}, 4, 2, 5184, {0, 0, 0, 0}},
      {{90, 0, 16}, 6, 2, 246, {0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "density " << c.positions.density << " mode " << c.mode);
    const Sheets s = Record(c.positions, c.mode, c.ColorType);
    EXPECT_EQ(s.fixed.size(), c.discsPerSheet);
    EXPECT_EQ(s.moving.size(), c.discsPerSheet);
    if (!c.firstFixed.IsEmpty()) {
      ASSERT_FALSE(s.fixed.empty());
      EXPECT_EQ(s.fixed.front(), c.firstFixed);
    }
  }
}

TEST(Lattice, StartStateColumnsAndRows) {
  const Sheets s = Record({10, 0, 40}, 6, 2);
  ASSERT_GE(s.fixed.size(), 72u);
  EXPECT_EQ(s.fixed[1], (TRect{148, 317, 214, 383}));
  // The second column is not shifted: it starts on rowStart 200 at x 181 + 86.60 -> 268.
  EXPECT_EQ(s.fixed[36], Disc(268, 200, 33));
  // Every lattice coordinate stays strictly below 3800.
  for (const TRect& r : s.fixed) {
    EXPECT_LT((r.Left + r.Right) / 2, 3800);
    EXPECT_LT((r.Top + r.Bottom) / 2, 3800);
  }
}

TEST(Lattice, OddPitchAlternatesItsSpacing) {
  // dd 57: shifted columns start at 204.5; the halves go to the even neighbour.
  const Sheets s = Record({10, 0, 70}, 6, 2);
  ASSERT_GE(s.fixed.size(), 3u);
  const int expectedY[] = {204, 262, 318, 376};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ((s.fixed[i].Top + s.fixed[i].Bottom) / 2, expectedY[i]) << i;
  }
}

TEST(Lattice, ExtendedPrecisionDecidesTheMovingSheetsTies) {
  // theta 0, red 0.7, dd 50: the moving centres land exactly on halves, which
  // go to the even neighbour. Double precision would move some by one unit.
  const Sheets s = Record({0, 30, 80}, 6, 2);
  EXPECT_EQ(s.params.rr, 16);
  EXPECT_EQ(s.params.rr2, 11);
  const int expectedY[] = {758, 792, 828, 862, 898, 932, 968, 1002};
  ASSERT_GE(s.moving.size(), 8u);
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ((s.moving[i].Left + s.moving[i].Right) / 2, 727) << i;
    EXPECT_EQ((s.moving[i].Top + s.moving[i].Bottom) / 2, expectedY[i]) << i;
    EXPECT_EQ(s.moving[i].Width(), 22) << i;
  }
}

TEST(Lattice, QuarterTurnDiscsCrossTheEdge) {
  const Sheets s = Record({90, 0, 16}, 6, 2);
  int crossing = 0;
  int outside = 0;
  int lowest = 0;
  int highest = 0;
  for (const TRect& r : s.moving) {
    lowest = std::min({lowest, r.Left, r.Top});
    highest = std::max({highest, r.Right, r.Bottom});
    const bool inside = r.Left >= 0 && r.Top >= 0 && r.Right <= 4000 && r.Bottom <= 4000;
    const bool disjoint = r.Right <= 0 || r.Bottom <= 0 || r.Left >= 4000 || r.Top >= 4000;
    if (disjoint) ++outside;
    else if (!inside) ++crossing;
  }
  EXPECT_EQ(crossing, 16);
  EXPECT_EQ(outside, 16);
  EXPECT_EQ(lowest, -456);
  EXPECT_EQ(highest, 4456);
}

TEST(Lattice, UnturnedUnshrunkSheetCoversTheFixedOne) {
  for (int mode : {4, 6}) {
    const Sheets s = Record({0, 0, 40}, mode, 3);
    EXPECT_EQ(s.moving, s.fixed) << "mode " << mode;
  }
}

TEST(Lattice, RecordsTheSheetThenBothLatticesInOrder) {
  const Sheets s = Record({10, 0, 40}, 6, 3);
  ASSERT_GE(s.records.size(), 6u);
  EXPECT_EQ(s.records[0].kind, RecordKind::SelectPen);
  EXPECT_EQ(s.records[0].penStyle, psClear);
  EXPECT_EQ(s.records[1].kind, RecordKind::SelectBrush);
  EXPECT_EQ(s.records[1].color, clWhite);
  EXPECT_EQ(s.records[2].kind, RecordKind::Rectangle);
  EXPECT_EQ(s.records[2].rect, (TRect{0, 0, 4000, 4000}));
  EXPECT_EQ(s.records[3].kind, RecordKind::SelectBrush);
  EXPECT_EQ(s.records[3].color, clBlue);
  // After the fixed sheet: yellow brush, then exclusive-or, then the discs.
  const std::size_t k = 4 + s.fixed.size();
  ASSERT_GT(s.records.size(), k + 2);
  EXPECT_EQ(s.records[k].kind, RecordKind::SelectBrush);
  EXPECT_EQ(s.records[k].color, clYellow);
  EXPECT_EQ(s.records[k + 1].kind, RecordKind::SetRop2);
  EXPECT_EQ(s.records[k + 1].mode, pmXor);
  EXPECT_EQ(s.records.size(), k + 2 + s.moving.size());
  // The canvas is left as the moving sheet was drawn.
  EXPECT_EQ(s.finalPen.Mode, pmXor);
  EXPECT_EQ(s.finalBrush.Color, clYellow);
}

TEST(Lattice, MovingDiscsScaleWithTheSheet) {
  const Sheets s = Record({10, 30, 40}, 6, 2);
  EXPECT_EQ(s.params.rr2, 23);  // Round(33 * 0.7)
  for (const TRect& r : s.moving) ASSERT_EQ(r.Width(), 46);
}

}  // namespace
}  // namespace velmora

namespace velmora {
namespace {

// The redraw records through the lattice walked in doubles and the circles
// taken in one go; the plain drawing walks it point by point in extended
// reals, one Ellipse at a time. Both must record the same picture and leave
// the same rr2, on seeded settings of every kind.
TEST(Lattice, FastRecordingEqualsThePlainDrawing) {
  std::mt19937 random(20261216);
  for (int i = 0; i < 60; ++i) {
    const ScrollPositions positions{static_cast<int>(random() % 361), static_cast<int>(random() % 31),
                                    10 + static_cast<int>(random() % 71)};
    const auto in = [&](int lo, int hi) { return lo + static_cast<int>(random() % (hi - lo + 1)); };
    const Settings settings{positions, PickRow(kLatticeKinds, in), PickRow(kDrawingMethods, in)};
    SCOPED_TRACE(testing::Message() << positions.rotation << " " << positions.ratio << " "
                                    << positions.density << " " << RowName(settings));
    const DrawingMethod& triple = *settings.method;
    DrawingParameters plain = ParametersFor(settings);
    DrawingParameters fast = plain;
    const ExtendedPrecisionScope extended;
    TMetafile a, b;
    for (TMetafile* m : {&a, &b}) {
      m->SetWidth(4000);
      m->SetHeight(4000);
    }
    {
      TMetafileCanvas canvas(a);
      DrawvelmoraMeta(plain, static_cast<TCanvas&>(canvas), 4000, triple.c1, triple.c2, triple.c3);
    }
    LatticeCentres centres;
    {
      TMetafileCanvas canvas(b);
      DrawvelmoraMeta(fast, canvas, 4000, triple.c1, triple.c2, triple.c3, centres);
    }
    ASSERT_EQ(a.Records(), b.Records());
    EXPECT_EQ(plain.rr2, fast.rr2);
    std::size_t ellipses = 0;
    for (const MetaRecord& r : a.Records()) ellipses += r.kind == RecordKind::Ellipse;
    EXPECT_EQ(centres.fixed.size() + centres.moving.size(), ellipses);
  }
}

// Circles taken in one go are refused where one Ellipse would be, at the same
// circle, after recording those before it.
TEST(Metafile, CirclesOutOfRangeAreRefusedOneByOne) {
  TMetafile picture;
  picture.SetWidth(4000);
  picture.SetHeight(4000);
  TMetafileCanvas canvas(picture);
  canvas.Pen.Style = psClear;
  const Centre centres[] = {{10, 10}, {20, 20}, {TMetafileCanvas::kMaxCoordinate, 5}, {30, 30}};
  EXPECT_THROW(canvas.Circles(centres, 4, 3), std::out_of_range);
  std::size_t ellipses = 0;
  for (const MetaRecord& r : picture.Records()) ellipses += r.kind == RecordKind::Ellipse;
  EXPECT_EQ(ellipses, 2u);
}

// What a lattice's basis gives, against lattices whose answers are known:
// the two kinds of the table, the hexagonal lattice written another way, a
// square lattice turned by 45 degrees, a rectangular one and a brick wall.
TEST(LatticeGeometry, KnownLatticesFromTheirBasis) {
  const long double root3 = std::sqrt(3.0L), root2 = std::sqrt(2.0L);
  const long double brick = std::atan(0.5L) * 180 / 3.141592653589793238L;  // 26.565 degrees
  const struct {
    const char* name;
    PitchMultiple step;
    bool staggered;
    int symmetry;  // half degrees
    std::vector<long double> rows;
    long double cell, nearest;
    std::size_t upToOrder3;  // reciprocal vectors of order 1 to 3
  } cases[] = {
      {"square", {1, 1}, false, 180, {0, 90}, 1, 1, 24},
      {"hexagonal", {3, 2}, true, 120, {30, 90, 150}, root3 / 2, 1, 36},
      {"hexagonal as Sqrt(12) / 4", {12, 4}, true, 120, {30, 90, 150}, root3 / 2, 1, 36},
      {"square turned by 45 degrees", {1, 2}, true, 180, {45, 135}, 0.5L, 1 / root2, 24},
      {"rectangle", {4, 1}, false, 360, {0, 90}, 2, 1, 24},
      {"brick", {1, 1}, true, 360, {brick, 90, 180 - brick}, 1, 1, 36},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const LatticeKind kind{99, "test", "test", c.step, c.staggered, {}};
    const LatticeGeometry g = MakeGeometry(kind);
    EXPECT_EQ(g.symmetry, c.symmetry);
    EXPECT_NEAR(static_cast<double>(g.cell), static_cast<double>(c.cell), 1e-15);
    EXPECT_NEAR(static_cast<double>(g.nearest), static_cast<double>(c.nearest), 1e-15);
    std::vector<long double> rows;
    for (const RowFamily& f : g.families) {
      rows.push_back(f.rows);
      // Across its rows, one row spacing from one to the next: a whole
      // number of cycles between any two holes.
      EXPECT_NEAR(static_cast<double>(f.spacing * std::hypot(f.across.x, f.across.y)), 1, 1e-15);
      for (const PlaneVector& a : g.basis) {
        const long double cycles = f.across.x * a.x + f.across.y * a.y;
        EXPECT_NEAR(static_cast<double>(cycles), std::round(static_cast<double>(cycles)), 1e-12);
      }
    }
    std::sort(rows.begin(), rows.end());
    ASSERT_EQ(rows.size(), c.rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) EXPECT_NEAR(static_cast<double>(rows[i]), static_cast<double>(c.rows[i]), 1e-9);
    const std::vector<ReciprocalVector> vectors = g.Reciprocals(3);
    EXPECT_EQ(vectors.size(), c.upToOrder3);
    // The first-order vectors are the families', either way.
    EXPECT_EQ(std::count_if(vectors.begin(), vectors.end(), [](const ReciprocalVector& v) { return v.order == 1; }),
              static_cast<std::ptrdiff_t>(2 * g.families.size()));
  }
  // The rows of the table are worked out once, as MakeGeometry would.
  for (const LatticeKind& kind : kLatticeKinds) {
    EXPECT_EQ(GeometryOf(kind).symmetry, MakeGeometry(kind).symmetry) << kind.name;
    EXPECT_EQ(GeometryOf(kind).families.size(), MakeGeometry(kind).families.size()) << kind.name;
  }
}

}  // namespace
}  // namespace velmora
