// Drawing parameters: from the three scroll-bar positions, the lattice kind and
// the drawing method to the pitch, radius, ratio and angle of the picture.
#pragma once

#include "arith/extended.h"
#include "base/color.h"
#include "base/drawing_method.h"
#include "base/rop.h"
#include "model/lattice_kind.h"
#include "model/settings.h"

#include <cstdint>

namespace velmora {

// The derived values in the extended-real type Real (extended.h).
template <class Real>
struct Derived {
  Real theta;  // radians
  Real red;    // scale of the moving sheet
  int dd;      // lattice pitch, logical units
  int rr;      // radius of the fixed sheet's discs, logical units
};
using DerivedParameters = Derived<Extended>;

// The derivation in any extended-real type; both give the same bits.
template <class Real>
Derived<Real> DeriveIn(const Settings& settings) {
  CheckSettings(settings);
  const ScrollPositions& positions = settings.positions;
  Derived<Real> p{};
  // Divide by 360 first, then multiply by pi: the other order rounds differently.
  p.theta = Real(positions.rotation) / Real(360) * Real::Pi();
  p.red = Real(1) - Real(positions.ratio) / Real(100);
  // 4000 is the number of logical units across, independent of Num.
  p.dd = Round(Real(4000) / Real(positions.density));
  // The radius factor is the extended real nearest its hundredths (0.33,
  // 0.40, 0.37, 0.45): the quotient below, rounded once.
  const int hundredths = settings.kind->RadiusHundredths(settings.method->ColorType);
  const Real k = Real(hundredths) / Real(100);
  p.rr = Round(Real(p.dd) * k);
  return p;
}

inline DerivedParameters DeriveParameters(const Settings& settings) {
  return DeriveIn<Extended>(settings);
}

// The drawing parameters of one redraw, in the order the window declares
// them: what a setting comes to. Made by DrawingParametersOf, which checks
// the setting; the walks write rr2.
struct DrawingParameters {
  int rr = 0;              // radius of the fixed sheet's discs
  int rr2 = 0;             // radius of the moving sheet's discs, Round(rr * red)
  Extended red = 1;        // scale of the moving sheet
  int dd = 0;              // lattice pitch
  int Num = 4000;          // side of the logical square
  Extended theta = 0;
  const LatticeKind* kind = kStartKind;
  const DrawingMethod* method = kStartMethod;

  // The raster operation of the moving sheet's discs, the method's.
  TPenMode penMode() const { return method->penMode; }
};

// theta, red, dd and rr of a setting, with its rows; rr2 is left to the
// walk. Throws std::invalid_argument as CheckSettings does.
DrawingParameters DrawingParametersOf(const Settings& settings);

// The radius of the moving sheet's discs: rr scaled by red, rounded once.
inline int MovingRadius(const DrawingParameters& p) { return Round(Extended(p.rr) * p.red); }

}  // namespace velmora
