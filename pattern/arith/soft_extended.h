// The software extended real: the x87 format's 64-bit significand, with every
// operation rounded once to it, to nearest with ties to even, in plain
// integer arithmetic (a 64-bit significand and 128-bit intermediates). It is
// the drawing's real wherever there is no x87 unit: other 64-bit processors,
// and WebAssembly, whose long double is a 128-bit software format.
//
// + - * / and Sqrt are correctly rounded, as on the x87 unit, so both give
// the same bits. Sin and Cos are correctly rounded too: the argument is
// reduced by 2/pi taken to as many bits as the exponent needs (so a large
// argument loses nothing), the series runs in fixed point several hundred
// bits wide, and the width grows until the rounding is certain.
//
// The exponent range is the x87 format's for normal numbers: a result
// beyond it is an infinity, one below it zero (there are no subnormals;
// the drawing's values stay far inside).
#pragma once

#include "arith/extended_parts.h"

#include <cstdint>

namespace velmora {

class SoftExtended {
 public:
  constexpr SoftExtended() = default;
  SoftExtended(int v);  // exact
  SoftExtended(double) = delete;
  SoftExtended(long double) = delete;

  // Pi correctly rounded to a 64-bit significand: 0xc90fdaa22168c235 * 2^-62.
  static SoftExtended Pi() { return FromParts({false, 0xc90fdaa22168c235ull, -62}); }
  // Throws std::invalid_argument when the significand's top bit is clear in
  // a value other than zero.
  static SoftExtended FromParts(const ExtendedParts& p);
  ExtendedParts Parts() const;

  // Exact where long double has a significand of at least 64 bits.
  explicit operator long double() const;
  explicit operator double() const;

  friend SoftExtended operator+(const SoftExtended& a, const SoftExtended& b);
  friend SoftExtended operator-(const SoftExtended& a, const SoftExtended& b);
  friend SoftExtended operator*(const SoftExtended& a, const SoftExtended& b);
  friend SoftExtended operator/(const SoftExtended& a, const SoftExtended& b);
  friend SoftExtended operator-(const SoftExtended& a) {
    SoftExtended r = a;
    if (r.kind_ != Kind::kNan) r.negative_ = !r.negative_;
    return r;
  }
  friend bool operator==(const SoftExtended& a, const SoftExtended& b);
  friend bool operator<(const SoftExtended& a, const SoftExtended& b);
  friend bool operator>(const SoftExtended& a, const SoftExtended& b) { return b < a; }
  friend bool operator<=(const SoftExtended& a, const SoftExtended& b);
  friend bool operator>=(const SoftExtended& a, const SoftExtended& b) { return b <= a; }

  friend SoftExtended Sqrt(const SoftExtended& a);
  friend SoftExtended Sin(const SoftExtended& a);
  friend SoftExtended Cos(const SoftExtended& a);
  // Nearest integer, exact halves to the even neighbour; throws
  // std::range_error for a value that is not finite or does not fit a
  // 32-bit integer.
  friend int Round(const SoftExtended& a);

  // Smallest and largest binary exponent of the top bit of a finite value
  // other than zero: those of the x87 format's normal numbers.
  static constexpr int kMinTopExponent = -16382;
  static constexpr int kMaxTopExponent = 16383;

 private:
  enum class Kind : std::uint8_t { kZero, kFinite, kInfinite, kNan };
  friend struct SoftArithmetic;

  // (-1)^negative_ * significand_ * 2^exponent_ for a finite value, whose
  // significand has its top bit set.
  std::uint64_t significand_ = 0;
  std::int32_t exponent_ = 0;
  Kind kind_ = Kind::kZero;
  bool negative_ = false;
};

}  // namespace velmora
