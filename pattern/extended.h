// Extended-precision helpers for the drawing arithmetic.
//
// Every real value of the drawing is an x87 extended real (64-bit significand).
// Each product, quotient, sum and difference is rounded once to that precision,
// so the order of operations written in the code is the order that decides ties.
#pragma once

#include <limits>

namespace velmora {

static_assert(std::numeric_limits<long double>::digits == 64,
              "the drawing needs the x87 extended format with a 64-bit significand");
static_assert(std::numeric_limits<long double>::is_iec559);

// The extended-precision pi, correctly rounded to a 64-bit significand.
inline constexpr long double kPi = 3.141592653589793238462643383279502884L;

// Nearest integer, exact halves to the even neighbour, in the FPU's default
// round-to-nearest mode (see RoundToNearestScope). A value that is not
// finite or does not fit a 32-bit integer throws std::range_error instead of
// producing an arbitrary integer.
[[noreturn]] void ThrowRoundRange(long double value);

inline int Round(long double value) {
  // Also false for a NaN. The bounds are the halves beyond which the nearest
  // integer leaves the 32-bit range (-2^31 - 0.5 still rounds to even -2^31).
  if (!(value >= -2147483648.5L && value < 2147483647.5L)) ThrowRoundRange(value);
#if defined(__x86_64__) && defined(__GNUC__)
  // FISTP converts in the FPU's current mode: to nearest, ties to even, under
  // RoundToNearestScope. A C++ conversion would truncate, which costs two
  // control-word loads per call; the drawing rounds twice per disc.
  int result;
  asm("fistpl %0" : "=m"(result) : "t"(value) : "st");
  return result;
#else
  // Adding 1.5 * 2^63 leaves no fraction bits in a 64-bit significand, so the
  // sum is rounded to an integer in the current mode; subtracting it again is
  // exact, and the truncating conversion then changes nothing.
  const long double shifted = value + 0x1.8p63L;
  return static_cast<int>(shifted - 0x1.8p63L);
#endif
}

// Puts the FPU in round-to-nearest for its lifetime, whatever mode a caller
// left it in, and restores that mode afterwards. Checking once per drawing
// instead of once per Round keeps Round cheap.
class RoundToNearestScope {
 public:
  RoundToNearestScope();
  ~RoundToNearestScope();
  RoundToNearestScope(const RoundToNearestScope&) = delete;
  RoundToNearestScope& operator=(const RoundToNearestScope&) = delete;

 private:
  int saved_;
};

}  // namespace velmora
