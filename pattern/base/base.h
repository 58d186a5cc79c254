// base/: what every layer shares and nothing depends on: colours and their
// pixels, the raster operations, rectangles and disc centres, the core's
// errors, the descriptions of the drawing methods, which are plain data
// on colours and raster operations, and the user's language, which both
// front ends word their messages in.
// May include: nothing of ours.
// Public: base/color.h, base/drawing_method.h, base/error.h, base/geometry.h,
// base/language.h.
#pragma once

#include "base/color.h"
#include "base/drawing_method.h"
#include "base/error.h"
#include "base/geometry.h"
#include "base/integers.h"
#include "base/language.h"
#include "base/rop.h"
