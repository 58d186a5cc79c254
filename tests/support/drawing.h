// The lattice drawing recorded in one call, for the tests.
#pragma once

#include "model/lattice_walk.h"
#include "picture/drawing.h"

namespace velmora {

// The drawing of DrawvelmoraMeta recorded straight into a picture from the
// centres of WalkLattice, which are left in `centres`.
inline void DrawvelmoraMeta(DrawingParameters& p, TMetafileCanvas& Mcanvas, int CanvasSize,
                            TColor c1, TColor c2, TColor c3, LatticeCentres& centres) {
  WalkLattice(p, CanvasSize, centres);
  RecordDrawing(p, Mcanvas, c1, c2, c3, centres);
}

}  // namespace velmora
