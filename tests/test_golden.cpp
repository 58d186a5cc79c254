// The golden lattice table (tests/data/lattice_golden.txt, written on x86-64
// from the x87 path) checked in every extended-real type this platform has:
// the derived values bit for bit, every disc of the fixed sheet, and every
// disc of the moving sheet when it is turned by the x87 path's own cosine and
// sine. With this platform's cosine and sine, which may differ in the last
// bits, a moving disc may move by one unit where its centre lies within
// rounding distance of a half, and by no more.
#include "arith/extended.h"
#include "golden.h"
#include "model/parameters.h"
#include "picture/drawing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

namespace velmora {
namespace {

struct GoldenTurn {
  ExtendedParts theta, c, s;
};

struct GoldenSetting {
  std::string line;
  ScrollPositions positions;
  int mode = 0, ColorType = 0, dd = 0, rr = 0, rr2 = 0;
  std::string fixed, moving;
};

struct GoldenTable {
  std::map<int, GoldenTurn> turns;        // by rotation
  std::map<int, ExtendedParts> ratios;    // red by ratio
  std::vector<GoldenSetting> settings;
};

ExtendedParts Parts(const std::string& text, const std::string& line) {
  ExtendedParts p;
  if (!ParseParts(text, p)) ADD_FAILURE() << "bad extended real '" << text << "' in: " << line;
  return p;
}

const GoldenTable& Table() {
  static const GoldenTable table = [] {
    GoldenTable t;
    std::ifstream in(VELMORA_GOLDEN_TABLE);
    EXPECT_TRUE(in) << "cannot read " << VELMORA_GOLDEN_TABLE;
    std::string line;
    while (std::getline(in, line)) {
      std::istringstream words(line);
      std::string kind;
      words >> kind;
      if (kind == "theta") {
        int rotation;
        std::string theta, c, s;
        words >> rotation >> theta >> c >> s;
        t.turns[rotation] = {Parts(theta, line), Parts(c, line), Parts(s, line)};
      } else if (kind == "red") {
        int ratio;
        std::string red;
        words >> ratio >> red;
        t.ratios[ratio] = Parts(red, line);
      } else if (kind == "setting") {
        GoldenSetting g;
        g.line = line;
        words >> g.positions.rotation >> g.positions.ratio >> g.positions.density >> g.mode >>
            g.ColorType >> g.dd >> g.rr >> g.rr2 >> g.fixed >> g.moving;
        t.settings.push_back(g);
      }
      EXPECT_TRUE(kind.empty() || kind[0] == '#' || !words.fail()) << "bad line: " << line;
    }
    return t;
  }();
  return table;
}

// The moving sheet's centres in order, as the digest takes them.
struct Centres {
  std::vector<int> X, Y;
};

template <class Real>
class Golden : public ::testing::Test {};

// MPFR is left out: the software real gives its bits operation by
// operation (test_extended.cpp), so its table would only repeat this one.
#if VELMORA_HAS_X87
using ExtendedTypes = ::testing::Types<X87Extended, SoftExtended>;
#else
using ExtendedTypes = ::testing::Types<SoftExtended>;
#endif
TYPED_TEST_SUITE(Golden, ExtendedTypes);

#if VELMORA_HAS_X87
template <class Real>
constexpr bool kIsX87 = std::is_same_v<Real, X87Extended>;
#else
template <class Real>
constexpr bool kIsX87 = false;
#endif

TYPED_TEST(Golden, TableCoversEveryRotationAndRatioAndSeveralHundredSettings) {
  const GoldenTable& t = Table();
  EXPECT_EQ(t.turns.size(), 361u);
  EXPECT_EQ(t.ratios.size(), 31u);
  EXPECT_GE(t.settings.size(), 400u);
}

// Absolute difference of two values near or below 1, in units of 2^-64.
double Difference(const ExtendedParts& a, const ExtendedParts& b) {
  const auto value = [](const ExtendedParts& p) {
    const long double m = std::ldexp(static_cast<long double>(p.significand), p.exponent + 64);
    return p.negative ? -m : m;
  };
  return static_cast<double>(std::fabs(value(a) - value(b)));
}

TYPED_TEST(Golden, AnglesAndRatiosBitForBit) {
  using Real = TypeParam;
  const ExtendedPrecisionScope extended;
  double worst = 0;
  for (const auto& [rotation, golden] : Table().turns) {
    const Real theta = DeriveIn<Real>(Settings{{rotation, 0, 40}}).theta;
    EXPECT_EQ(theta.Parts(), golden.theta) << "rotation " << rotation;
    const Turn<Real> turn = TurnOf(theta);
    worst = std::max({worst, Difference(turn.c.Parts(), golden.c), Difference(turn.s.Parts(), golden.s)});
  }
  // The software real and MPFR round the cosine and sine correctly; the x87
  // instructions are close to that, but an emulated x87 unit may be only as
  // close as a double.
  const double allowed = kIsX87<Real> ? 4096 : 4;
  EXPECT_LE(worst, allowed) << "cosine or sine off the x87 values by " << worst << " * 2^-64";
  this->RecordProperty("worst_turn_difference_2^-64", std::to_string(worst));
  for (const auto& [ratio, golden] : Table().ratios) {
    EXPECT_EQ(DeriveIn<Real>(Settings{{0, ratio, 40}}).red.Parts(), golden) << "ratio " << ratio;
  }
}

TYPED_TEST(Golden, EveryDiscOfBothSheets) {
  using Real = TypeParam;
  const ExtendedPrecisionScope extended;
  const GoldenTable& t = Table();
  int moved = 0;
  int movingDiscs = 0;
  for (const GoldenSetting& g : t.settings) {
    SCOPED_TRACE(g.line);
    const Derived<Real> d = DeriveIn<Real>(SettingsOf(g.positions, g.mode, g.ColorType));
    ASSERT_EQ(d.dd, g.dd);
    ASSERT_EQ(d.rr, g.rr);
    const int rr2 = Round(Real(d.rr) * d.red);
    ASSERT_EQ(rr2, g.rr2);
    const LatticeField<Real> field = MakeLatticeField<Real>(LatticeKindOf(g.mode), d.dd, 4000);

    SheetDigest fixed;
    ForEachFixedCentre(field, [&](int X, int Y) { fixed.Add(X, Y, d.rr); });
    EXPECT_EQ(fixed.Text(), g.fixed) << "fixed sheet";
    SheetDigest fixedFast;
    ForEachFixedCentreFast(field, [&](int X, int Y) { fixedFast.Add(X, Y, d.rr); });
    EXPECT_EQ(fixedFast.Text(), g.fixed) << "fixed sheet through doubles";

    // Turned by the x87 path's cosine and sine: every centre the same.
    const GoldenTurn& golden = t.turns.at(g.positions.rotation);
    const Turn<Real> x87{Real::FromParts(golden.c), Real::FromParts(golden.s)};
    SheetDigest moving;
    Centres expected;
    ForEachMovingCentre(field, x87, d.red, [&](int X, int Y) {
      moving.Add(X, Y, rr2);
      expected.X.push_back(X);
      expected.Y.push_back(Y);
    });
    EXPECT_EQ(moving.Text(), g.moving) << "moving sheet turned by the x87 cosine and sine";
    // The same through doubles where they decide the rounding.
    SheetDigest fast;
    ForEachMovingCentreFast(field, x87, d.red, [&](int X, int Y) { fast.Add(X, Y, rr2); });
    EXPECT_EQ(fast.Text(), g.moving) << "moving sheet through doubles";

    // Turned by this platform's own, as the drawing walks the sheet: within
    // one unit of those.
    std::size_t i = 0;
    const auto ownTurn = [&](int X, int Y) {
      ASSERT_LT(i, expected.X.size()) << "more moving discs than with the x87 turn";
      const int dx = std::abs(X - expected.X[i]);
      const int dy = std::abs(Y - expected.Y[i]);
      EXPECT_LE(std::max(dx, dy), 1) << "moving disc " << i;
      moved += dx + dy > 0;
      ++i;
    };
    if constexpr (std::is_same_v<Real, Extended> && !kExtendedIsX87) {
      ForEachMovingCentreFast(field, TurnOf(d.theta), d.red, ownTurn);
    } else {
      ForEachMovingCentre(field, TurnOf(d.theta), d.red, ownTurn);
    }
    EXPECT_EQ(i, expected.X.size());
    movingDiscs += static_cast<int>(i);
  }
  this->RecordProperty("moving_discs", movingDiscs);
  this->RecordProperty("moving_discs_one_unit_off", moved);
  std::printf("%d of %d moving discs one unit off with this platform's cosine and sine\n", moved,
              movingDiscs);
}

}  // namespace
}  // namespace velmora
