#include "arith/extended.h"
#include "error_details.h"
#include "picture/drawing.h"
#include "raster/play.h"
#include "render/redraw.h"
#include "support/drawing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <new>
#include <set>
#include <stdexcept>
#include <system_error>
#include <random>
#include <thread>
#include <vector>

// Allocation failures on demand for the thread that asks for them: with
// failAfter at n, the allocation after the next n ones fails.
namespace {
thread_local long failAfter = -1;

void* Allocate(std::size_t size) {
  if (failAfter >= 0 && failAfter-- == 0) throw std::bad_alloc();
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
}  // namespace

void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace velmora {
namespace {


std::map<TColor, long> Histogram(const TBitmap& bm, const TRect& area) {
  std::map<TColor, long> h;
  for (int y = area.Top; y < area.Bottom; ++y)
    for (int x = area.Left; x < area.Right; ++x) ++h[bm.ColorAt(x, y)];
  return h;
}

std::set<TColor> Colours(const std::map<TColor, long>& h) {
  std::set<TColor> s;
  for (const auto& [c, n] : h) s.insert(c);
  return s;
}

struct ViewCase {
  int W, H;
  TRect view;
};

TEST(ViewSquare, LargestCentredSquare) {
  const ViewCase cases[] = {
      {698, 621, {39, 0, 659, 620}}, {621, 698, {0, 39, 620, 659}}, {800, 400, {200, 0, 600, 400}},
      {401, 401, {0, 0, 400, 400}},  {0, 0, {0, 0, 0, 0}},          {1, 9, {0, 4, 0, 4}},
      {0, 500, {0, 250, 0, 250}},
  };
  for (const auto& c : cases) EXPECT_EQ(ViewSquare(c.W, c.H), c.view) << c.W << "x" << c.H;
}

TEST(Redraw, StartStateAtTheDesignSize) {
  Velmora v;
  const DrawingParameters p = v.DrawVelmora({{10, 0, 40}}, 698, 621);
  EXPECT_EQ(p.dd, 100);
  EXPECT_EQ(p.rr, 33);
  EXPECT_EQ(p.rr2, 33);
  ASSERT_EQ(v.wbm.Width(), 698);
  ASSERT_EQ(v.wbm.Height(), 621);
  // The margins beside and below the view square stay white.
  for (const TRect& margin : {TRect{0, 0, 39, 621}, TRect{659, 0, 698, 621}, TRect{0, 620, 698, 621}}) {
    EXPECT_EQ(Colours(Histogram(v.wbm, margin)), std::set<TColor>{clWhite});
  }
  // The view square holds the sheet, single holes of each sheet, and white
  // where light passes through both; never the double-hole colour itself.
  const auto h = Histogram(v.wbm, {39, 0, 659, 620});
  EXPECT_EQ(Colours(h), (std::set<TColor>{0x790000, 0xF70000, 0xF90000, clWhite}));
  EXPECT_GT(h.at(0x790000), h.at(clWhite));
  // The corner of the view square is sheet (the lattice field leaves a margin).
  EXPECT_EQ(v.wbm.ColorAt(39, 0), 0x790000u);
  EXPECT_EQ(v.wbm.ColorAt(658, 619), 0x790000u);

  EXPECT_EQ(v.Mfile->Width(), 4000);
  EXPECT_EQ(v.Mfile->Height(), 4000);
  const auto& r = v.Mfile->Records();
  ASSERT_FALSE(r.empty());
  EXPECT_EQ(r.front().kind, RecordKind::ClipRect);
  EXPECT_EQ(r.front().rect, (TRect{0, 0, 4000, 4000}));
}

struct MethodCase {
  ScrollPositions positions;
  int mode;
  int ColorType;
  int W, H;
  std::set<TColor> allowed;
};

TEST(Redraw, OnlyTheColoursOfTheMethod) {
  const std::set<TColor> merge{0x790000, 0xF70000, 0xF90000, clWhite};
  const std::set<TColor> xorColours{clBlue, clWhite};
  const MethodCase cases[] = {
      {{10, 0, 40}, 6, 2, 698, 621, merge},  {{10, 0, 40}, 6, 3, 698, 621, xorColours},
      {{200, 17, 80}, 4, 2, 512, 700, merge}, {{200, 17, 80}, 4, 3, 512, 700, xorColours},
      {{360, 30, 10}, 6, 2, 300, 300, merge}, {{90, 5, 16}, 6, 3, 1400, 1300, xorColours},
      // Unturned and unshrunk: every hole is a double hole.
      {{0, 0, 40}, 6, 2, 400, 400, {0x790000, clWhite}}, {{0, 0, 40}, 4, 3, 400, 400, {clWhite}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.positions.rotation << "," << c.positions.ratio << ","
                                    << c.positions.density << " mode " << c.mode << " ColorType "
                                    << c.ColorType << " " << c.W << "x" << c.H);
    Velmora v;
    v.DrawVelmora(SettingsOf(c.positions, c.mode, c.ColorType), c.W, c.H);
    const auto h = Histogram(v.wbm, v.wbm.BoundsRect());
    EXPECT_EQ(Colours(h), c.allowed);
  }
}

TEST(Redraw, ExclusiveOrLeavesThePlayedPictureUnchanged) {
  Velmora v;
  v.DrawVelmora(SettingsOf({33, 12, 55}, kModeHexagonal, kColorXor), 640, 480);
  TBitmap played;
  played.SetSize(640, 480);
  Play(*v.Mfile, played, ViewSquare(640, 480));
  EXPECT_TRUE(played == v.wbm);
}

TEST(Redraw, TwoThreadsAndBandsGiveThePixelsOfOnePlainPass) {
  // 698 x 621 is played in two halves straight from the shapes, 1500 x 1100
  // in bands sorted out per thread; 1 x 2 in two one-row halves. The plain
  // pass fills with the reference filler and turns double holes white in a
  // pass of its own, where the redraw lets its merges do that.
  struct Case {
    int W, H;
  } cases[] = {{698, 621}, {1500, 1100}, {1, 2}, {3, 5}};
  // Densest; exact halves of the moving sheet; discs across the square's edge.
  const ScrollPositions positions[] = {{10, 0, 80}, {0, 30, 80}, {90, 0, 16}};
  for (const auto& c : cases) {
    for (const ScrollPositions& p : positions) {
      for (const DrawingMethod& method : kDrawingMethods) {
        Velmora v;
        v.DrawVelmora({p, kStartKind, &method}, c.W, c.H);
        TBitmap plain;
        plain.SetSize(c.W, c.H);
        Play(*v.Mfile, plain, ViewSquare(c.W, c.H));
        if (const auto whitening = method.Whitening()) plain.ReplaceColor(whitening->first, whitening->second);
        EXPECT_TRUE(plain == v.wbm) << c.W << " x " << c.H << ", " << method.name
                                    << ", positions " << p.rotation << " " << p.ratio << " "
                                    << p.density;
      }
    }
  }
}

// The discs are painted straight from the lattice; the recorded picture
// played with the reference filler, and the double holes then turned white
// in a pass of their own, must give the very same pixels: on seeded
// settings of every kind, on one thread and two, at sizes whose discs take
// the masks of one to four blocks, or the shapes of any size (a square of
// 621 pixels shares no factor with 4000, so its phases are not tabled), at
// rows 4 KiB apart, in bands, and smaller than a block.
TEST(Redraw, PaintedDiscsEqualThePlayedPictureOnSeededSettings) {
  struct Size {
    int W, H;
  } sizes[] = {{698, 621}, {1024, 1024}, {621, 700}, {1500, 1100}, {2000, 300}, {7, 9}, {40, 30}};
  std::mt19937 random(16122026);
  for (const Size& size : sizes) {
    for (int i = 0; i < 6; ++i) {
      const ScrollPositions p{static_cast<int>(random() % 361), static_cast<int>(random() % 31),
                              10 + static_cast<int>(random() % 71)};
      const auto in = [&](int lo, int hi) { return lo + static_cast<int>(random() % (hi - lo + 1)); };
      const Settings settings{p, PickRow(kLatticeKinds, in), PickRow(kDrawingMethods, in)};
      const int threads = 1 + static_cast<int>(random() % 2);
      SCOPED_TRACE(testing::Message() << size.W << " x " << size.H << ", positions " << p.rotation
                                      << " " << p.ratio << " " << p.density << ", " << RowName(settings)
                                      << ", threads " << threads);
      Velmora v;
      v.LimitThreads(threads);
      v.DrawVelmora(settings, size.W, size.H);
      TBitmap plain;
      plain.SetSize(size.W, size.H);
      Play(*v.Mfile, plain, ViewSquare(size.W, size.H));
      if (const auto whitening = settings.method->Whitening()) plain.ReplaceColor(whitening->first, whitening->second);
      EXPECT_TRUE(plain == v.wbm);
    }
  }
}

// Drawn in strips, the view has the rows of the whole bitmap: at strip
// heights that cut through the discs of every density (one row, a few, a
// prime, a band's worth, more than the view), at odd sizes and sizes whose
// square starts below the first strip or ends in a short last one, on one
// thread and two, and with strips painted in tiles whose edges cut through
// discs too.
TEST(Redraw, StripsHoldTheRowsOfTheWholeBitmap) {
  struct Size {
    int W, H;
  } sizes[] = {{333, 211}, {257, 257}, {698, 621}, {211, 333}, {1000, 37}, {1, 5}};
  const ScrollPositions positions[] = {{10, 0, 80}, {33, 5, 71}, {0, 30, 80}, {90, 0, 16}, {359, 30, 10}};
  struct Cut {
    int rows, columns;
  } cuts[] = {{1, Velmora::kStripTileColumns}, {7, Velmora::kStripTileColumns}, {13, 100},
              {64, 333},                       {500, 64},                       {9, 1}};
  std::mt19937 random(18122026);
  for (const Size& size : sizes) {
    for (const ScrollPositions& p : positions) {
      const auto in = [&](int lo, int hi) { return lo + static_cast<int>(random() % (hi - lo + 1)); };
      const Settings settings{p, PickRow(kLatticeKinds, in), PickRow(kDrawingMethods, in)};
      Velmora whole;
      const DrawingParameters expected = whole.DrawVelmora(settings, size.W, size.H);
      for (const Cut& cut : cuts) {
        if (cut.columns == 1 && size.W > 333) continue;  // a tile a column: slow, and the small sizes show it
        SCOPED_TRACE(testing::Message() << size.W << " x " << size.H << ", positions " << p.rotation << " "
                                        << p.ratio << " " << p.density << ", " << RowName(settings) << ", strips of "
                                        << cut.rows << " rows in tiles of " << cut.columns);
        Velmora v;
        v.LimitThreads(1 + static_cast<int>(random() % 2));
        TBitmap joined;
        joined.SetSize(size.W, size.H);
        int next = 0;
        const DrawingParameters drawn = v.DrawVelmoraInStrips(
            settings, size.W, size.H, cut.rows,
            [&](const Velmora::Strip& strip, int top) {
              ASSERT_EQ(top, next);
              ASSERT_EQ(strip.width, size.W);
              ASSERT_EQ(strip.height, std::min(cut.rows, size.H - top));
              for (int y = 0; y < strip.height; ++y) std::copy_n(strip.Row(y), size.W, joined.ScanLine(top + y));
              next = top + strip.height;
            },
            cut.columns);
        EXPECT_EQ(next, size.H);
        EXPECT_TRUE(joined == whole.wbm);
        EXPECT_EQ(v.wbm.Width(), 0);
        EXPECT_EQ(drawn.rr2, expected.rr2);
        EXPECT_EQ(v.Mfile->Records(), whole.Mfile->Records());
      }
    }
  }
}

// Strips reach sides no bitmap can have, up to twice a bitmap's side, and
// refuse beyond that as the whole bitmap refuses beyond its own; strips of
// no rows or tiles of no columns are refused before anything is drawn, and
// what the strip's taker throws ends the redraw with no picture left half
// made.
TEST(Redraw, StripsRefuseWhatTheyCannotDraw) {
  Velmora v;
  const auto nothing = [](const Velmora::Strip&, int) {};
  EXPECT_THROW(v.DrawVelmoraInStrips({{10, 0, 40}}, 100, 100, 0, nothing), std::invalid_argument);
  EXPECT_THROW(v.DrawVelmoraInStrips({{10, 0, 40}}, 100, 100, 5, nothing, 0), std::invalid_argument);
  EXPECT_THROW(v.DrawVelmoraInStrips({{10, 0, 40}}, 100, 100, 5, nothing, TBitmap::kMaxSide + 1),
               std::invalid_argument);
  for (const auto& size : {std::pair{10, Velmora::kMaxStripSide + 1}, std::pair{Velmora::kMaxStripSide + 1, 1}}) {
    // Named apart from the pair: clang 14 lets no lambda capture a structured binding.
    const int W = size.first, H = size.second;
    const auto refused = ThrownDetails([&] { v.DrawVelmoraInStrips({{10, 0, 40}}, W, H, 64, nothing); });
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->Kind(), ErrorKind::kBitmapSize);
    EXPECT_EQ(Values(*refused, 3), (std::vector<long long>{W, H, Velmora::kMaxStripSide}));
  }
  // Taller than a bitmap can be: the rows of a thin view all arrive.
  long rows = 0;
  v.DrawVelmoraInStrips({{10, 0, 40}}, 3, TBitmap::kMaxSide + 5, 4096,
                        [&](const Velmora::Strip& strip, int) { rows += strip.height; });
  EXPECT_EQ(rows, TBitmap::kMaxSide + 5);

  const int dd = v.DrawVelmora({{10, 0, 40}}, 50, 50).dd;
  int strips = 0;
  EXPECT_THROW(v.DrawVelmoraInStrips({{10, 0, 60}}, 50, 50, 10,
                                     [&](const Velmora::Strip&, int) {
                                       if (++strips == 2) throw std::runtime_error("disk full");
                                     }),
               std::runtime_error);
  EXPECT_EQ(strips, 2);
  EXPECT_EQ(v.wbm.Width(), 0);
  EXPECT_TRUE(v.Mfile->Records().empty());
  EXPECT_EQ(v.Parameters().dd, dd);
  EXPECT_NE(DrawingParametersOf({{10, 0, 60}}).dd, dd);
}

// The picture played by the band painter, as the copy to the clipboard
// plays it, gives the pixels of the plain playing of the recorded picture:
// in colour merge without the double holes turned white, at sides that share
// no factor with the logical square and at the copy's own, after a drag
// (the view's kept fixed sheet must not leak into it) and for no picture.
TEST(Redraw, PlayedPictureEqualsThePlainPlaying) {
  std::mt19937 random(2000);
  Velmora v;
  TBitmap fast, plain;
  v.PlayPicture(fast, 7);
  plain.SetSize(7, 7);
  EXPECT_TRUE(fast == plain) << "no picture is white";
  for (const int side : {2000, 621, 1, 1001}) {
    for (int i = 0; i < 4; ++i) {
      const auto in = [&](int lo, int hi) { return lo + static_cast<int>(random() % (hi - lo + 1)); };
      const Settings settings{{in(0, 360), in(0, 30), in(10, 80)}, PickRow(kLatticeKinds, in),
                              PickRow(kDrawingMethods, in)};
      SCOPED_TRACE(testing::Message() << "side " << side << ", " << RowName(settings));
      v.DrawVelmora(settings, 698, 621);
      Settings dragged = settings;
      dragged.positions.rotation = (settings.positions.rotation + 1) % 361;
      v.DrawVelmora(dragged, 698, 621);
      v.PlayPicture(fast, side);
      plain.SetSize(side, side);
      Play(*v.Mfile, plain, plain.BoundsRect());
      EXPECT_TRUE(fast == plain);
    }
  }
}

TEST(Redraw, RepeatedRedrawsAreIdentical) {
  Velmora v;
  v.DrawVelmora({{77, 9, 61}}, 698, 621);
  const TBitmap first = v.wbm;
  const auto firstRecords = v.Mfile->Records();
  v.DrawVelmora({{77, 9, 61}}, 300, 200);  // something else in between
  v.DrawVelmora({{77, 9, 61}}, 698, 621);
  EXPECT_TRUE(first == v.wbm);
  EXPECT_EQ(firstRecords, v.Mfile->Records());
}

// A redraw that only turns or shrinks the moving sheet paints it onto the
// fixed sheet's rows kept from before; every other change must be painted
// afresh. A seeded walk of steps, mostly drags, each redraw held to a fresh
// redraw of the same input: on one and two threads, at sizes painted
// directly and in bands, with changes of density, size (of the bitmap alone,
// keeping the view square, and of the square), lattice and method between
// the drags, and the same input twice in a row.
TEST(Redraw, KeepingTheFixedSheetGivesThePixelsOfAFreshRedraw) {
  struct Size {
    int W, H;
  } sizes[] = {{120, 90}, {121, 90}, {120, 91}, {90, 120}, {1500, 1100}, {33, 700},
               // One pixel for 10, 8 and 5 logical units: the discs keep their
               // size in fine units while the pixel grid changes.
               {400, 400}, {500, 500}, {800, 800}};
  std::mt19937 random(17122026);
  const auto in = [&](int lo, int hi) { return lo + static_cast<int>(random() % (hi - lo + 1)); };
  for (int threads : {1, 2}) {
    Velmora kept;
    kept.LimitThreads(threads);
    Settings s;
    ScrollPositions& p = s.positions;
    Size size = sizes[0];
    for (int step = 0; step < 160; ++step) {
      switch (in(0, 17)) {
        case 0: p.density = in(10, 80); break;
        // A step of the density's arrows: neighbouring densities often keep
        // the radius and change only the pitch.
        case 1: case 2: p.density = std::clamp(p.density + (in(0, 1) ? 1 : -1), 10, 80); break;
        case 3: size = sizes[in(0, 3)]; break;
        case 4: size = sizes[in(4, 5)]; break;
        case 5: s.kind = PickRow(kLatticeKinds, in); break;
        case 6: s.method = PickRow(kDrawingMethods, in); break;
        case 7: break;  // the same again
        case 8: case 9: case 10: case 11: p.ratio = in(0, 30); break;
        case 12: size = sizes[in(6, 8)]; break;
        case 13: kept.ForgetKept(); break;
        default: p.rotation = in(0, 360); break;
      }
      SCOPED_TRACE(testing::Message() << "step " << step << ", threads " << threads << ", "
                                      << size.W << " x " << size.H << ", positions "
                                      << p.rotation << " " << p.ratio << " " << p.density
                                      << ", " << RowName(s));
      kept.DrawVelmora(s, size.W, size.H);
      Velmora fresh;
      fresh.LimitThreads(threads);
      fresh.DrawVelmora(s, size.W, size.H);
      ASSERT_TRUE(kept.wbm == fresh.wbm);
    }
  }
}

// Memory that fails while the fixed sheet's rows would be kept costs only
// the keeping: every redraw of a drag still shows its own picture.
TEST(Redraw, ADragWithoutMemoryToKeepTheFixedSheetStillDrawsRight) {
  const ScrollPositions drag[] = {{10, 0, 60}, {11, 0, 60}, {12, 1, 60}, {13, 1, 60}};
  std::vector<TBitmap> expected;
  for (const ScrollPositions& p : drag) {
    Velmora fresh;
    fresh.DrawVelmora(Settings{p}, 150, 100);
    expected.push_back(fresh.wbm);
  }
  long failures = 0;
  for (long k = 0; k < 100000; ++k) {
    Velmora v;
    bool failed = false;
    for (std::size_t i = 0; i < std::size(drag); ++i) {
      if (i == 1) failAfter = k;  // in the drag, where the keeping starts
      try {
        v.DrawVelmora(Settings{drag[i]}, 150, 100);
        EXPECT_TRUE(v.wbm == expected[i]) << "allocation " << k << ", step " << i;
      } catch (const std::exception&) {
        failed = true;
      }
    }
    failAfter = -1;
    if (!failed) break;
    ++failures;
  }
  // Each step of the drag allocates at least the centres of both sheets:
  // both must have failed once.
  EXPECT_GE(failures, 2);
}

TEST(Redraw, DegenerateSizes) {
  struct Case {
    int W, H;
  } cases[] = {{0, 0}, {0, 621}, {698, 0}, {1, 1}, {1, 500}, {500, 1}};
  for (const auto& c : cases) {
    Velmora v;
    v.DrawVelmora({{10, 0, 40}}, c.W, c.H);
    EXPECT_EQ(v.wbm.Width(), c.W);
    EXPECT_EQ(v.wbm.Height(), c.H);
    // Nothing is played when the square has no side: a white bitmap.
    if (c.W > 0 && c.H > 0) {
      EXPECT_EQ(Colours(Histogram(v.wbm, v.wbm.BoundsRect())), std::set<TColor>{clWhite});
    }
    EXPECT_EQ(v.Mfile->Records().size(), 1 + 4 + 2 * 1512 + 2u) << "the picture is recorded anyway";
  }
}

TEST(Redraw, RefusedInputChangesNothing) {
  Velmora v;
  v.DrawVelmora({{10, 0, 40}}, 100, 100);
  const TBitmap before = v.wbm;
  const std::vector<MetaRecord> picture = v.Mfile->Records();
  EXPECT_THROW(v.DrawVelmora({{10, 0, 81}}, 100, 100), std::invalid_argument);
  EXPECT_THROW(v.DrawVelmora({{10, 0, 40}}, -1, 100), std::invalid_argument);
  EXPECT_THROW(v.DrawVelmora({{10, 0, 40}, nullptr, kStartMethod}, 100, 100), std::invalid_argument);
  EXPECT_EQ(v.Mfile->Records(), picture);
  EXPECT_TRUE(before == v.wbm);
  EXPECT_EQ(v.Parameters().dd, 100);
}

TEST(Redraw, TooLargeABitmapIsRefusedWithAClearMessage) {
  Velmora v;
  v.DrawVelmora({{10, 0, 40}}, 100, 100);
  try {
    v.DrawVelmora({{10, 0, 40}}, TBitmap::kMaxSide + 1, 10);
    FAIL() << "accepted an oversized bitmap";
  } catch (const std::invalid_argument& e) {
    EXPECT_NE(std::string(e.what()).find("bitmap size"), std::string::npos) << e.what();
  }
  v.DrawVelmora({{10, 0, 40}}, 120, 90);
  EXPECT_EQ(v.wbm.Width(), 120);
}

TEST(Errors, RefusedRedrawInputCarriesItsKindAndNumbers) {
  Velmora v;
  const auto box = ThrownDetails([&] { v.DrawVelmora({{10, 0, 40}}, -3, 7); });
  ASSERT_TRUE(box);
  EXPECT_EQ(box->Kind(), ErrorKind::kPaintBoxSize);
  EXPECT_EQ(Values(*box, 2), (std::vector<long long>{-3, 7}));
  const auto wide = ThrownDetails([&] { v.DrawVelmora({{10, 0, 40}}, 40000, 10); });
  ASSERT_TRUE(wide);
  EXPECT_EQ(wide->Kind(), ErrorKind::kBitmapSize);
  EXPECT_EQ(Values(*wide, 3), (std::vector<long long>{40000, 10, TBitmap::kMaxSide}));
}

// After a redraw that fails anywhere, Mfile and wbm are the picture and the
// bitmap of one and the same redraw: the last good one, or an empty pair; the
// parameters are those of the last good redraw. The failures: sizes no bitmap
// can have, and each allocation of a redraw failing in turn.
TEST(Redraw, AFailedRedrawLeavesPictureAndBitmapOfOneRedraw) {
  const Settings good{{10, 0, 40}};
  const Settings next{{77, 9, 61}};
  Velmora reference;
  reference.DrawVelmora(good, 120, 90);
  const std::vector<MetaRecord> goodRecords = reference.Mfile->Records();
  const TBitmap goodBitmap = reference.wbm;

  auto expectOneRedraw = [&](const Velmora& v) {
    const bool last = v.Mfile->Records() == goodRecords && v.wbm == goodBitmap;
    const bool empty = v.Mfile->Empty() && v.wbm.Width() == 0 && v.wbm.Height() == 0;
    EXPECT_TRUE(last || empty) << v.Mfile->Records().size() << " records, bitmap " << v.wbm.Width()
                               << " x " << v.wbm.Height();
    EXPECT_EQ(v.Parameters().dd, reference.Parameters().dd);
    EXPECT_EQ(v.Parameters().rr, reference.Parameters().rr);
    EXPECT_EQ(v.Parameters().rr2, reference.Parameters().rr2);
    EXPECT_EQ(v.Parameters().theta, reference.Parameters().theta);
    EXPECT_EQ(v.Parameters().red, reference.Parameters().red);
    return last;
  };

  struct Size {
    const char* name;
    int W, H;
  } sizes[] = {{"too wide", 40000, 10}, {"too tall", 10, 40000}, {"both", 40000, 40000}};
  for (const Size& size : sizes) {
    SCOPED_TRACE(size.name);
    Velmora v;
    v.DrawVelmora(good, 120, 90);
    EXPECT_THROW(v.DrawVelmora(next, size.W, size.H), std::invalid_argument);
    EXPECT_TRUE(expectOneRedraw(v)) << "the bitmap was not touched: the last good pair stays";
  }

  Velmora expected;
  expected.DrawVelmora(next, 150, 100);
  long failures = 0, keptLast = 0, bitmapMemory = 0;
  for (long k = 0; k < 100000; ++k) {
    // A fresh redraw each time: buffers grown by an attempt that failed later
    // would otherwise leave the next attempt fewer allocations, and the
    // failing one could step over the bitmap's.
    Velmora v;
    v.DrawVelmora(good, 120, 90);
    bool failed = false;
    failAfter = k;
    try {
      v.DrawVelmora(next, 150, 100);
    } catch (const std::exception& e) {
      failed = true;
      if (const ErrorDetails* d = DetailsOf(e)) {
        EXPECT_EQ(d->Kind(), ErrorKind::kBitmapMemory) << e.what();
        EXPECT_EQ(Values(*d, 2), (std::vector<long long>{150, 100}));
        ++bitmapMemory;
      } else {
        EXPECT_NE(dynamic_cast<const std::bad_alloc*>(&e), nullptr) << e.what();
      }
    }
    failAfter = -1;
    if (!failed) {
      EXPECT_EQ(v.Mfile->Records(), expected.Mfile->Records());
      EXPECT_TRUE(v.wbm == expected.wbm);
      break;
    }
    SCOPED_TRACE(testing::Message() << "allocation " << k << " failed");
    ++failures;
    keptLast += expectOneRedraw(v);
  }
  EXPECT_GT(failures, 2);
  EXPECT_GT(keptLast, 0);
  EXPECT_GE(bitmapMemory, 1) << "the bitmap's own allocation failed as its kind";
}

// The redraw leaves the picture to be recorded when it is first read, as the
// plain drawing records it; a read that fails for memory leaves it pending,
// and the next read gives the whole picture.
TEST(Redraw, ThePictureIsRecordedWhenFirstRead) {
  for (const DrawingMethod& t : kDrawingMethods) {
    SCOPED_TRACE(t.name);
    Velmora v;
    v.DrawVelmora({{77, 9, 61}, kStartKind, &t}, 150, 100);
    EXPECT_FALSE(v.Mfile.Recorded()) << "the redraw recorded the picture nobody read";

    TMetafile plain;
    const int Num = v.Parameters().Num;
    plain.SetHeight(Num);
    plain.SetWidth(Num);
    {
      const ExtendedPrecisionScope extended;
      DrawingParameters p = v.Parameters();
      TMetafileCanvas canvas(plain);
      canvas.SelectClipRect({0, 0, Num, Num});
      DrawvelmoraMeta(p, static_cast<TCanvas&>(canvas), Num, t.c1, t.c2, t.c3);
    }

    long failures = 0;
    for (long k = 0;; ++k) {
      failAfter = k;
      bool failed = false;
      try {
        (void)v.Mfile->Records();
      } catch (const std::bad_alloc&) {
        failed = true;
      }
      failAfter = -1;
      if (!failed) break;
      ++failures;
      EXPECT_FALSE(v.Mfile.Recorded());
    }
    EXPECT_GT(failures, 0);
    EXPECT_TRUE(v.Mfile.Recorded());
    EXPECT_EQ(v.Mfile->Width(), Num);
    EXPECT_EQ(v.Mfile->Records(), plain.Records());
  }
}

int threadStarts = 0;
std::unique_ptr<Worker> NoThread() {
  ++threadStarts;
  throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again),
                          "cannot start a thread");
}

