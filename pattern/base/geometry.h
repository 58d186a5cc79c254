// The integer geometry every layer shares: rectangles and disc centres, in
// logical units or pixels as each user says.
#pragma once

#include <cstdint>

namespace velmora {

// The centre of a disc, in logical units.
struct Centre {
  std::int32_t X;
  std::int32_t Y;
};

// Left, top, right, bottom; right and bottom exclusive.
struct TRect {
  std::int32_t Left = 0;
  std::int32_t Top = 0;
  std::int32_t Right = 0;
  std::int32_t Bottom = 0;

  std::int32_t Width() const { return Right - Left; }
  std::int32_t Height() const { return Bottom - Top; }
  bool IsEmpty() const { return Right <= Left || Bottom <= Top; }
  friend bool operator==(const TRect&, const TRect&) = default;
};

}  // namespace velmora
