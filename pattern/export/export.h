// export/: the recorded picture written for other programs: as plain
// coloured layers, as SVG and as EMF; and pixels written as PNG, compressed
// on the helper threads. The writers read the picture or the pixels alone,
// so they never need the model that made them, not even through another
// header.
// May include: base/, picture/, threads/. Never reaches: model/.
// Public: export/emf.h, export/emf_layers.h, export/layers.h, export/png_writer.h, export/svg.h.
#pragma once

#include "export/emf.h"
#include "export/emf_layers.h"
#include "export/layers.h"
#include "export/png_writer.h"
#include "export/svg.h"
