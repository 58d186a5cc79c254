// render/: the redraw, from the control positions to the picture and the
// view bitmap: the lazy picture, recorded when first read, and the sheet
// painter's plan of the bands.
// May include: base/, arith/, model/, picture/, raster/, raster/simd/, threads/.
// Public: render/redraw.h.
#pragma once

#include "render/lazy_picture.h"
#include "render/redraw.h"
#include "render/sheet_painter.h"
