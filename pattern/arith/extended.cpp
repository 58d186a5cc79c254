#include "arith/extended.h"

#include "base/error.h"

#include <cfenv>
#include <cmath>
#include <stdexcept>
#include <string>

namespace velmora {

#if VELMORA_HAS_X87
void ThrowRoundRange(long double value) {
  if (!std::isfinite(value)) throw Error<std::range_error>(ErrorKind::kRoundRange, "Round: the value is not a finite number");
  throw Error<std::range_error>(ErrorKind::kRoundRange,
                                "Round: " + std::to_string(static_cast<double>(value)) +
                                    " does not fit a 32-bit integer");
}

namespace {
// Bits 8 and 9 of the x87 control word: 11 is the 64-bit significand.
constexpr unsigned short kPrecisionMask = 0x0300;
constexpr unsigned short kPrecision64 = 0x0300;

unsigned short ControlWord() {
  unsigned short cw;
  asm volatile("fnstcw %0" : "=m"(cw));
  return cw;
}

void SetControlWord(unsigned short cw) { asm volatile("fldcw %0" : : "m"(cw)); }
}  // namespace
#endif

ExtendedPrecisionScope::ExtendedPrecisionScope() : savedRounding_(std::fegetround()) {
#if VELMORA_HAS_X87
  savedControl_ = ControlWord();
#endif
  // Sets the rounding of both the x87 unit and the SSE unit, whose doubles
  // the raster's exact divisions use.
  if (savedRounding_ != FE_TONEAREST) std::fesetround(FE_TONEAREST);
#if VELMORA_HAS_X87
  const unsigned short cw = ControlWord();
  if ((cw & kPrecisionMask) != kPrecision64) {
    SetControlWord(static_cast<unsigned short>((cw & ~kPrecisionMask) | kPrecision64));
  }
#endif
}

ExtendedPrecisionScope::~ExtendedPrecisionScope() {
  if (savedRounding_ != FE_TONEAREST) std::fesetround(savedRounding_);
#if VELMORA_HAS_X87
  // The whole word: the x87 rounding and precision exactly as they were.
  if (ControlWord() != savedControl_) SetControlWord(savedControl_);
#endif
}

}  // namespace velmora
