/*
 * Draws both sheets' discs, either one ellipse per centre as the lattice walk yields it, or with
 * the centres gathered into the caller's buffers and passed on a sheet at a time. Both ways share
 * the helpers that set pen and brush, which must run just before their own sheet's discs.
 */
#include "lattice.h"

namespace velmora {
namespace {

// The sheet and the state of the fixed sheet's discs.
void BeginDrawing(const DrawingParameters& p, TCanvas& Mcanvas, TColor c1, TColor c3) {
  // An earlier drawing leaves the pen in p.penMode, which would otherwise apply to the background
  // and fixed discs too.
  Mcanvas.Pen.Mode = pmCopy;
  Mcanvas.Brush.Style = bsSolid;
  Mcanvas.Pen.Style = psClear;
  Mcanvas.Pen.Color = c3;
  Mcanvas.Brush.Color = Mcanvas.Pen.Color;
  // The background uses the field Num, the centre below the argument.
  Mcanvas.Rectangle(0, 0, p.Num, p.Num);
  Mcanvas.Brush.Color = c1;
}

// The radius and state of the moving sheet's discs.
int BeginMovingSheet(DrawingParameters& p, TCanvas& Mcanvas, TColor c2) {
  // Exact halves go to the even neighbour: rr 5 and red 0.5 give 2.5, so rr2 is 2.
  p.rr2 = Round(Extended(p.rr) * p.red);
  Mcanvas.Brush.Color = c2;
  Mcanvas.Pen.Mode = p.penMode;
  return p.rr2;
}

}  // namespace

void DrawvelmoraMeta(DrawingParameters& p, TCanvas& Mcanvas, int CanvasSize, TColor c1,
                     TColor c2, TColor c3) {
  BeginDrawing(p, Mcanvas, c1, c3);
  const LatticeField<Extended> field = MakeLatticeField<Extended>(p.mode, p.dd, CanvasSize);
  const int rr = p.rr;
  ForEachFixedCentre(field, [&](int X, int Y) { Mcanvas.Ellipse(X - rr, Y - rr, X + rr, Y + rr); });
  const int rr2 = BeginMovingSheet(p, Mcanvas, c2);
  ForEachMovingCentre(field, TurnOf(p.theta), p.red,
                      [&](int X, int Y) { Mcanvas.Ellipse(X - rr2, Y - rr2, X + rr2, Y + rr2); });
}

void DrawvelmoraMeta(DrawingParameters& p, TMetafileCanvas& Mcanvas, int CanvasSize, TColor c1,
                     TColor c2, TColor c3, LatticeCentres& centres) {
  centres.fixed.clear();
  centres.moving.clear();
  const LatticeField<Extended> field = MakeLatticeField<Extended>(p.mode, p.dd, CanvasSize);
  ForEachFixedCentreFast(field, [&](int X, int Y) { centres.fixed.push_back({X, Y}); });
  ForEachMovingCentreFast(field, TurnOf(p.theta), p.red,
                          [&](int X, int Y) { centres.moving.push_back({X, Y}); });

  BeginDrawing(p, Mcanvas, c1, c3);
  Mcanvas.Circles(centres.fixed.data(), centres.fixed.size(), p.rr);
  // Only after the fixed discs are recorded, since this changes the brush colour and pen mode.
  const int rr2 = BeginMovingSheet(p, Mcanvas, c2);
  Mcanvas.Circles(centres.moving.data(), centres.moving.size(), rr2);
}

}  // namespace velmora