// When the helper thread cannot be started the redraw draws on one thread,
// with the same picture, and tries the thread again next time.
TEST(Redraw, WithoutAHelperThreadDrawsOnOne) {
  struct Case {
    int W, H;
    int ColorType;
  } cases[] = {{698, 621, 2}, {1500, 1100, 2}, {640, 480, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.W << " x " << c.H << ", ColorType " << c.ColorType);
    threadStarts = 0;
    Velmora one(NoThread);
    Velmora two;
    for (Velmora* v : {&one, &two}) v->DrawVelmora(SettingsOf({10, 3, 80}, kModeHexagonal, c.ColorType), c.W, c.H);
    EXPECT_EQ(one.Mfile->Records(), two.Mfile->Records());
    EXPECT_TRUE(one.wbm == two.wbm);
    one.DrawVelmora(SettingsOf({11, 3, 80}, kModeHexagonal, c.ColorType), c.W, c.H);
    if (std::thread::hardware_concurrency() > 1) {
      EXPECT_EQ(threadStarts, 2);
    }
  }
}

// The colours each method's description says the view shows are the ones the
// redraw paints: a view with margins, single holes of both sheets and
// double holes shows each of them and nothing else.
TEST(Redraw, ShowsTheViewColoursOfItsDrawingMethod) {
  for (const Settings& row : EveryRow()) {
    SCOPED_TRACE(RowName(row));
    Velmora v;
    v.DrawVelmora({{33, 12, 55}, row.kind, row.method}, 640, 480);
    const ShownColours c = row.method->View();
    const std::set<TColor> expected{c.margin, c.sheet, c.fixedHole, c.movingHole, c.doubleHole};
    EXPECT_EQ(Colours(Histogram(v.wbm, v.wbm.BoundsRect())), expected);
  }
}

}  // namespace
}  // namespace velmora
