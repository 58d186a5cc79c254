// raster/simd/: the band painter and the fill steps it paints discs with,
// compiled once per instruction-set level, and the one dispatch that picks a
// level's table. Every level gives the pixels of the reference filler of
// raster/.
// May include: base/, raster/.
// Public: raster/simd/dispatch.h.
// Each level's kernels are compiled with that level's instructions and run
// only where the dispatch found them, so no public header brings them to a
// front end. Never public: raster/simd/levels_p.h, raster/simd/disc_masks.h,
// raster/simd/band_level.inc.
#pragma once

#include "raster/simd/dispatch.h"
