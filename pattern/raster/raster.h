// raster/: pixels. The bitmap; the mapping of logical units onto pixels and
// the shapes in pixel space, clipped in one place; the coverage rule of a
// disc and the reference filler that spells it plainly; the plain playing of
// a recorded picture; bands and the plan a band of the twin-lattice picture
// is painted from. The fast paths are in raster/simd/, which includes this
// layer and not the other way round.
// May include: base/, picture/.
// Public: raster/bitmap.h, raster/play.h.
#pragma once

#include "raster/band_plan.h"
#include "raster/bands.h"
#include "raster/bitmap.h"
#include "raster/coverage.h"
#include "raster/play.h"
#include "raster/shapes.h"
