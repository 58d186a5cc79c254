#include "arith/soft_extended.h"

#include "arith/trig_constants.h"
#include "base/error.h"

#include <array>
#include <cmath>
#include <optional>
#include <stdexcept>
#include <string>

namespace velmora {

namespace {

using U128 = unsigned __int128;
constexpr std::uint64_t kTop = std::uint64_t{1} << 63;
// The exponent of the lowest significand bit, for the top bit's range.
constexpr int kMinLowExponent = SoftExtended::kMinTopExponent - 63;
constexpr int kMaxLowExponent = SoftExtended::kMaxTopExponent - 63;

int LeadingZeros(U128 v) {
  const auto high = static_cast<std::uint64_t>(v >> 64);
  if (high != 0) return __builtin_clzll(high);
  return 64 + __builtin_clzll(static_cast<std::uint64_t>(v));
}

// Largest r with r * r <= n.
std::uint64_t RootFloor(U128 n) {
  const double estimate = std::sqrt(static_cast<double>(n));
  U128 r = estimate >= 18446744073709551615.0 ? ~std::uint64_t{0} : static_cast<std::uint64_t>(estimate);
  // The estimate has a double's 53 bits; one Newton step doubles them.
  if (r != 0) r = (r + n / r) / 2;
  if (r > ~std::uint64_t{0}) r = ~std::uint64_t{0};
  auto root = static_cast<std::uint64_t>(r);
  while (static_cast<U128>(root) * root > n) --root;
  while (root != ~std::uint64_t{0} && static_cast<U128>(root + 1) * (root + 1) <= n) ++root;
  return root;
}

}  // namespace

// Builds values and rounds them; a friend, so the operations share it.
struct SoftArithmetic {
  using Kind = SoftExtended::Kind;

  static SoftExtended Special(Kind kind, bool negative) {
    SoftExtended r;
    r.kind_ = kind;
    r.negative_ = kind == Kind::kNan ? false : negative;
    return r;
  }
  static SoftExtended Nan() { return Special(Kind::kNan, false); }

  // (-1)^negative * significand * 2^low, the significand's top bit set;
  // beyond the range an infinity, below it zero.
  static SoftExtended Finite(bool negative, std::uint64_t significand, int low) {
    if (low > kMaxLowExponent) return Special(Kind::kInfinite, negative);
    if (low < kMinLowExponent) return Special(Kind::kZero, negative);
    SoftExtended r;
    r.kind_ = Kind::kFinite;
    r.negative_ = negative;
    r.significand_ = significand;
    r.exponent_ = low;
    return r;
  }

  // (-1)^negative * v * 2^low rounded to 64 bits, to nearest with ties to
  // even. A caller that dropped bits below v's lowest makes that bit odd
  // (jamming), so no dropped tail can look like an exact tie.
  static SoftExtended Rounded(bool negative, U128 v, int low) {
    if (v == 0) return Special(Kind::kZero, negative);
    const int lead = 127 - LeadingZeros(v);
    if (lead <= 63) {
      return Finite(negative, static_cast<std::uint64_t>(v) << (63 - lead), low - (63 - lead));
    }
    const int drop = lead - 63;
    auto significand = static_cast<std::uint64_t>(v >> drop);
    const U128 rest = v & ((U128{1} << drop) - 1);
    const U128 half = U128{1} << (drop - 1);
    low += drop;
    if (rest > half || (rest == half && (significand & 1) != 0)) {
      if (++significand == 0) {
        significand = kTop;
        ++low;
      }
    }
    return Finite(negative, significand, low);
  }

  // -1, 0 or 1 as a is below, equal to or above b; neither is a NaN.
  static int Compare(const SoftExtended& a, const SoftExtended& b) {
    const int sa = Signum(a), sb = Signum(b);
    if (sa != sb) return sa < sb ? -1 : 1;
    if (sa == 0) return 0;
    const int magnitude = CompareMagnitude(a, b);
    return sa > 0 ? magnitude : -magnitude;
  }
  static int Signum(const SoftExtended& a) {
    if (a.kind_ == Kind::kZero) return 0;
    return a.negative_ ? -1 : 1;
  }
  static int CompareMagnitude(const SoftExtended& a, const SoftExtended& b) {
    if (a.kind_ != b.kind_) return a.kind_ == Kind::kInfinite || b.kind_ == Kind::kZero ? 1 : -1;
    if (a.kind_ != Kind::kFinite) return 0;
    if (a.exponent_ != b.exponent_) return a.exponent_ < b.exponent_ ? -1 : 1;
    if (a.significand_ != b.significand_) return a.significand_ < b.significand_ ? -1 : 1;
    return 0;
  }

