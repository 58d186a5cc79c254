// Drawing parameters: from the three scroll-bar positions, the lattice kind and
// the drawing method to the pitch, radius, ratio and angle of the picture.
#pragma once

#include "arith/extended.h"
#include "base/color.h"
#include "base/drawing_method.h"
#include "base/rop.h"
#include "model/lattice_kind.h"

#include <cstdint>

namespace velmora {

struct ScrollRange {
  int Min;
  int Max;
};
inline constexpr ScrollRange kRotationRange{0, 360};  // ScrollBar1, half degrees
inline constexpr ScrollRange kRatioRange{0, 30};      // ScrollBar2, hundredths
inline constexpr ScrollRange kDensityRange{10, 80};   // ScrollBar3, pitches across

// Positions of ScrollBar1 (rotation), ScrollBar2 (ratio), ScrollBar3 (density).
struct ScrollPositions {
  int rotation = 10;
  int ratio = 0;
  int density = 40;
};

// The derived values in the extended-real type Real (extended.h).
template <class Real>
struct Derived {
  Real theta;  // radians
  Real red;    // scale of the moving sheet
  int dd;      // lattice pitch, logical units
  int rr;      // radius of the fixed sheet's discs, logical units
};
using DerivedParameters = Derived<Extended>;

// Throws std::invalid_argument for a position outside its bar's range, a mode
// that is no lattice kind, or a ColorType that is no drawing method.
void CheckDrawingInput(const ScrollPositions& positions, int mode, int ColorType);

// The kind of `mode` and the method of `ColorType`; each throws
// std::invalid_argument for one that is none.
const LatticeKind& LatticeKindOf(int mode);
const DrawingMethod& DrawingMethodOf(int ColorType);

// The derivation in any extended-real type; both give the same bits.
template <class Real>
Derived<Real> DeriveIn(const ScrollPositions& positions, int mode, int ColorType) {
  CheckDrawingInput(positions, mode, ColorType);
  Derived<Real> p{};
  // Divide by 360 first, then multiply by pi: the other order rounds differently.
  p.theta = Real(positions.rotation) / Real(360) * Real::Pi();
  p.red = Real(1) - Real(positions.ratio) / Real(100);
  // 4000 is the number of logical units across, independent of Num.
  p.dd = Round(Real(4000) / Real(positions.density));
  // The radius factor is the extended real nearest its hundredths (0.33,
  // 0.40, 0.37, 0.45): the quotient below, rounded once.
  const int hundredths = LatticeKindOf(mode).RadiusHundredths(ColorType);
  const Real k = Real(hundredths) / Real(100);
  p.rr = Round(Real(p.dd) * k);
  return p;
}

inline DerivedParameters DeriveParameters(const ScrollPositions& positions, int mode, int ColorType) {
  return DeriveIn<Extended>(positions, mode, ColorType);
}

struct ColorTriple {
  TColor c1;  // fixed-sheet discs
  TColor c2;  // moving-sheet discs
  TColor c3;  // the sheet itself
  TPenMode penMode;
};

// The triple of the drawing method of ColorType; throws
// std::invalid_argument for one that is none.
ColorTriple ColorTripleFor(int ColorType);

// The drawing parameters of the window, in their declared order.
struct DrawingParameters {
  int rr = 0;              // radius of the fixed sheet's discs
  int rr2 = 0;             // radius of the moving sheet's discs, Round(rr * red)
  Extended red = 1;        // scale of the moving sheet
  int dd = 0;              // lattice pitch
  int Num = 4000;          // side of the logical square
  Extended theta = 0;
  int mode = kModeHexagonal;
  TPenMode penMode = pmMerge;
  int ColorType = kColorMerge;

  // Takes over theta, red, dd and rr as a redraw derives them.
  void Take(const DerivedParameters& d) {
    theta = d.theta;
    red = d.red;
    dd = d.dd;
    rr = d.rr;
  }
};

// The radius of the moving sheet's discs: rr scaled by red, rounded once.
inline int MovingRadius(const DrawingParameters& p) { return Round(Extended(p.rr) * p.red); }

}  // namespace velmora
