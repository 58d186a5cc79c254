// The twin-lattice drawing onto a canvas: the sheet, the fixed sheet's holes,
// and the moving sheet's holes turned by theta about the centre and shrunk by
// red toward it.
//
// Use:
//   DrawvelmoraMeta(p, canvas, Num, c1, c2, c3);   // the whole drawing
// or, with the centres walked once (model/lattice_walk.h):
//   WalkLattice(p, Num, centres); RecordDrawing(p, canvas, c1, c2, c3, centres);
#pragma once

#include "base/color.h"
#include "model/lattice_walk.h"
#include "model/parameters.h"
#include "picture/canvas.h"
#include "picture/metafile.h"

namespace velmora {

// Draws the whole picture of a logical square of side CanvasSize on Mcanvas:
// the background in c3, the fixed sheet's discs in c1 (copy mode), then the
// moving sheet's discs in c2 under the raster operation of p's method. Reads
// rr, red, dd, Num, theta, the lattice kind and the method of p and writes
// p.rr2. Leaves the canvas with that pen mode and brush colour c2. Walks the
// lattice in extended reals, point by point: the plain drawing the walk in
// doubles (WalkLattice) is checked against.
void DrawvelmoraMeta(DrawingParameters& p, TCanvas& Mcanvas, int CanvasSize, TColor c1,
                     TColor c2, TColor c3);
// Records the same drawing from the centres of WalkLattice, with p's Num, rr,
// rr2 and method.
void RecordDrawing(const DrawingParameters& p, TMetafileCanvas& Mcanvas, TColor c1, TColor c2,
                   TColor c3, const LatticeCentres& centres);

}  // namespace velmora
