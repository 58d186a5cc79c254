#include "parameters.h"

#include "extended.h"

#include <stdexcept>
#include <string>

namespace velmora {
namespace {

void CheckRange(const char* name, int value, ScrollRange range) {
  if (value < range.Min || value > range.Max) {
    throw std::invalid_argument(std::string(name) + " position " + std::to_string(value) +
                                " is outside " + std::to_string(range.Min) + ".." +
                                std::to_string(range.Max));
  }
}

}  // namespace

void CheckDrawingInput(const ScrollPositions& positions, int mode, int ColorType) {
  CheckRange("rotation", positions.rotation, kRotationRange);
  CheckRange("ratio", positions.ratio, kRatioRange);
  CheckRange("density", positions.density, kDensityRange);
  if (mode != kModeSquare && mode != kModeHexagonal) {
    throw std::invalid_argument("mode " + std::to_string(mode) + " is neither 4 nor 6");
  }
  if (ColorType != kColorMerge && ColorType != kColorXor) {
    throw std::invalid_argument("ColorType " + std::to_string(ColorType) + " is neither 2 nor 3");
  }
}

DerivedParameters DeriveParameters(const ScrollPositions& positions, int mode, int ColorType) {
  CheckDrawingInput(positions, mode, ColorType);
  DerivedParameters p{};
  // Divide by 360 first, then multiply by pi: the other order rounds differently.
  p.theta = static_cast<long double>(positions.rotation) / 360.0L * kPi;
  p.red = 1.0L - static_cast<long double>(positions.ratio) / 100.0L;
  // 4000 is the number of logical units across, independent of Num.
  p.dd = Round(4000.0L / static_cast<long double>(positions.density));
  long double k;
  if (mode == kModeHexagonal) {
    k = ColorType == kColorMerge ? 0.33L : 0.40L;
  } else {
    k = ColorType == kColorMerge ? 0.37L : 0.45L;
  }
  p.rr = Round(static_cast<long double>(p.dd) * k);
  return p;
}

ColorTriple ColorTripleFor(int ColorType) {
  if (ColorType == kColorMerge) {
    // c1 | c2 = $FF0000, a value neither colour has alone: it marks double holes.
    return {0xF70000, 0xF80000, 0x790000, pmMerge};
  }
  if (ColorType == kColorXor) {
    return {clBlue, clYellow, clWhite, pmXor};
  }
  throw std::invalid_argument("ColorType " + std::to_string(ColorType) + " is neither 2 nor 3");
}

}  // namespace velmora
