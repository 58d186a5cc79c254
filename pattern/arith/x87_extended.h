// The x87 extended real: a long double of x86-64, rounded by the FPU once per
// operation to a 64-bit significand, to nearest with ties to even, while an
// ExtendedPrecisionScope (extended.h) holds the FPU in that mode.
//
// It has exactly the operations the drawing uses: construction from an int
// (exact), + - * / and Sqrt (each correctly rounded), comparisons, Round,
// Sin and Cos. A double does not convert, so no constant of the drawing can
// slip in at a lower precision.
#pragma once

#if defined(__x86_64__) && defined(__GNUC__)
#define VELMORA_HAS_X87 1

#include "arith/extended_parts.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace velmora {

static_assert(std::numeric_limits<long double>::digits == 64,
              "the x87 path needs long double to be the x87 extended format");

// Throws std::range_error for a value that is not finite or does not fit a
// 32-bit integer; `value` is only for the message.
[[noreturn]] void ThrowRoundRange(long double value);

class X87Extended {
 public:
  constexpr X87Extended() = default;
  constexpr X87Extended(int v) : v_(v) {}  // exact
  X87Extended(double) = delete;
  X87Extended(long double) = delete;

  static constexpr X87Extended Of(long double v) {
    X87Extended e;
    e.v_ = v;
    return e;
  }
  // Pi correctly rounded to a 64-bit significand: 0xc90fdaa22168c235 * 2^-62.
  static constexpr X87Extended Pi() { return Of(3.141592653589793238462643383279502884L); }

  static X87Extended FromParts(const ExtendedParts& p) {
    const long double m = std::ldexp(static_cast<long double>(p.significand), p.exponent);
    return Of(p.negative ? -m : m);
  }
  // The x87 format stores the significand with its top bit and a biased
  // exponent.
  ExtendedParts Parts() const {
    unsigned char bytes[10];
    std::memcpy(bytes, &v_, sizeof bytes);
    ExtendedParts p;
    std::memcpy(&p.significand, bytes, 8);
    const unsigned top = bytes[8] | (static_cast<unsigned>(bytes[9]) << 8);
    p.negative = (top & 0x8000u) != 0;
    p.exponent = p.significand == 0 ? 0 : static_cast<int>(top & 0x7fffu) - 16383 - 63;
    return p;
  }

  explicit operator long double() const { return v_; }
  explicit operator double() const { return static_cast<double>(v_); }

  friend X87Extended operator+(X87Extended a, X87Extended b) { return Of(a.v_ + b.v_); }
  friend X87Extended operator-(X87Extended a, X87Extended b) { return Of(a.v_ - b.v_); }
  friend X87Extended operator*(X87Extended a, X87Extended b) { return Of(a.v_ * b.v_); }
  friend X87Extended operator/(X87Extended a, X87Extended b) { return Of(a.v_ / b.v_); }
  friend X87Extended operator-(X87Extended a) { return Of(-a.v_); }
  friend bool operator==(X87Extended a, X87Extended b) { return a.v_ == b.v_; }
  friend bool operator<(X87Extended a, X87Extended b) { return a.v_ < b.v_; }
  friend bool operator>(X87Extended a, X87Extended b) { return a.v_ > b.v_; }
  friend bool operator<=(X87Extended a, X87Extended b) { return a.v_ <= b.v_; }
  friend bool operator>=(X87Extended a, X87Extended b) { return a.v_ >= b.v_; }

  // FSQRT rounds correctly, like the four operations.
  friend X87Extended Sqrt(X87Extended a) { return Of(std::sqrt(a.v_)); }
  friend X87Extended Sin(X87Extended a) { return Of(std::sin(a.v_)); }
  friend X87Extended Cos(X87Extended a) { return Of(std::cos(a.v_)); }

  // Nearest integer, exact halves to the even neighbour.
  friend int Round(X87Extended a) {
    const long double value = a.v_;
    // Also false for a NaN. The bounds are the halves beyond which the
    // nearest integer leaves the 32-bit range (-2^31 - 0.5 still rounds to
    // even -2^31).
    if (!(value >= -2147483648.5L && value < 2147483647.5L)) ThrowRoundRange(value);
    // FISTP converts in the FPU's current mode, to nearest with ties to even
    // under ExtendedPrecisionScope. A C++ conversion would truncate, which
    // costs two control-word loads per call; the drawing rounds twice per disc.
    int result;
    asm("fistpl %0" : "=m"(result) : "t"(value) : "st");
    return result;
  }

 private:
  long double v_ = 0;
};

}  // namespace velmora

#else
#define VELMORA_HAS_X87 0
#endif
