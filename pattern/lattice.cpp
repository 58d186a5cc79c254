#include "lattice.h"

namespace velmora {
namespace {

template <typename Canvas>
void Draw(DrawingParameters& p, Canvas& Mcanvas, int CanvasSize, TColor c1, TColor c2, TColor c3) {
  Mcanvas.Pen.Mode = pmCopy;
  Mcanvas.Brush.Style = bsSolid;
  Mcanvas.Pen.Style = psClear;
  Mcanvas.Pen.Color = c3;
  Mcanvas.Brush.Color = Mcanvas.Pen.Color;
  // The background uses the field Num, the centre below the argument.
  Mcanvas.Rectangle(0, 0, p.Num, p.Num);

  const LatticeField<Extended> field = MakeLatticeField<Extended>(p.mode, p.dd, CanvasSize);

  Mcanvas.Brush.Color = c1;
  const int rr = p.rr;
  const auto fixedDisc = [&](int X, int Y) { Mcanvas.Ellipse(X - rr, Y - rr, X + rr, Y + rr); };
  // The x87 unit is fast enough as it is; the MPFR reals take doubles where
  // those give the same centres.
  if constexpr (kExtendedIsX87) {
    ForEachFixedCentre(field, fixedDisc);
  } else {
    ForEachFixedCentreFast(field, fixedDisc);
  }

  p.rr2 = Round(Extended(p.rr) * p.red);
  Mcanvas.Brush.Color = c2;
  Mcanvas.Pen.Mode = p.penMode;
  const int rr2 = p.rr2;
  const auto disc = [&](int X, int Y) { Mcanvas.Ellipse(X - rr2, Y - rr2, X + rr2, Y + rr2); };
  if constexpr (kExtendedIsX87) {
    ForEachMovingCentre(field, TurnOf(p.theta), p.red, disc);
  } else {
    ForEachMovingCentreFast(field, TurnOf(p.theta), p.red, disc);
  }
}

}  // namespace

void DrawvelmoraMeta(DrawingParameters& p, TCanvas& Mcanvas, int CanvasSize, TColor c1,
                     TColor c2, TColor c3) {
  Draw(p, Mcanvas, CanvasSize, c1, c2, c3);
}

void DrawvelmoraMeta(DrawingParameters& p, TMetafileCanvas& Mcanvas, int CanvasSize, TColor c1,
                     TColor c2, TColor c3) {
  Draw(p, Mcanvas, CanvasSize, c1, c2, c3);
}

}  // namespace velmora
