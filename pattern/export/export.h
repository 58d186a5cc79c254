// export/: the recorded picture written for other programs: as plain
// coloured layers, as SVG and as EMF. The writers read the picture alone, so
// they never need the model that made it, not even through another header.
// May include: base/, picture/. Never reaches: model/.
// Public: export/emf.h, export/emf_layers.h, export/layers.h, export/svg.h.
#pragma once

#include "export/emf.h"
#include "export/emf_layers.h"
#include "export/layers.h"
#include "export/svg.h"
