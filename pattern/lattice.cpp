#include "lattice.h"

#include "extended.h"

#include <cmath>

namespace velmora {
namespace {

// The lattice field shared by both sheets.
struct Lattice {
  int half;              // centre of the square on both axes
  long double colPitch;  // distance between neighbouring columns
  int colStart;          // x of the first column
  int rowStart;          // y of the first disc of an unshifted column
  int limit;             // every lattice coordinate is strictly below it
  bool hexagonal;
  int dd;

  // y of the first disc in column j: in the hexagonal lattice the first column
  // and every second one after it start half a pitch lower. dd / 2 is a real
  // division, so an odd pitch starts on a half.
  long double FirstY(int j) const {
    if (hexagonal && j % 2 == 0) {
      return static_cast<long double>(rowStart) + static_cast<long double>(dd) / 2.0L;
    }
    return static_cast<long double>(rowStart);
  }

  // Calls visit(x, y) for every lattice point, column by column, each column
  // top to bottom. x and y accumulate in extended precision.
  template <typename Visit>
  void ForEachPoint(Visit visit) const {
    int j = 0;
    for (long double x = colStart; x < limit; x = x + colPitch, ++j) {
      for (long double y = FirstY(j); y < limit; y = y + dd) visit(x, y);
    }
  }
};

Lattice MakeLattice(const DrawingParameters& p, int CanvasSize) {
  Lattice l{};
  l.half = CanvasSize / 2;
  const int extent = Round(static_cast<long double>(l.half) * 0.9L);
  l.hexagonal = p.mode == kModeHexagonal;
  l.dd = p.dd;
  // Sqrt(3) * dd first, then the halving.
  l.colPitch = l.hexagonal ? std::sqrt(3.0L) * static_cast<long double>(p.dd) / 2.0L
                           : static_cast<long double>(p.dd);
  l.colStart = Round(static_cast<long double>(l.half) -
                     l.colPitch * Round(static_cast<long double>(extent) / l.colPitch));
  l.rowStart = l.half - p.dd * Round(static_cast<long double>(extent) / static_cast<long double>(p.dd));
  l.limit = l.half + extent;
  return l;
}

template <typename Canvas>
void Draw(DrawingParameters& p, Canvas& Mcanvas, int CanvasSize, TColor c1, TColor c2, TColor c3) {
  Mcanvas.Pen.Mode = pmCopy;
  Mcanvas.Brush.Style = bsSolid;
  Mcanvas.Pen.Style = psClear;
  Mcanvas.Pen.Color = c3;
  Mcanvas.Brush.Color = Mcanvas.Pen.Color;
  // The background uses the field Num, the centre below the argument.
  Mcanvas.Rectangle(0, 0, p.Num, p.Num);

  const Lattice lattice = MakeLattice(p, CanvasSize);
  const long double half = lattice.half;

  Mcanvas.Brush.Color = c1;
  const int rr = p.rr;
  lattice.ForEachPoint([&](long double x, long double y) {
    const int X = Round(x);
    const int Y = Round(y);
    Mcanvas.Ellipse(X - rr, Y - rr, X + rr, Y + rr);
  });

  p.rr2 = Round(static_cast<long double>(p.rr) * p.red);
  Mcanvas.Brush.Color = c2;
  Mcanvas.Pen.Mode = p.penMode;
  const int rr2 = p.rr2;
  const long double c = std::cos(p.theta);
  const long double s = std::sin(p.theta);
  const long double red = p.red;
  lattice.ForEachPoint([&](long double x, long double y) {
    const long double u = x - half;
    const long double v = y - half;
    // Each product, the difference or sum, the scaling and the shift are
    // rounded once each, in this grouping; ties of the final Round go to even.
    const int X = Round(half + (c * u - s * v) * red);
    const int Y = Round(half + (s * u + c * v) * red);
    Mcanvas.Ellipse(X - rr2, Y - rr2, X + rr2, Y + rr2);
  });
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
