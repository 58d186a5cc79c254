// The lattice kinds: for each, what the program needs to know in one place.
// How its columns are spaced and staggered (the walks of
// model/lattice_walk.h build on that), the turn that maps it onto itself and
// the families of rows whose beats make the moiré (velmora-render's numbers),
// and the radius of its holes for each drawing method.
//
// To add a kind: a row of kLatticeKinds, then its button in the window.
#pragma once

#include "base/drawing_method.h"

#include <iterator>
#include <string_view>

namespace velmora {

// The values of mode.
inline constexpr int kModeSquare = 4;
inline constexpr int kModeHexagonal = 6;

struct RadiusFactor {
  int ColorType;
  int hundredths;  // the radius is the pitch times hundredths / 100
};

struct LatticeKind {
  int mode;
  std::string_view name;  // as velmora-render's --pattern takes it
  // Columns lie Sqrt(columnRadicand) * dd / columnDivisor apart, rounded in
  // that order; Sqrt(1) * dd / 1 is dd exactly.
  int columnRadicand;
  int columnDivisor;
  // The first column and every second one after it start half a pitch lower.
  bool staggered;
  // The smallest turn that maps the lattice onto itself, in half degrees as
  // the rotation bar counts. Its rows fall into 360 / symmetry families, the
  // columns (rows at 90 degrees) and every symmetry / 2 degrees from them,
  // all columnRadicand^(1/2) * dd / columnDivisor apart.
  int symmetry;
  RadiusFactor radius[std::size(kDrawingMethods)];

  constexpr int Families() const { return 360 / symmetry; }
  // The radius factor for a drawing method, in hundredths; 0 for none.
  constexpr int RadiusHundredths(int ColorType) const {
    for (const RadiusFactor& f : radius) {
      if (f.ColorType == ColorType) return f.hundredths;
    }
    return 0;
  }
};

inline constexpr LatticeKind kLatticeKinds[] = {
    {kModeSquare, "square", 1, 1, false, 180, {{kColorMerge, 37}, {kColorXor, 45}}},
    {kModeHexagonal, "hex", 3, 2, true, 120, {{kColorMerge, 33}, {kColorXor, 40}}},
};

// Every kind has a radius for every method: a row left out would draw holes
// of radius 0.
constexpr bool EveryKindHasEveryRadius() {
  for (const LatticeKind& k : kLatticeKinds) {
    for (const DrawingMethod& m : kDrawingMethods) {
      if (k.RadiusHundredths(m.ColorType) <= 0) return false;
    }
  }
  return true;
}
static_assert(EveryKindHasEveryRadius(), "a lattice kind lacks the radius factor of a drawing method");

// The kind of a mode, or null.
constexpr const LatticeKind* FindLatticeKind(int mode) {
  for (const LatticeKind& k : kLatticeKinds) {
    if (k.mode == mode) return &k;
  }
  return nullptr;
}

// The kind named `name` (velmora-render's --pattern), or null.
constexpr const LatticeKind* FindLatticeKind(std::string_view name) {
  for (const LatticeKind& k : kLatticeKinds) {
    if (k.name == name) return &k;
  }
  return nullptr;
}

}  // namespace velmora