  static SoftExtended Add(const SoftExtended& a, const SoftExtended& b, bool negateB) {
    const bool nb = b.negative_ != negateB;
    if (a.kind_ == Kind::kNan || b.kind_ == Kind::kNan) return Nan();
    if (a.kind_ == Kind::kInfinite || b.kind_ == Kind::kInfinite) {
      if (a.kind_ == Kind::kInfinite && b.kind_ == Kind::kInfinite && a.negative_ != nb) return Nan();
      return a.kind_ == Kind::kInfinite ? a : Special(Kind::kInfinite, nb);
    }
    if (b.kind_ == Kind::kZero) {
      // -0 + -0 is -0; every other sum of zeros is +0.
      if (a.kind_ == Kind::kZero) return Special(Kind::kZero, a.negative_ && nb);
      return a;
    }
    if (a.kind_ == Kind::kZero) return Finite(nb, b.significand_, b.exponent_);

    bool na = a.negative_, nsmall = nb;
    std::uint64_t big = a.significand_, small = b.significand_;
    int bigLow = a.exponent_, smallLow = b.exponent_;
    if (CompareMagnitude(a, b) < 0) {
      std::swap(big, small);
      std::swap(bigLow, smallLow);
      std::swap(na, nsmall);
    }
    // 62 bits of room below the larger significand, and 2 above for the carry.
    const U128 A = static_cast<U128>(big) << 62;
    U128 B = static_cast<U128>(small) << 62;
    const int d = bigLow - smallLow;
    if (d >= 126) {
      B = 1;  // all of it below the room: only its presence counts
    } else if (d > 0) {
      const bool lost = (B & ((U128{1} << d) - 1)) != 0;
      B = (B >> d) | static_cast<U128>(lost);
    }
    if (na == nsmall) return Rounded(na, A + B, bigLow - 62);
    if (A == B) return Special(Kind::kZero, false);  // x - x is +0 when rounding to nearest
    return Rounded(na, A - B, bigLow - 62);
  }

  static SoftExtended Multiply(const SoftExtended& a, const SoftExtended& b) {
    const bool negative = a.negative_ != b.negative_;
    if (a.kind_ == Kind::kNan || b.kind_ == Kind::kNan) return Nan();
    if (a.kind_ == Kind::kInfinite || b.kind_ == Kind::kInfinite) {
      if (a.kind_ == Kind::kZero || b.kind_ == Kind::kZero) return Nan();
      return Special(Kind::kInfinite, negative);
    }
    if (a.kind_ == Kind::kZero || b.kind_ == Kind::kZero) return Special(Kind::kZero, negative);
    return Rounded(negative, static_cast<U128>(a.significand_) * b.significand_, a.exponent_ + b.exponent_);
  }

  static SoftExtended Divide(const SoftExtended& a, const SoftExtended& b) {
    const bool negative = a.negative_ != b.negative_;
    if (a.kind_ == Kind::kNan || b.kind_ == Kind::kNan) return Nan();
    if (a.kind_ == Kind::kInfinite) {
      return b.kind_ == Kind::kInfinite ? Nan() : Special(Kind::kInfinite, negative);
    }
    if (b.kind_ == Kind::kInfinite) return Special(Kind::kZero, negative);
    if (b.kind_ == Kind::kZero) {
      return a.kind_ == Kind::kZero ? Nan() : Special(Kind::kInfinite, negative);
    }
    if (a.kind_ == Kind::kZero) return Special(Kind::kZero, negative);
    const U128 n = static_cast<U128>(a.significand_) << 64;
    const U128 q = n / b.significand_;
    const U128 r = n % b.significand_;
    // Two more quotient bits: the half (2r against the divisor) and
    // whether anything is left after it.
    const U128 twice = r * 2;
    const bool half = twice >= b.significand_;
    const bool rest = (half ? twice - b.significand_ : twice) != 0;
    const U128 v = (q << 2) | (static_cast<U128>(half) << 1) | static_cast<U128>(rest);
    return Rounded(negative, v, a.exponent_ - b.exponent_ - 64 - 2);
  }

