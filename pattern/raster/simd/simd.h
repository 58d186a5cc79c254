// raster/simd/: the band painter and the fill steps it paints discs with,
// compiled once per instruction-set level, and the one dispatch that picks a
// level's table. Every level gives the pixels of the reference filler of
// raster/.
// May include: base/, raster/.
#pragma once

#include "raster/simd/dispatch.h"
