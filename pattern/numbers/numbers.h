// numbers/: the moiré in numbers, worked out from a redraw: the fringes of
// each family of rows, the visible beats with their contrast, the open
// areas and the light through both sheets, and the one JSON object that
// velmora-render's --json prints and the web page shows. Above the redraw,
// as it reads the drawing parameters and counts the view's pixels.
// May include: base/, arith/, model/, picture/, raster/, render/.
// Public: numbers/moire.h, numbers/render_info.h.
#pragma once

#include "numbers/moire.h"
#include "numbers/render_info.h"
