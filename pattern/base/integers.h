// Exact integers wider than 64 bits, and the integer square root in them:
// the coverage rule of the raster and the corners of the plain layers both
// decide with them.
#pragma once

#include <cmath>
#include <cstdint>

namespace velmora {

using Wide = __int128;

// Largest h with h * h <= t, for 0 <= t < 2^126, whose root fits 64 bits.
inline std::int64_t ISqrt(Wide t) {
  auto h = static_cast<std::int64_t>(std::sqrt(static_cast<long double>(t)));
  while (h > 0 && static_cast<Wide>(h) * h > t) --h;
  while (static_cast<Wide>(h + 1) * (h + 1) <= t) ++h;
  return h;
}

}  // namespace velmora