  static SoftExtended SquareRoot(const SoftExtended& a) {
    if (a.kind_ == Kind::kNan) return Nan();
    if (a.kind_ == Kind::kZero) return a;  // the root of -0 is -0
    if (a.negative_) return Nan();
    if (a.kind_ == Kind::kInfinite) return a;
    // An even exponent to halve, and a radicand of 127 or 128 bits, whose
    // root has 64.
    const bool even = (a.exponent_ & 1) == 0;
    const int shift = even ? 64 : 63;
    const U128 n = static_cast<U128>(a.significand_) << shift;
    std::uint64_t root = RootFloor(n);
    int low = (a.exponent_ - shift) / 2;
    // (root + 1/2)^2 = root^2 + root + 1/4 is never an integer, so there is
    // no tie: round up exactly when n - root^2 > root.
    if (n - static_cast<U128>(root) * root > root) {
      if (++root == 0) {
        root = kTop;
        ++low;
      }
    }
    return Finite(false, root, low);
  }

  static int RoundToInt(const SoftExtended& a);
  static SoftExtended SinOrCos(const SoftExtended& a, bool cosine);
};

SoftExtended::SoftExtended(int v) {
  if (v == 0) return;
  const bool negative = v < 0;
  const std::uint64_t magnitude = negative ? 0 - static_cast<std::uint64_t>(static_cast<std::int64_t>(v))
                                           : static_cast<std::uint64_t>(v);
  const int zeros = __builtin_clzll(magnitude);
  *this = SoftArithmetic::Finite(negative, magnitude << zeros, -zeros);
}

SoftExtended SoftExtended::FromParts(const ExtendedParts& p) {
  if (p.significand == 0) return SoftArithmetic::Special(Kind::kZero, p.negative);
  if ((p.significand & kTop) == 0) {
    throw Error<std::invalid_argument>(ErrorKind::kExtendedParts,
                                       "extended parts: the significand's top bit is clear");
  }
  return SoftArithmetic::Finite(p.negative, p.significand, p.exponent);
}

ExtendedParts SoftExtended::Parts() const {
  if (kind_ == Kind::kFinite) return {negative_, significand_, exponent_};
  return {negative_, 0, 0};
}

SoftExtended::operator long double() const {
  switch (kind_) {
    case Kind::kZero:
      return negative_ ? -0.0L : 0.0L;
    case Kind::kInfinite:
      return negative_ ? -HUGE_VALL : HUGE_VALL;
    case Kind::kNan:
      return NAN;
    case Kind::kFinite:
      break;
  }
  const long double m = std::ldexp(static_cast<long double>(significand_), exponent_);
  return negative_ ? -m : m;
}

SoftExtended::operator double() const {
  // A finite value whose double is normal: the significand rounded to 53
  // bits, to nearest with ties to even, then scaled, which is exact. Every
  // other value once through the exact long double, where that has 64 bits
  // or more (in WebAssembly a software type, many times slower).
  if (kind_ == Kind::kFinite) {
    std::uint64_t s = significand_ >> 11;
    const std::uint64_t rest = significand_ & 0x7ff;
    int low = exponent_ + 11;
    if (rest > 0x400 || (rest == 0x400 && (s & 1) != 0)) {
      if (++s == std::uint64_t{1} << 53) {
        s >>= 1;
        ++low;
      }
    }
    if (low + 52 >= -1022 && low + 52 <= 1023) {
      const double m = std::ldexp(static_cast<double>(s), low);
      return negative_ ? -m : m;
    }
  }
  return static_cast<double>(static_cast<long double>(*this));
}

SoftExtended operator+(const SoftExtended& a, const SoftExtended& b) { return SoftArithmetic::Add(a, b, false); }
SoftExtended operator-(const SoftExtended& a, const SoftExtended& b) { return SoftArithmetic::Add(a, b, true); }
SoftExtended operator*(const SoftExtended& a, const SoftExtended& b) { return SoftArithmetic::Multiply(a, b); }
SoftExtended operator/(const SoftExtended& a, const SoftExtended& b) { return SoftArithmetic::Divide(a, b); }
SoftExtended Sqrt(const SoftExtended& a) { return SoftArithmetic::SquareRoot(a); }

bool operator==(const SoftExtended& a, const SoftExtended& b) {
  if (a.kind_ == SoftExtended::Kind::kNan || b.kind_ == SoftExtended::Kind::kNan) return false;
  return SoftArithmetic::Compare(a, b) == 0;
}

bool operator<(const SoftExtended& a, const SoftExtended& b) {
  if (a.kind_ == SoftExtended::Kind::kNan || b.kind_ == SoftExtended::Kind::kNan) return false;
  return SoftArithmetic::Compare(a, b) < 0;
}

bool operator<=(const SoftExtended& a, const SoftExtended& b) {
  if (a.kind_ == SoftExtended::Kind::kNan || b.kind_ == SoftExtended::Kind::kNan) return false;
  return SoftArithmetic::Compare(a, b) <= 0;
}

int SoftArithmetic::RoundToInt(const SoftExtended& a) {
  if (a.kind_ == Kind::kZero) return 0;
  if (a.kind_ != Kind::kFinite) {
    throw Error<std::range_error>(ErrorKind::kRoundRange, "Round: the value is not a finite number");
  }
  std::uint64_t whole = 0;
  bool fits = a.exponent_ < -1;  // below 2^62 in magnitude
  if (fits && a.exponent_ > -65) {
    const int shift = -a.exponent_;
    whole = shift == 64 ? 0 : a.significand_ >> shift;
    const std::uint64_t rest = a.significand_ & (shift == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << shift) - 1);
    const std::uint64_t half = std::uint64_t{1} << (shift - 1);
    if (rest > half || (rest == half && (whole & 1) != 0)) ++whole;
  }
  // Ties to even already decided: -2^31 - 1/2 came to -2^31, 2^31 - 1/2 to 2^31.
  constexpr std::uint64_t kLimit = std::uint64_t{1} << 31;
  fits = fits && (a.negative_ ? whole <= kLimit : whole < kLimit);
  if (!fits) {
    throw Error<std::range_error>(ErrorKind::kRoundRange,
                                  "Round: " + std::to_string(static_cast<double>(a)) +
                                      " does not fit a 32-bit integer");
  }
  return a.negative_ ? static_cast<int>(-static_cast<std::int64_t>(whole)) : static_cast<int>(whole);
}

