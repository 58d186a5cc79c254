// The twin-lattice drawing: the sheet, the fixed sheet's holes, and the moving
// sheet's holes turned by theta about the centre and shrunk by red toward it.
#pragma once

#include "canvas.h"
#include "metafile.h"
#include "parameters.h"

namespace velmora {

// Draws the whole picture of a logical square of side CanvasSize on Mcanvas:
// the background in c3, the fixed sheet's discs in c1 (copy mode), then the
// moving sheet's discs in c2 under p.penMode. Reads rr, red, dd, Num, theta,
// mode and penMode of p and writes p.rr2. Leaves the canvas with pen mode
// p.penMode and brush colour c2.
void DrawvelmoraMeta(DrawingParameters& p, TCanvas& Mcanvas, int CanvasSize, TColor c1,
                     TColor c2, TColor c3);
// The same drawing recorded straight into a picture, without a virtual call
// per disc.
void DrawvelmoraMeta(DrawingParameters& p, TMetafileCanvas& Mcanvas, int CanvasSize, TColor c1,
                     TColor c2, TColor c3);

}  // namespace velmora
