// arith/: the extended real of the drawing, a 64-bit significand rounded to
// nearest with ties to even after every operation: the x87 unit where there
// is one, integer arithmetic elsewhere, and the exchange of values between them.
// May include: base/.
// Public: arith/extended.h.
#pragma once

#include "arith/extended.h"
#include "arith/extended_parts.h"