int Round(const SoftExtended& a) { return SoftArithmetic::RoundToInt(a); }

namespace {

// A fixed-point number of L fraction words and one integer word, least
// significant first; the sine and cosine series run in it.
template <int L>
struct Fixed {
  std::array<std::uint64_t, L + 1> w{};

  static Fixed One() {
    Fixed f;
    f.w[L] = 1;
    return f;
  }
  // The lowest fraction bit times 2^bit.
  static Fixed Unit(int bit) {
    Fixed f;
    f.w[bit / 64] = std::uint64_t{1} << (bit % 64);
    return f;
  }
  bool IsZero() const {
    for (std::uint64_t x : w) {
      if (x != 0) return false;
    }
    return true;
  }
  friend bool operator<(const Fixed& a, const Fixed& b) {
    for (int i = L; i >= 0; --i) {
      if (a.w[i] != b.w[i]) return a.w[i] < b.w[i];
    }
    return false;
  }
  friend Fixed operator+(const Fixed& a, const Fixed& b) {
    Fixed r;
    U128 carry = 0;
    for (int i = 0; i <= L; ++i) {
      const U128 s = static_cast<U128>(a.w[i]) + b.w[i] + carry;
      r.w[i] = static_cast<std::uint64_t>(s);
      carry = s >> 64;
    }
    return r;
  }
  // For a >= b.
  friend Fixed operator-(const Fixed& a, const Fixed& b) {
    Fixed r;
    U128 borrow = 0;
    for (int i = 0; i <= L; ++i) {
      const U128 taken = static_cast<U128>(b.w[i]) + borrow;
      r.w[i] = a.w[i] - static_cast<std::uint64_t>(taken);
      borrow = a.w[i] < taken ? 1 : 0;
    }
    return r;
  }
  // Truncated to L fraction words; both factors are below 2^64.
  friend Fixed operator*(const Fixed& a, const Fixed& b) {
    std::array<std::uint64_t, 2 * L + 3> p{};
    for (int i = 0; i <= L; ++i) {
      U128 carry = 0;
      for (int j = 0; j <= L; ++j) {
        const U128 t = static_cast<U128>(a.w[i]) * b.w[j] + p[i + j] + carry;
        p[i + j] = static_cast<std::uint64_t>(t);
        carry = t >> 64;
      }
      p[i + L + 1] = static_cast<std::uint64_t>(carry);
    }
    Fixed r;
    for (int i = 0; i <= L; ++i) r.w[i] = p[i + L];
    return r;
  }
  friend Fixed operator/(const Fixed& a, std::uint64_t d) {
    Fixed r;
    U128 rest = 0;
    for (int i = L; i >= 0; --i) {
      const U128 n = (rest << 64) | a.w[i];
      r.w[i] = static_cast<std::uint64_t>(n / d);
      rest = n % d;
    }
    return r;
  }
};

// The nearest extended real to (-1)^negative * f, ties to even; f is not 0.
template <int L>
SoftExtended RoundFixed(const Fixed<L>& f, bool negative) {
  int top = L;
  while (f.w[top] == 0) --top;
  const int lead = top * 64 + 63 - __builtin_clzll(f.w[top]);  // bit index, 0 = lowest fraction bit
  // The 64 bits from lead down, and the jammed remainder below them, as a
  // 128-bit value with a low exponent for SoftArithmetic::Rounded.
  const auto bitAt = [&](int i) -> std::uint64_t {
    return i < 0 ? 0 : (f.w[i / 64] >> (i % 64)) & 1;
  };
  U128 v = 0;
  const int lowest = lead - 126;  // keep 127 bits: plenty for one rounding
  for (int i = lead; i >= lowest; --i) v = (v << 1) | bitAt(i);
  bool rest = false;
  for (int i = 0; i < lowest && i < 64 * (L + 1); ++i) rest = rest || bitAt(i) != 0;
  v |= static_cast<U128>(rest);
  return SoftArithmetic::Rounded(negative, v, lowest - 64 * L);
}

// The word `index` of the fraction of 2/pi, as the table has it.
std::uint64_t TwoOverPiWord(int index) { return kTwoOverPi[index]; }

// x * 2/pi for x = m * 2^e, m with its top bit set: its integer part modulo
// 4, and its fraction truncated to L words.
template <int L>
struct Reduced {
  unsigned quadrant;
  Fixed<L> fraction;
};

template <int L>
Reduced<L> ReduceByHalfPi(std::uint64_t m, int e) {
  // Bits of 2/pi of weight 2^-i with e - i >= 2 add multiples of 4 to the
  // product, and are skipped: the window starts at the word holding bit e - 1.
  const int first = e - 2 >= 0 ? (e - 2) / 64 : 0;
  constexpr int kWords = L + 3;
  static_assert(sizeof(kTwoOverPi) / sizeof(kTwoOverPi[0]) >= 16320 / 64 + 3 + 18 + 3,
                "2/pi reaches far enough for the largest argument");
  // The window, least significant word first, times m.
  std::array<std::uint64_t, kWords + 1> q{};
  U128 carry = 0;
  for (int k = 0; k < kWords; ++k) {
    const U128 t = static_cast<U128>(TwoOverPiWord(first + kWords - 1 - k)) * m + carry;
    q[k] = static_cast<std::uint64_t>(t);
    carry = t >> 64;
  }
  q[kWords] = static_cast<std::uint64_t>(carry);
  // q has 64 * (first + kWords) - e fraction bits; keep 64 * L of them and
  // two integer bits.
  const int shift = 64 * (first + kWords) - e - 64 * L;
  const auto bitAt = [&](int i) -> std::uint64_t {
    return i < 0 || i >= 64 * (kWords + 1) ? 0 : (q[i / 64] >> (i % 64)) & 1;
  };
  Reduced<L> r{};
  const auto wordAt = [&](int i) -> std::uint64_t {
    const int word = i / 64, bit = i % 64;
    if (i < 0 || word > kWords) return 0;  // never: the shift is positive
    std::uint64_t x = q[word] >> bit;
    if (bit != 0 && word + 1 <= kWords) x |= q[word + 1] << (64 - bit);
    return x;
  };
  for (int k = 0; k < L; ++k) r.fraction.w[k] = wordAt(shift + 64 * k);
  r.quadrant = static_cast<unsigned>(bitAt(shift + 64 * L) | (bitAt(shift + 64 * L + 1) << 1));
  return r;
}

// sin or cos of x = m * 2^e >= 2^-32 with L words, or nothing when the
// rounding is not yet certain at that width, unless this is the `last` try.
template <int L>
std::optional<SoftExtended> TrySinOrCos(std::uint64_t m, int e, bool cosine, bool last = false) {
  Reduced<L> reduced = ReduceByHalfPi<L>(m, e);
  Fixed<L> f = reduced.fraction;
  unsigned quadrant = reduced.quadrant;
  bool below = false;  // the reduced argument is -f rather than f
  if ((f.w[L - 1] >> 63) != 0) {
    f = Fixed<L>::One() - f;
    quadrant = (quadrant + 1) & 3;
    below = true;
  }
  Fixed<L> quarterPi;
  for (int k = 0; k < L; ++k) quarterPi.w[L - 1 - k] = kPiOverFour[k];
  const Fixed<L> r = (f + f) * quarterPi;  // in [0, pi/4]
  const Fixed<L> r2 = r * r;

  // The argument's sine or cosine, whichever the quadrant asks for.
  const bool wantCos = ((quadrant & 1) != 0) != cosine;
  Fixed<L> term = wantCos ? Fixed<L>::One() : r;
  Fixed<L> sum = term;
  for (std::uint64_t k = 1; !term.IsZero(); ++k) {
    const std::uint64_t a = wantCos ? 2 * k - 1 : 2 * k, b = a + 1;
    term = term * r2 / (a * b);
    sum = (k & 1) != 0 ? sum - term : sum + term;
  }
  // sin(r) takes the sign of r; cos(r) is even. Then the quadrant's sign:
  // sin is negative in quadrants 2 and 3, cos in 1 and 2.
  bool negative = !wantCos && below;
  const bool quadrantNegative = cosine ? (quadrant == 1 || quadrant == 2) : (quadrant >= 2);
  negative = negative != quadrantNegative;

  // Each truncation costs at most one lowest bit; the reduction, the
  // scaling and the series together stay far below 2^16 of them.
  const Fixed<L> error = Fixed<L>::Unit(16);
  if (last) return RoundFixed(sum, negative);
  if (sum < error || sum.IsZero()) return std::nullopt;
  const SoftExtended lo = RoundFixed(sum - error, negative);
  const SoftExtended hi = RoundFixed(sum + error, negative);
  if (!(lo.Parts() == hi.Parts())) return std::nullopt;
  return lo;
}

}  // namespace

