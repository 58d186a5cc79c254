#include "picture/drawing.h"

namespace velmora {
namespace {

// The sheet and the state of the fixed sheet's discs.
void BeginDrawing(const DrawingParameters& p, TCanvas& Mcanvas, TColor c1, TColor c3) {
  Mcanvas.Pen.Mode = pmCopy;
  Mcanvas.Brush.Style = bsSolid;
  Mcanvas.Pen.Style = psClear;
  Mcanvas.Pen.Color = c3;
  Mcanvas.Brush.Color = Mcanvas.Pen.Color;
  // The background uses the field Num, the centre below the argument.
  Mcanvas.Rectangle(0, 0, p.Num, p.Num);
  Mcanvas.Brush.Color = c1;
}

// The state of the moving sheet's discs.
void BeginMovingSheet(const DrawingParameters& p, TCanvas& Mcanvas, TColor c2) {
  Mcanvas.Brush.Color = c2;
  Mcanvas.Pen.Mode = p.penMode();
}

}  // namespace

void DrawvelmoraMeta(DrawingParameters& p, TCanvas& Mcanvas, int CanvasSize, TColor c1,
                     TColor c2, TColor c3) {
  BeginDrawing(p, Mcanvas, c1, c3);
  const LatticeField<Extended> field = MakeLatticeField<Extended>(*p.kind, p.dd, CanvasSize);
  const int rr = p.rr;
  ForEachFixedCentre(field, [&](int X, int Y) { Mcanvas.Ellipse(X - rr, Y - rr, X + rr, Y + rr); });
  p.rr2 = MovingRadius(p);
  BeginMovingSheet(p, Mcanvas, c2);
  const int rr2 = p.rr2;
  ForEachMovingCentre(field, TurnOf(p.theta), p.red,
                      [&](int X, int Y) { Mcanvas.Ellipse(X - rr2, Y - rr2, X + rr2, Y + rr2); });
}

void RecordDrawing(const DrawingParameters& p, TMetafileCanvas& Mcanvas, TColor c1, TColor c2,
                   TColor c3, const LatticeCentres& centres) {
  BeginDrawing(p, Mcanvas, c1, c3);
  Mcanvas.Circles(centres.fixed.data(), centres.fixed.size(), p.rr);
  BeginMovingSheet(p, Mcanvas, c2);
  Mcanvas.Circles(centres.moving.data(), centres.moving.size(), p.rr2);
}


}  // namespace velmora
