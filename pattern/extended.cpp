#include "extended.h"

#include <cfenv>
#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <string>

namespace velmora {

int Round(long double value) {
  if (!std::isfinite(value)) {
    throw std::range_error("Round: the value is not a finite number");
  }
  // rintl honours the current rounding mode, which is round-to-nearest-even
  // unless someone changed it; make the tie rule independent of that.
  const int saved = std::fegetround();
  if (saved != FE_TONEAREST) std::fesetround(FE_TONEAREST);
  const long double rounded = std::rintl(value);
  if (saved != FE_TONEAREST) std::fesetround(saved);
  if (rounded < static_cast<long double>(INT32_MIN) ||
      rounded > static_cast<long double>(INT32_MAX)) {
    throw std::range_error("Round: " + std::to_string(static_cast<double>(value)) +
                           " does not fit a 32-bit integer");
  }
  return static_cast<int>(rounded);
}

}  // namespace velmora
