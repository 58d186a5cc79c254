#include "model/parameters.h"

#include "base/error.h"

#include <stdexcept>
#include <string>

namespace velmora {
namespace {

void CheckRange(int bar, const char* name, int value, ScrollRange range) {
  if (value < range.Min || value > range.Max) {
    throw Error<std::invalid_argument>(ErrorKind::kPosition, std::string(name) + " position " + std::to_string(value) +
                                " is outside " + std::to_string(range.Min) + ".." +
                                std::to_string(range.Max),
                                      {bar, value, range.Min, range.Max});
  }
}

}  // namespace

void CheckDrawingInput(const ScrollPositions& positions, int mode, int ColorType) {
  CheckRange(0, "rotation", positions.rotation, kRotationRange);
  CheckRange(1, "ratio", positions.ratio, kRatioRange);
  CheckRange(2, "density", positions.density, kDensityRange);
  if (mode != kModeSquare && mode != kModeHexagonal) {
    throw Error<std::invalid_argument>(ErrorKind::kLatticeKind,
                                      "mode " + std::to_string(mode) + " is neither 4 nor 6", {mode});
  }
  if (ColorType != kColorMerge && ColorType != kColorXor) {
    throw Error<std::invalid_argument>(
      ErrorKind::kColorType, "ColorType " + std::to_string(ColorType) + " is neither 2 nor 3", {ColorType});
  }
}

ColorTriple ColorTripleFor(int ColorType) {
  if (ColorType == kColorMerge) {
    // c1 | c2 = $FF0000, a value neither colour has alone: it marks double holes.
    return {0xF70000, 0xF80000, 0x790000, pmMerge};
  }
  if (ColorType == kColorXor) {
    return {clBlue, clYellow, clWhite, pmXor};
  }
  throw Error<std::invalid_argument>(
      ErrorKind::kColorType, "ColorType " + std::to_string(ColorType) + " is neither 2 nor 3", {ColorType});
}

}  // namespace velmora
