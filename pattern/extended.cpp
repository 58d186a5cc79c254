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
  // rintl rounds in the current mode; the drawing runs under
  // RoundToNearestScope, so that is to nearest with ties to even.
  const long double rounded = std::rintl(value);
  if (rounded < static_cast<long double>(INT32_MIN) ||
      rounded > static_cast<long double>(INT32_MAX)) {
    throw std::range_error("Round: " + std::to_string(static_cast<double>(value)) +
                           " does not fit a 32-bit integer");
  }
  return static_cast<int>(rounded);
}

RoundToNearestScope::RoundToNearestScope() : saved_(std::fegetround()) {
  if (saved_ != FE_TONEAREST) std::fesetround(FE_TONEAREST);
}

RoundToNearestScope::~RoundToNearestScope() {
  if (saved_ != FE_TONEAREST) std::fesetround(saved_);
}

}  // namespace velmora