SoftExtended SoftArithmetic::SinOrCos(const SoftExtended& a, bool cosine) {
  if (a.kind_ == Kind::kNan || a.kind_ == Kind::kInfinite) return Nan();
  if (a.kind_ == Kind::kZero) return cosine ? SoftExtended(1) : a;
  // Below 2^-32, sin x = x (1 - x^2/6 + ...) and cos x = 1 - x^2/2 + ... lie
  // within less than half a unit of x and of 1.
  if (a.exponent_ + 63 < -32) return cosine ? SoftExtended(1) : a;
  // Worked out for |x|: sine is odd, cosine even. Two words decide all but
  // about one argument in 2^40; the wider tries are for those.
  std::optional<SoftExtended> r = TrySinOrCos<2>(a.significand_, a.exponent_, cosine);
  if (!r) r = TrySinOrCos<6>(a.significand_, a.exponent_, cosine);
  if (!r) r = TrySinOrCos<12>(a.significand_, a.exponent_, cosine);
  // Still undecided at 1152 bits, the value lies within 2^-1130 of a tie;
  // the nearest at that width is kept.
  if (!r) r = TrySinOrCos<18>(a.significand_, a.exponent_, cosine, true);
  SoftExtended v = *r;
  if (!cosine && a.negative_) v = -v;
  return v;
}

SoftExtended Sin(const SoftExtended& a) { return SoftArithmetic::SinOrCos(a, false); }
SoftExtended Cos(const SoftExtended& a) { return SoftArithmetic::SinOrCos(a, true); }

}  // namespace velmora
