// model/: the settings of the controls and the drawing parameters derived
// from them, the lattice kinds and their geometry, and the walks that give
// every disc centre of both sheets, exactly, in extended reals, with what
// successive walks may share.
// May include: base/, arith/.
// Public: model/lattice_geometry.h, model/lattice_kind.h, model/parameters.h, model/settings.h.
// Public to bench/: model/lattice_walk.h.
#pragma once

#include "model/lattice_geometry.h"
#include "model/lattice_kind.h"
#include "model/lattice_walk.h"
#include "model/lattice_walker.h"
#include "model/parameters.h"
#include "model/settings.h"
