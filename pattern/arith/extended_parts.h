// An extended real taken apart: sign, 64-bit significand and binary exponent.
// Both extended-real types convert to and from it exactly, so a value written
// on one platform can be read back bit for bit on another.
#pragma once

#include <cstdint>

namespace velmora {

// (-1)^negative * significand * 2^exponent. The significand's top bit is set,
// except for zero, whose significand and exponent are both 0.
struct ExtendedParts {
  bool negative = false;
  std::uint64_t significand = 0;
  int exponent = 0;
  friend bool operator==(const ExtendedParts&, const ExtendedParts&) = default;
};

}  // namespace velmora
