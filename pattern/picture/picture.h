// picture/: the canvas with its pen and brush, the recorded vector picture
// and the canvas that records into it, and the twin-lattice drawing onto a
// canvas.
// May include: base/, arith/, model/.
// Public: picture/metafile.h.
#pragma once

#include "picture/canvas.h"
#include "picture/drawing.h"
#include "picture/metafile.h"
