// The lattice drawing recorded in one call, for the tests.
#pragma once

#include "model/lattice_walk.h"
#include "picture/drawing.h"

namespace velmora {

// The drawing parameters of a setting as the redraw derives them: the lattice
// kind, the drawing method with its pen mode, and theta, red, dd and rr.
inline DrawingParameters ParametersFor(const ScrollPositions& positions, int mode, int ColorType) {
  DrawingParameters p;
  p.mode = mode;
  p.ColorType = ColorType;
  p.penMode = ColorTripleFor(ColorType).penMode;
  p.Take(DeriveParameters(positions, mode, ColorType));
  return p;
}

// The drawing of DrawvelmoraMeta recorded straight into a picture from the
// centres of WalkLattice, which are left in `centres`.
inline void DrawvelmoraMeta(DrawingParameters& p, TMetafileCanvas& Mcanvas, int CanvasSize,
                            TColor c1, TColor c2, TColor c3, LatticeCentres& centres) {
  WalkLattice(p, CanvasSize, centres);
  RecordDrawing(p, Mcanvas, c1, c2, c3, centres);
}

}  // namespace velmora
