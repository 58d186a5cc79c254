// The extended reals: rounding to integers, the constants, the FPU state
// guard, and, where both types exist, the MPFR type against the x87 unit
// operation by operation.
#include "arith/extended.h"
#include "error_details.h"
#include "golden.h"
#include "model/parameters.h"
#include "render/redraw.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <cstdint>
#include <limits>
#include <stdexcept>

namespace velmora {
namespace {

template <class Real>
class ExtendedReal : public ::testing::Test {};

#if VELMORA_HAS_X87
using ExtendedTypes = ::testing::Types<X87Extended, MpfrExtended>;
#else
using ExtendedTypes = ::testing::Types<MpfrExtended>;
#endif
TYPED_TEST_SUITE(ExtendedReal, ExtendedTypes);

// num / 2^shift, exact: a half, a quarter and so on.
template <class Real>
Real Dyadic(int num, int shift) {
  return Real(num) / Real(1 << shift);
}

TYPED_TEST(ExtendedReal, RoundSendsHalvesToTheEvenNeighbour) {
  using Real = TypeParam;
  const ExtendedPrecisionScope extended;
  struct Case {
    Real value;
    int expected;
  };
  const Case cases[] = {
      {Dyadic<Real>(1, 1), 0},     {Dyadic<Real>(3, 1), 2},       {Dyadic<Real>(5, 1), 2},
      {Dyadic<Real>(125, 1), 62},  {Dyadic<Real>(165, 1), 82},    {Dyadic<Real>(-1, 1), 0},
      {Dyadic<Real>(-3, 1), -2},   {Dyadic<Real>(-5, 1), -2},     {Dyadic<Real>(2005, 1), 1002},
      {Dyadic<Real>(1515, 1), 758}, {Real(1) / Real(3), 0},       {Real(2) / Real(3), 1},
      {Real(2147483647), 2147483647}, {Real(-2147483647) - Real(1), -2147483647 - 1},
      {Real(2147483647) + Dyadic<Real>(1, 2), 2147483647},
      {Real(-2147483647) - Real(1) - Dyadic<Real>(1, 1), -2147483647 - 1},
      // The largest extended real below a half rounds down, not to 1.
      {Real::FromParts({false, ~std::uint64_t{0}, -65}), 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Round(c.value), c.expected) << static_cast<double>(c.value);
  }
}

TYPED_TEST(ExtendedReal, RoundRefusesWhatDoesNotFitAnInteger) {
  using Real = TypeParam;
  const ExtendedPrecisionScope extended;
  const Real zero(0);
  const Real bad[] = {
      zero / zero,  // not a number
      Real(1) / zero,
      Real(-1) / zero,
      Real(2147483647) + Dyadic<Real>(1, 1),
      Real(2147483647) + Real(1),
      Real(-2147483647) - Real(1) - Dyadic<Real>(3, 2),
      Real(-2147483647) - Real(2),
      Real(1 << 30) * Real(1 << 30),
  };
  for (const Real& v : bad) {
    EXPECT_THROW(Round(v), std::range_error) << static_cast<double>(v);
  }
}

TYPED_TEST(ExtendedReal, ConstantsAreTheNearestExtendedReals) {
  using Real = TypeParam;
  const ExtendedPrecisionScope extended;
  const ExtendedParts pi{false, 0xc90fdaa22168c235ull, -62};
  EXPECT_EQ(Real::Pi().Parts(), pi);
  EXPECT_EQ(Sqrt(Real(3)).Parts(), (ExtendedParts{false, 0xddb3d742c265539eull, -63}));
  EXPECT_EQ((Real(33) / Real(100)).Parts(), (ExtendedParts{false, 0xa8f5c28f5c28f5c3ull, -65}));
  EXPECT_EQ((Real(9) / Real(10)).Parts(), (ExtendedParts{false, 0xe666666666666666ull, -64}));
  EXPECT_EQ((Real(-7) / Real(3)).Parts(), (ExtendedParts{true, 0x9555555555555555ull, -62}));
  EXPECT_EQ(Real(0).Parts(), ExtendedParts{});
  for (const ExtendedParts& p : {pi, ExtendedParts{true, 0x8000000000000001ull, -70}}) {
    EXPECT_EQ(Real::FromParts(p).Parts(), p);
  }
}

#if VELMORA_HAS_X87
// The radius and extent factors, written as quotients, are the very values
// the decimal literals give.
TEST(X87Extended, QuotientConstantsEqualTheDecimalLiterals) {
  const ExtendedPrecisionScope extended;
  const struct {
    int num, den;
    long double literal;
  } cases[] = {{33, 100, 0.33L}, {40, 100, 0.40L}, {37, 100, 0.37L}, {45, 100, 0.45L}, {9, 10, 0.9L}};
  for (const auto& c : cases) {
    EXPECT_EQ((X87Extended(c.num) / X87Extended(c.den)).Parts(), X87Extended::Of(c.literal).Parts())
        << c.num << "/" << c.den;
  }
}

// A fixed generator, so a failure can be replayed.
std::uint64_t Next(std::uint64_t& state) {
  std::uint64_t z = (state += 0x9e3779b97f4a7c15ull);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
  return z ^ (z >> 31);
}

// Random extended reals of the drawing's magnitudes, some of them short
// (few significant bits), so that sums and products land on exact ties.
ExtendedParts RandomParts(std::uint64_t& state) {
  ExtendedParts p;
  p.negative = Next(state) & 1;
  p.significand = Next(state) | (std::uint64_t{1} << 63);
  const int shortBits = static_cast<int>(Next(state) % 4) * 16;
  if (shortBits > 0) p.significand &= ~((std::uint64_t{1} << shortBits) - 1);
  p.exponent = static_cast<int>(Next(state) % 40) - 63 - 20;
  return p;
}

TEST(X87Extended, MpfrGivesTheSameBitsOperationByOperation) {
  const ExtendedPrecisionScope extended;
  std::uint64_t state = 20261216;
  int compared = 0;
  for (int i = 0; i < 200000; ++i) {
    const ExtendedParts a = RandomParts(state);
    const ExtendedParts b = RandomParts(state);
    const X87Extended xa = X87Extended::FromParts(a), xb = X87Extended::FromParts(b);
    const MpfrExtended ma = MpfrExtended::FromParts(a), mb = MpfrExtended::FromParts(b);
    ASSERT_EQ(ma.Parts(), xa.Parts());
    const auto same = [&](const X87Extended& x, const MpfrExtended& m, const char* op) {
      ASSERT_EQ(m.Parts(), x.Parts()) << op << " of " << PartsText(a) << " and " << PartsText(b);
      ++compared;
    };
    same(xa + xb, ma + mb, "+");
    same(xa - xb, ma - mb, "-");
    same(xa * xb, ma * mb, "*");
    same(xa / xb, ma / mb, "/");
    if (!a.negative) same(Sqrt(xa), Sqrt(ma), "Sqrt");
    EXPECT_EQ(xa < xb, ma < mb);
    EXPECT_EQ(xa <= xb, ma <= mb);
    EXPECT_EQ(xa == xb, ma == mb);
    const X87Extended sum = xa + xb;
    const long double v = static_cast<long double>(sum);
    if (v > -2e9L && v < 2e9L) {
      EXPECT_EQ(Round(sum), Round(ma + mb));
    }
    if (HasFailure()) break;
  }
  EXPECT_GT(compared, 900000);
}
#endif

#if VELMORA_HAS_X87
unsigned short ControlWord() {
  unsigned short cw;
  asm volatile("fnstcw %0" : "=m"(cw));
  return cw;
}
void SetControlWord(unsigned short cw) { asm volatile("fldcw %0" : : "m"(cw)); }
#endif

// Whatever rounding mode, and on the x87 unit whatever precision, a caller
// left, the drawing comes out the same, and the caller gets its state back.
TEST(ExtendedPrecisionScope, DrawsTheSameWhateverStateTheFpuWasLeftIn) {
  const int savedRounding = std::fegetround();
  Velmora reference;
  reference.DrawVelmora({0, 30, 80}, 200, 200);  // full of exact halves
#if VELMORA_HAS_X87
  const unsigned short savedControl = ControlWord();
  // Precision control at 53 bits: the x87 unit then rounds like a double.
  const unsigned short precisions[] = {savedControl,
                                       static_cast<unsigned short>((savedControl & ~0x0300) | 0x0200)};
#else
  const unsigned short precisions[] = {0};
#endif
  for (unsigned short precision : precisions) {
    for (int mode : {FE_TONEAREST, FE_UPWARD, FE_DOWNWARD, FE_TOWARDZERO}) {
      std::fesetround(mode);
#if VELMORA_HAS_X87
      SetControlWord(static_cast<unsigned short>((precision & ~0x0c00) | (ControlWord() & 0x0c00)));
      const unsigned short left = ControlWord();
      if (precision != savedControl) {
        // Proves the state is in force: a third is rounded to 53 bits (the
        // operand is read at run time, so the compiler cannot fold it).
        volatile int three = 3;
        EXPECT_NE((X87Extended(1) / X87Extended(three)).Parts().significand, 0xaaaaaaaaaaaaaaabull);
      }
#endif
      {
        const ExtendedPrecisionScope extended;
        EXPECT_EQ(Round(Dyadic<Extended>(5, 1)), 2);
        EXPECT_EQ(Round(Dyadic<Extended>(7, 1)), 4);
        EXPECT_EQ(Round(Dyadic<Extended>(-5, 1)), -2);
        volatile int three = 3;
        EXPECT_EQ((Extended(1) / Extended(three)).Parts().significand, 0xaaaaaaaaaaaaaaabull);
      }
      EXPECT_EQ(std::fegetround(), mode) << "the caller's rounding mode must come back";
#if VELMORA_HAS_X87
      EXPECT_EQ(ControlWord(), left) << "the caller's x87 control word must come back";
#endif
      Velmora v;
      v.DrawVelmora({0, 30, 80}, 200, 200);
      EXPECT_EQ(std::fegetround(), mode);
#if VELMORA_HAS_X87
      EXPECT_EQ(ControlWord(), left);
      SetControlWord(savedControl);
#endif
      std::fesetround(savedRounding);
      EXPECT_EQ(v.Mfile->Records(), reference.Mfile->Records()) << "mode " << mode;
      EXPECT_EQ(v.wbm, reference.wbm) << "mode " << mode;
    }
  }
}

TEST(ExtendedParts, ASignificandWithoutItsTopBitIsRefusedAsSuch) {
  const auto d = ThrownDetails([] { MpfrExtended::FromParts({false, 0x7fffffffffffffffull, 0}); });
  ASSERT_TRUE(d.has_value());
  EXPECT_EQ(d->Kind(), ErrorKind::kExtendedParts);
}

}  // namespace
}  // namespace velmora
