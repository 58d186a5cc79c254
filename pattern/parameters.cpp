/*
 * Rejects drawing inputs outside their allowed values by throwing std::invalid_argument, and maps
 * an accepted ColorType to its three colours and the pen mode that combines overlapping holes.
 */
#include "parameters.h"

#include <stdexcept>
#include <string>

namespace velmora {
namespace {

// Both ends are allowed: a value equal to Min or Max passes.
void CheckRange(const char* name, int value, ScrollRange range) {
  if (value < range.Min || value > range.Max) {
    throw std::invalid_argument(std::string(name) + " position " + std::to_string(value) +
                                " is outside " + std::to_string(range.Min) + ".." +
                                std::to_string(range.Max));
  }
}

}  // namespace

// Checks run in order and the first failure throws, so a caller hears of one bad value at a time.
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

ColorTriple ColorTripleFor(int ColorType) {
  if (ColorType == kColorMerge) {
    // c1 | c2 = $FF0000, a value neither colour has alone: it marks double holes.
    return {0xF70000, 0xF80000, 0x790000, pmMerge};
  }
  if (ColorType == kColorXor) {
    // Yellow exclusive-or blue gives white, so a double hole takes the sheet's colour, while
    // yellow on the bare white sheet turns blue, like a fixed hole.
    return {clBlue, clYellow, clWhite, pmXor};
  }
  throw std::invalid_argument("ColorType " + std::to_string(ColorType) + " is neither 2 nor 3");
}

}  // namespace velmora
