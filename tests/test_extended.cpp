// The extended reals: rounding to integers, the constants, the FPU state
// guard, and the x87 unit and the software real against MPFR operation by
// operation, the software real's sine and cosine included.
#include "arith/extended.h"
#include "error_details.h"
#include "golden.h"
#include "model/parameters.h"
#include "render/redraw.h"
#if VELMORA_HAVE_MPFR
#include "arith/trig_constants.h"
#include "support/mpfr_extended.h"

#include <mpfr.h>
#endif

#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <vector>
#include <iterator>

namespace velmora {
namespace {

template <class Real>
class ExtendedReal : public ::testing::Test {};

#if VELMORA_HAS_X87 && VELMORA_HAVE_MPFR
using ExtendedTypes = ::testing::Types<X87Extended, SoftExtended, MpfrExtended>;
#elif VELMORA_HAVE_MPFR
using ExtendedTypes = ::testing::Types<SoftExtended, MpfrExtended>;
#else
using ExtendedTypes = ::testing::Types<SoftExtended>;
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

#if VELMORA_HAVE_MPFR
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
#endif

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

#if VELMORA_HAVE_MPFR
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
#endif

#if VELMORA_HAVE_MPFR
// Operands that the drawing's magnitudes alone would not bring: exponents
// far apart (one operand wholly below the other's last bit), nearly equal
// (the difference cancels), and significands of all ones (the rounding
// carries into a new top bit).
ExtendedParts WideParts(std::uint64_t& state) {
  ExtendedParts p = RandomParts(state);
  switch (Next(state) % 4) {
    case 0:
      p.exponent = static_cast<int>(Next(state) % 400) - 263;
      break;
    case 1:
      p.significand |= ~std::uint64_t{0} >> (Next(state) % 8);
      break;
    case 2:
      p.significand = (std::uint64_t{1} << 63) | (Next(state) % 4);
      break;
    default:
      break;
  }
  return p;
}

TEST(SoftExtended, MpfrGivesTheSameBitsOperationByOperation) {
  std::uint64_t state = 20261217;
  for (int i = 0; i < 300000; ++i) {
    const bool wide = i % 2 == 1;
    ExtendedParts a = wide ? WideParts(state) : RandomParts(state);
    ExtendedParts b = wide ? WideParts(state) : RandomParts(state);
    if (i % 7 == 0) {
      b = a;  // equal magnitudes, and one unit apart
      b.negative = Next(state) & 1;
      if (Next(state) & 1) b.significand = std::max(b.significand - 1, std::uint64_t{1} << 63);
    }
    const SoftExtended sa = SoftExtended::FromParts(a), sb = SoftExtended::FromParts(b);
    const MpfrExtended ma = MpfrExtended::FromParts(a), mb = MpfrExtended::FromParts(b);
    ASSERT_EQ(sa.Parts(), a);
    const auto same = [&](const SoftExtended& x, const MpfrExtended& m, const char* op) {
      ASSERT_EQ(x.Parts(), m.Parts()) << op << " of " << PartsText(a) << " and " << PartsText(b);
    };
    same(sa + sb, ma + mb, "+");
    same(sa - sb, ma - mb, "-");
    same(sa * sb, ma * mb, "*");
    same(sa / sb, ma / mb, "/");
    same(Sqrt(sa * sa), Sqrt(ma * ma), "Sqrt of a square");
    if (!a.negative) same(Sqrt(sa), Sqrt(ma), "Sqrt");
    EXPECT_EQ(sa < sb, ma < mb);
    EXPECT_EQ(sa <= sb, ma <= mb);
    EXPECT_EQ(sa == sb, ma == mb);
    const MpfrExtended sum = ma + mb;
    const double v = static_cast<double>(sum);
    if (v > -2e9 && v < 2e9) {
      EXPECT_EQ(Round(sa + sb), Round(sum)) << PartsText(a) << " + " << PartsText(b);
    }
    if (HasFailure()) break;
  }
}

// The constants the software sine and cosine are built on, bit for bit.
TEST(SoftExtended, TrigConstantsAreTheDigitsOfTwoOverPiAndPiOverFour) {
  const auto check = [](const std::uint64_t* words, std::size_t count, bool twoOverPi) {
    mpfr_t c;
    mpfr_init2(c, static_cast<mpfr_prec_t>(64 * count + 128));
    mpfr_const_pi(c, MPFR_RNDN);
    if (twoOverPi) {
      mpfr_ui_div(c, 2, c, MPFR_RNDN);
    } else {
      mpfr_div_ui(c, c, 4, MPFR_RNDN);
    }
    // The fraction, 64 bits at a time, truncated.
    for (std::size_t i = 0; i < count; ++i) {
      mpfr_mul_2ui(c, c, 64, MPFR_RNDN);
      mpfr_t whole;
      mpfr_init2(whole, mpfr_get_prec(c));
      mpfr_trunc(whole, c);
      mpfr_sub(c, c, whole, MPFR_RNDN);
      const std::uint64_t hi = mpfr_get_ui(whole, MPFR_RNDZ);
      mpfr_clear(whole);
      ASSERT_EQ(words[i], hi) << (twoOverPi ? "2/pi" : "pi/4") << " word " << i;
    }
    mpfr_clear(c);
  };
  static_assert(sizeof(unsigned long) == 8, "mpfr_get_ui returns a whole word");
  check(kTwoOverPi, std::size(kTwoOverPi), true);
  check(kPiOverFour, std::size(kPiOverFour), false);
}

// The sine and cosine correctly rounded, as MPFR gives them: at every angle
// of the drawing, at random arguments of every size the format holds, and
// next to multiples of pi/2, where the reduction cancels most bits.
TEST(SoftExtended, SineAndCosineAreCorrectlyRoundedLikeMpfr) {
  std::vector<ExtendedParts> arguments;
  for (int rotation = 0; rotation <= 360; ++rotation) {
    arguments.push_back(DeriveIn<SoftExtended>(Settings{{rotation, 0, 40}}).theta.Parts());
  }
  std::uint64_t state = 3141592653;
  for (int i = 0; i < 3000; ++i) {
    ExtendedParts p = RandomParts(state);  // the drawing's magnitudes
    if (i % 3 == 0) p.exponent = static_cast<int>(Next(state) % 16424) - 103;  // 2^-40 to the largest
    if (i % 3 == 1) p.exponent = static_cast<int>(Next(state) % 110) - 100;   // 2^-37 to 2^73
    arguments.push_back(p);
  }
  // k * pi/2 rounded, and its neighbours a unit either side.
  for (int k = 1; k <= 3000; k += (k < 64 ? 1 : 37)) {
    const MpfrExtended near = MpfrExtended(k) * MpfrExtended::Pi() / MpfrExtended(2);
    ExtendedParts p = near.Parts();
    for (int step : {-1, 0, 1}) {
      ExtendedParts q = p;
      q.significand += static_cast<std::uint64_t>(step);
      if ((q.significand >> 63) != 0) arguments.push_back(q);
    }
  }
  // Small arguments around the point below which sin x is x and cos x is 1.
  for (int e = -110; e <= -90; ++e) arguments.push_back({false, 0xffffffffffffffffull, e});
  for (const ExtendedParts& p : arguments) {
    for (bool negative : {false, true}) {
      ExtendedParts q = p;
      q.negative = negative;
      const SoftExtended x = SoftExtended::FromParts(q);
      const MpfrExtended m = MpfrExtended::FromParts(q);
      ASSERT_EQ(Sin(x).Parts(), Sin(m).Parts()) << "sin of " << PartsText(q);
      ASSERT_EQ(Cos(x).Parts(), Cos(m).Parts()) << "cos of " << PartsText(q);
    }
  }
}
#endif

// Zeros keep their signs where IEEE arithmetic keeps them, and what has no
// value is neither equal nor ordered.
TEST(SoftExtended, ZerosInfinitiesAndNotANumber) {
  const SoftExtended zero(0), one(1);
  const SoftExtended negativeZero = -zero;
  const SoftExtended nan = zero / zero;
  const SoftExtended infinity = one / zero;
  EXPECT_TRUE(negativeZero.Parts().negative);
  EXPECT_FALSE((negativeZero + zero).Parts().negative);
  EXPECT_TRUE((negativeZero + negativeZero).Parts().negative);
  EXPECT_FALSE((one - one).Parts().negative);
  EXPECT_TRUE((negativeZero * one).Parts().negative);
  EXPECT_TRUE(Sqrt(negativeZero).Parts().negative);
  EXPECT_TRUE(Sin(negativeZero).Parts().negative);
  EXPECT_EQ(Cos(negativeZero).Parts(), one.Parts());
  EXPECT_TRUE(zero == negativeZero);
  EXPECT_FALSE(nan == nan);
  EXPECT_FALSE(nan < one || one < nan || nan <= nan);
  EXPECT_FALSE(Sqrt(-one) == Sqrt(-one));
  EXPECT_FALSE(Sin(infinity) == Sin(infinity));
  EXPECT_FALSE(infinity - infinity == zero);
  EXPECT_TRUE(one < infinity && -infinity < -one);
  EXPECT_TRUE(infinity * -one == -infinity);
  EXPECT_TRUE(one / infinity == zero);
  // Beyond the x87 format's range: an infinity, and zero below it.
  const SoftExtended big = SoftExtended::FromParts({false, 1ull << 63, SoftExtended::kMaxTopExponent - 63});
  EXPECT_TRUE(big * SoftExtended(2) == infinity);
  EXPECT_TRUE(big + big == infinity);
  const SoftExtended tiny = SoftExtended::FromParts({false, 1ull << 63, SoftExtended::kMinTopExponent - 63});
  EXPECT_TRUE(tiny / SoftExtended(2) == zero);
}

// To a double in one rounding, as through a long double that holds the value
// exactly: the ties of the eleven dropped bits go to even, a carry out of
// the top bit moves the exponent, and values at the edges of the double's
// range become subnormals, infinities or zeros rather than wrapping.
TEST(SoftExtended, ToDoubleRoundsOnceLikeTheExactLongDouble) {
  if (std::numeric_limits<long double>::digits < 64) GTEST_SKIP() << "long double does not hold the value exactly";
  const std::uint64_t top = std::uint64_t{1} << 63;
  const std::uint64_t significands[] = {
      top,                        // a power of two
      top | 0x400,                // a tie, the kept bit even: down
      top | 0xc00,                // a tie, the kept bit odd: up
      top | 0x3ff, top | 0x401,   // either side of a tie
      ~std::uint64_t{0},          // all ones: the rounding carries into a new top bit
      ~std::uint64_t{0} - 0x400,  // all ones above a tie that goes up
      0xc90fdaa22168c235ull,      // pi's bits
  };
  // The low exponents around the double's normal range and beyond it.
  const int exponents[] = {-63, -62, 0, 9, -1022 - 63, -1021 - 63, -1023 - 63, -1040 - 63,
                           -1074 - 63, -1075 - 63, -1076 - 63, -1100 - 63, 1023 - 63, 1024 - 63, 1030 - 63,
                           SoftExtended::kMinTopExponent - 63, SoftExtended::kMaxTopExponent - 63};
  for (const std::uint64_t s : significands) {
    for (const int e : exponents) {
      for (const bool negative : {false, true}) {
        const SoftExtended x = SoftExtended::FromParts({negative, s, e});
        const long double exact = std::ldexp(static_cast<long double>(s), e);
        const double expected = static_cast<double>(negative ? -exact : exact);
        const double got = static_cast<double>(x);
        EXPECT_EQ(std::memcmp(&got, &expected, sizeof got), 0)
            << PartsText({negative, s, e}) << ": " << got << " against " << expected;
      }
    }
  }
  const SoftExtended zero(0), one(1);
  EXPECT_TRUE(std::signbit(static_cast<double>(-zero)));
  EXPECT_EQ(static_cast<double>(one / zero), std::numeric_limits<double>::infinity());
  EXPECT_TRUE(std::isnan(static_cast<double>(zero / zero)));
}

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
  reference.DrawVelmora(Settings{{0, 30, 80}}, 200, 200);  // full of exact halves
#if VELMORA_HAS_X87
  const unsigned short savedControl = ControlWord();
  // Precision control at 53 bits: the x87 unit then rounds like a double.
  const unsigned short precisions[] = {savedControl,
                                       static_cast<unsigned short>((savedControl & ~0x0300) | 0x0200)};
#else
  const unsigned short precisions[] = {0};
#endif
  for ([[maybe_unused]] unsigned short precision : precisions) {
    for (int mode : {FE_TONEAREST, FE_UPWARD, FE_DOWNWARD, FE_TOWARDZERO}) {
      // WebAssembly rounds to nearest only: there the other modes never
      // take hold.
      std::fesetround(mode);
      if (std::fegetround() != mode) continue;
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
      v.DrawVelmora(Settings{{0, 30, 80}}, 200, 200);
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
  const auto d = ThrownDetails([] { SoftExtended::FromParts({false, 0x7fffffffffffffffull, 0}); });
  ASSERT_TRUE(d.has_value());
  EXPECT_EQ(d->Kind(), ErrorKind::kExtendedParts);
}

}  // namespace
}  // namespace velmora
