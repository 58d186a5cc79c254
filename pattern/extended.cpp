/*
 * Holds the out-of-line parts of Round: the throw for a value it cannot convert, and the scope
 * that sets the rounding mode it depends on.
 */
#include "extended.h"

#include "error.h"

#include <cfenv>
#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <string>

namespace velmora {

void ThrowRoundRange(long double value) {
  if (!std::isfinite(value)) throw Error<std::range_error>(ErrorKind::kRoundRange, "Round: the value is not a finite number");
  throw Error<std::range_error>(ErrorKind::kRoundRange,
                                "Round: " + std::to_string(static_cast<double>(value)) +
                                    " does not fit a 32-bit integer");
}

RoundToNearestScope::RoundToNearestScope() : saved_(std::fegetround()) {
  // A scope nested in another finds the mode already right and changes nothing, on entry or exit.
  if (saved_ != FE_TONEAREST) std::fesetround(FE_TONEAREST);
}

RoundToNearestScope::~RoundToNearestScope() {
  if (saved_ != FE_TONEAREST) std::fesetround(saved_);
}

}  // namespace velmora
