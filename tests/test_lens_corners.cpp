// The corners of the double holes as the SVG writer prints them, against the
// crossings of the two circles computed apart from the writer: with MPFR at
// 512 bits, by the textbook construction (the foot of the chord on the line
// of centres, then half the chord to either side), rounded to the nearest
// hundredth with an exact half to the even hundredth. The printed numbers must
// be those on every processor, whatever its long double.
//
// An exact half is told apart from a near one as follows. A corner's
// coordinate is c / 2 + (p + q sqrt(h)) / n with integers whose sizes the
// discs bound; with coordinates within +-2^20, as a picture holds them, 100
// times it lies either exactly on a half or at least 2^-128 away from every
// half (the distance is a nonzero |a + b sqrt(h)| / 2n with |a|,
// |b sqrt(h)| < 2^79 and n < 2^48, and |a + b sqrt(h)| >= 1 / |a - b sqrt(h)|
// when a^2 - b^2 h is a nonzero integer). At 512 bits the computed value is
// off by far less than 2^-300, so a value within 2^-300 of a half is an exact
// half.
#include "export/layers.h"
#include "export/svg.h"
#include "picture/metafile.h"
#include "sketch.h"

#include <gtest/gtest.h>
#include <mpfr.h>

#include <cstdint>
#include <random>
#include <regex>
#include <string>
#include <vector>

namespace velmora {
namespace {

constexpr mpfr_prec_t kBits = 512;

// An MPFR number that frees itself.
class Real {
 public:
  Real() { mpfr_init2(v_, kBits); }
  explicit Real(long v) : Real() { mpfr_set_si(v_, v, MPFR_RNDN); }
  Real(const Real& o) : Real() { mpfr_set(v_, o.v_, MPFR_RNDN); }
  Real& operator=(const Real& o) {
    mpfr_set(v_, o.v_, MPFR_RNDN);
    return *this;
  }
  ~Real() { mpfr_clear(v_); }
  mpfr_ptr get() { return v_; }
  mpfr_srcptr get() const { return v_; }

  friend Real operator+(const Real& a, const Real& b) { return Op(mpfr_add, a, b); }
  friend Real operator-(const Real& a, const Real& b) { return Op(mpfr_sub, a, b); }
  friend Real operator*(const Real& a, const Real& b) { return Op(mpfr_mul, a, b); }
  friend Real operator/(const Real& a, const Real& b) { return Op(mpfr_div, a, b); }
  friend Real Sqrt(const Real& a) {
    Real r;
    mpfr_sqrt(r.v_, a.v_, MPFR_RNDN);
    return r;
  }
  int Sign() const { return mpfr_sgn(v_); }

