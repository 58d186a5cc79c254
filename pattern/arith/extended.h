// The extended real of the drawing, and the FPU state it needs.
//
// Every real value of the drawing has the x87 extended format's 64-bit
// significand, and each product, quotient, sum and difference is rounded once
// to it, to nearest with ties to even, so the order of operations written in
// the code is the order that decides ties. Extended is the x87 long double
// where the processor has one (x87_extended.h) and otherwise a software type
// that rounds the same way in integer arithmetic (soft_extended.h); both give
// the same bits for every operation except Sin and Cos, which may differ in
// the last bit. Code that must run on both is written once, against either type.
//
// Use:
//   const ExtendedPrecisionScope scope;  // once around a drawing
//   Extended x = Extended(4000) / Extended(density);
//   int n = Round(x);
#pragma once

#include "arith/extended_parts.h"
#include "arith/soft_extended.h"
#include "arith/x87_extended.h"

namespace velmora {

#if VELMORA_HAS_X87 && !defined(VELMORA_PORTABLE_ARITHMETIC)
using Extended = X87Extended;
inline constexpr bool kExtendedIsX87 = true;
#else
using Extended = SoftExtended;
inline constexpr bool kExtendedIsX87 = false;
#endif

// Puts the FPU in round-to-nearest and, where there is an x87 unit, its
// precision control at the 64-bit significand, for its lifetime, whatever a
// caller or a library left; restores both afterwards. A precision control at
// 53 bits, as some environments set it, would round every x87 operation to
// a double's significand. Checking once per drawing instead of once per
// operation keeps the arithmetic cheap.
class ExtendedPrecisionScope {
 public:
  ExtendedPrecisionScope();
  ~ExtendedPrecisionScope();
  ExtendedPrecisionScope(const ExtendedPrecisionScope&) = delete;
  ExtendedPrecisionScope& operator=(const ExtendedPrecisionScope&) = delete;

 private:
  int savedRounding_;
  unsigned short savedControl_ = 0;  // the x87 control word, where there is one
};

}  // namespace velmora
