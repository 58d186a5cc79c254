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
// round-to-nearest mode (see RoundToNearestScope). A value that is not finite or does not fit a 32-bit integer throws
// std::range_error instead of producing an arbitrary integer.
int Round(long double value);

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
