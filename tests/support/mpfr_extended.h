// The reference extended real of the tests: the x87 format's 64-bit
// significand, with every operation rounded once to it, to nearest with ties
// to even, by MPFR at a precision of 64 bits. MPFR rounds correctly, as the
// x87 FPU does for the four operations and the square root and the software
// real does for all of them, Sin and Cos included; the tests hold both
// against it, operation by operation.
//
// The same operations as the drawing's extended reals (arith/extended.h).
// Its exponent range is MPFR's, wider than the x87 format's; the drawing's
// values stay far inside both. The value is kept inline, so that no
// operation allocates.
#pragma once

#include "arith/extended_parts.h"

#include <cstdint>

namespace velmora {

class MpfrExtended {
 public:
  MpfrExtended() = default;
  MpfrExtended(int v);  // exact
  MpfrExtended(double) = delete;
  MpfrExtended(long double) = delete;

  // Pi correctly rounded to a 64-bit significand: 0xc90fdaa22168c235 * 2^-62.
  static MpfrExtended Pi() { return FromParts({false, 0xc90fdaa22168c235ull, -62}); }
  // Throws std::invalid_argument when the significand's top bit is clear in
  // a value other than zero.
  static MpfrExtended FromParts(const ExtendedParts& p);
  ExtendedParts Parts() const;

  // Exact where long double has a significand of at least 64 bits.
  explicit operator long double() const;
  explicit operator double() const;

  friend MpfrExtended operator+(const MpfrExtended& a, const MpfrExtended& b);
  friend MpfrExtended operator-(const MpfrExtended& a, const MpfrExtended& b);
  friend MpfrExtended operator*(const MpfrExtended& a, const MpfrExtended& b);
  friend MpfrExtended operator/(const MpfrExtended& a, const MpfrExtended& b);
  friend MpfrExtended operator-(const MpfrExtended& a);
  friend bool operator==(const MpfrExtended& a, const MpfrExtended& b);
  friend bool operator<(const MpfrExtended& a, const MpfrExtended& b);
  friend bool operator>(const MpfrExtended& a, const MpfrExtended& b) { return b < a; }
  friend bool operator<=(const MpfrExtended& a, const MpfrExtended& b);
  friend bool operator>=(const MpfrExtended& a, const MpfrExtended& b) { return b <= a; }

  friend MpfrExtended Sqrt(const MpfrExtended& a);
  friend MpfrExtended Sin(const MpfrExtended& a);
  friend MpfrExtended Cos(const MpfrExtended& a);
  // Nearest integer, exact halves to the even neighbour; throws
  // std::range_error for a value that is not finite or does not fit a
  // 32-bit integer.
  friend int Round(const MpfrExtended& a);

 private:
  friend struct MpfrView;
  // MPFR's own layout of a number of one 64-bit limb: a kind (zero,
  // regular, infinite, not a number, its sign the number's), the
  // significand as a fraction in [1/2, 1) and an exponent.
  std::uint64_t limb_ = 0;
  std::int64_t exponent_ = 0;
  int kind_ = 2;  // MPFR_ZERO_KIND: positive zero
};

}  // namespace velmora