 private:
  template <typename F>
  static Real Op(F f, const Real& a, const Real& b) {
    Real r;
    f(r.v_, a.v_, b.v_, MPFR_RNDN);
    return r;
  }
  mpfr_t v_;
};

// The printed form of `hundredths` / 100: no trailing zeros, no sign on zero.
std::string Printed(std::int64_t hundredths) {
  const bool negative = hundredths < 0;
  const std::uint64_t magnitude = negative ? 0 - static_cast<std::uint64_t>(hundredths) : hundredths;
  std::string digits = std::to_string(magnitude / 100) + "." + std::to_string(magnitude % 100 / 10) +
                       std::to_string(magnitude % 10);
  while (digits.back() == '0') digits.pop_back();
  if (digits.back() == '.') digits.pop_back();
  return (negative ? "-" : "") + digits;
}

// v rounded to a hundredth, an exact half to the even hundredth, as printed;
// `tie` is set when v * 100 lies on a half.
std::string RoundedToHundredths(const Real& v, bool& tie) {
  const Real scaled = v * Real(100);
  Real floor;
  mpfr_floor(floor.get(), scaled.get());
  const Real above = scaled - floor - Real(1) / Real(2);  // in [-1/2, 1/2)
  const std::int64_t low = mpfr_get_si(floor.get(), MPFR_RNDN);
  Real distance;
  mpfr_abs(distance.get(), above.get(), MPFR_RNDN);
  tie = mpfr_cmp_ui_2exp(distance.get(), 1, -300) < 0;
  if (tie) return Printed(low % 2 == 0 ? low : low + 1);
  return Printed(above.Sign() < 0 ? low : low + 1);
}

struct Expected {
  enum class Shape { None, Disc, Lens } shape = Shape::None;
  TRect disc;  // Disc: the smaller of the two
  // Lens: the corners, printed, and the arcs' large flags.
  std::string fromX, fromY, toX, toY;
  bool large = false, otherLarge = false;
  int ties = 0;
};

// The common part of fixed disc `a` and moving disc `b`. The corners are
// where the circles cross: at `along` from a's centre on the line toward b's
// and `half` to either side; `from` is the one on the right of the way from
// a's centre to b's as seen on the screen (y down), where a's arc into b
// begins.
Expected Expect(const TRect& a, const TRect& b) {
  Expected e;
  const Real two(2);
  const Real ax = Real(std::int64_t{a.Left} + a.Right) / two, ay = Real(std::int64_t{a.Top} + a.Bottom) / two;
  const Real bx = Real(std::int64_t{b.Left} + b.Right) / two, by = Real(std::int64_t{b.Top} + b.Bottom) / two;
  const Real ra = Real(a.Width()) / two, rb = Real(b.Width()) / two;
  const Real dx = bx - ax, dy = by - ay;
  const Real d2 = dx * dx + dy * dy;  // exact: halves at 512 bits
  const Real sum = ra + rb, gap = ra - rb;
  if ((d2 - sum * sum).Sign() >= 0) return e;
  if ((d2 - gap * gap).Sign() <= 0) {
    e.shape = Expected::Shape::Disc;
    e.disc = a.Width() <= b.Width() ? a : b;
    return e;
  }
  e.shape = Expected::Shape::Lens;
  const Real d = Sqrt(d2);
  const Real along = (d2 + ra * ra - rb * rb) / (two * d);
  const Real half = Sqrt(ra * ra - along * along);
  const Real ux = dx / d, uy = dy / d;
  const Real mx = ax + along * ux, my = ay + along * uy;
  bool tie = false;
  auto round = [&](const Real& v) {
    std::string s = RoundedToHundredths(v, tie);
    e.ties += tie;
    return s;
  };
  e.fromX = round(mx - half * uy);
  e.fromY = round(my + half * ux);
  e.toX = round(mx + half * uy);
  e.toY = round(my - half * ux);
  // An arc turns more than half way when its circle's centre lies beyond
  // the chord; the signs are exact, from sums of squares of halves.
  e.large = (d2 + ra * ra - rb * rb).Sign() < 0;
  e.otherLarge = (d2 + rb * rb - ra * ra).Sign() < 0;
  return e;
}

// The path of the double holes: the last path of the SVG.
std::string DoubleHoles(const std::string& svg) {
  const std::size_t path = svg.rfind("<path ");
  const std::size_t start = svg.find(" d=\"", path) + 4;
  return svg.substr(start, svg.find('"', start) - start);
}

std::string Half(std::int64_t twice) { return std::to_string(twice / 2) + (twice % 2 != 0 ? ".5" : ""); }

// The SVG of fixed disc `a` and moving disc `b` against the expectation.
// Returns how many corner coordinates were exact halves.
int CheckPair(const TRect& a, const TRect& b) {
  const Sketch sketch{0x790000, 0xF70000, 0xF80000, pmMerge, {{a.Left, a.Top, a.Right, a.Bottom}},
                      {{b.Left, b.Top, b.Right, b.Bottom}}};
  const std::string d = DoubleHoles(WriteSvg(Record(sketch)));
  const Expected e = Expect(a, b);
  switch (e.shape) {
    case Expected::Shape::None:
      EXPECT_EQ(d, "");
      break;
    case Expected::Shape::Disc:
      EXPECT_EQ(d.substr(0, d.find(' ')), "M" + std::to_string(e.disc.Left)) << d;
      EXPECT_EQ(d.back(), 'z') << d;
      EXPECT_EQ(d.find('A'), std::string::npos) << d;
      break;
    case Expected::Shape::Lens: {
      static const std::regex lens(
          R"(M(\S+) (\S+)A(\S+) (\S+) 0 ([01]) 0 (\S+) (\S+)A(\S+) (\S+) 0 ([01]) 0 (\S+) (\S+)z)");
      std::smatch m;
      if (!std::regex_match(d, m, lens)) {
        ADD_FAILURE() << "not one lens: " << d;
        break;
      }
      const std::vector<std::string> got{m[1], m[2], m[6], m[7], m[11], m[12], m[3], m[8], m[5], m[10]};
      const std::vector<std::string> want{e.fromX, e.fromY, e.toX, e.toY, e.fromX, e.fromY,
                                          Half(a.Width()), Half(b.Width()), e.large ? "1" : "0",
                                          e.otherLarge ? "1" : "0"};
      EXPECT_EQ(got, want) << "corners (from, to, back to from), radii, large flags of " << d;
      break;
    }
  }
  return e.ties;
}

std::string Describe(const TRect& a, const TRect& b) {
  auto box = [](const TRect& r) {
    return "{" + std::to_string(r.Left) + ", " + std::to_string(r.Top) + ", " + std::to_string(r.Right) + ", " +
           std::to_string(r.Bottom) + "}";
  };
  return "fixed " + box(a) + ", moving " + box(b);
}

TEST(LensCorners, NamedCases) {
  struct Case {
    const char* name;
    TRect fixed, moving;
  };
  const Case cases[] = {
      // From the picture of rotation 180, ratio 15, density 64: corners at
      // y = 2248 - 12.775 and x = 2375 + 12.775 exactly, printed 2235.22 and
      // 2387.78 (even hundredths).
      {"horizontal chord on an exact half", {2033, 2228, 2073, 2268}, {2036, 2211, 2070, 2245}},
      {"vertical chord on an exact half", {2355, 1980, 2395, 2020}, {2378, 1983, 2412, 2017}},
      // Radius 10, centres 6 apart: corners (3, +-sqrt(91)).
      {"irrational corners", {-10, -10, 10, 10}, {-4, -10, 16, 10}},
      // Centres (0, 0) and (4, 3) with radii 5: one corner on a whole unit.
      {"a 3-4-5 triangle", {-5, -5, 5, 5}, {-1, -2, 9, 8}},
      {"negative coordinates", {-4000, -3000, -3700, -2700}, {-3800, -2950, -3500, -2650}},
      {"far from the origin", {1000000, -1040000, 1000400, -1039600}, {1000100, -1039950, 1000500, -1039550}},
      // The widest discs a picture holds (coordinates within +-2^20): the
      // largest numbers the rounding meets.
      {"widest discs", {-1048576, -1048576, 1048576, 1048576}, {-1048576, -1048575, 1048575, 1048576}},
      {"widest and narrowest", {-1048576, -1048576, 1048576, 1048576}, {1048575, -1, 1048576, 0}},
      {"wide discs far apart", {-1048576, -1048576, 0, 0}, {-3, -1048573, 1048573, 3}},
      {"large arc on the small disc", {4, 4, 36, 36}, {28, 14, 38, 24}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + ": " + Describe(c.fixed, c.moving));
    CheckPair(c.fixed, c.moving);
  }
}

// Every placement of two small discs near each other, at an odd place in the
// picture: many corners fall on exact halves there.
TEST(LensCorners, EveryPlacementOfSmallDiscs) {
  int ties = 0;
  for (int da = 1; da <= 8; ++da) {
    for (int db = 1; db <= 8; ++db) {
      for (int ox = -8; ox <= 8; ++ox) {
        for (int oy = -8; oy <= 8; ++oy) {
          const TRect a{1037, 2011, 1037 + da, 2011 + da};
          const TRect b{1037 + ox, 2011 + oy, 1037 + ox + db, 2011 + oy + db};
          SCOPED_TRACE(Describe(a, b));
          ties += CheckPair(a, b);
          if (HasFailure()) return;
        }
      }
    }
  }
  EXPECT_GT(ties, 0) << "no corner fell on an exact half";
}

// Discs of the sizes and places the lattice drawing makes, at random.
TEST(LensCorners, RandomDiscsOfPictureSize) {
  std::mt19937_64 random(20261216);
  auto uniform = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
  for (int i = 0; i < 3000; ++i) {
    const int da = uniform(1, 600), db = uniform(1, 600);
    const int x = uniform(-500, 4500), y = uniform(-500, 4500);
    const int reach = (da + db) / 2 + 1;
    const TRect a{x, y, x + da, y + da};
    const int bx = x + da / 2 + uniform(-reach, reach) - db / 2, by = y + da / 2 + uniform(-reach, reach) - db / 2;
    const TRect b{bx, by, bx + db, by + db};
    SCOPED_TRACE(Describe(a, b));
    CheckPair(a, b);
    if (HasFailure()) return;
  }
}

}  // namespace
}  // namespace velmora
