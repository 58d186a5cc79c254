// The lattice kinds: for each, what the program needs to know in one place.
// Its lattice, by the two steps from a hole to its neighbours, exactly as
// the walks of model/lattice_walk.h take them; everything else about its
// shape (the turn that maps it onto itself, its families of rows, its cell,
// the moiré it makes) is derived from them (model/lattice_geometry.h). And
// the radius of its holes for each drawing method.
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

// A length of Sqrt(radicand) / divisor pitches, which the walk forms as
// Sqrt(radicand) * dd / divisor, each step rounded once, in that order:
// Sqrt(1) * dd / 1 is dd exactly.
struct PitchMultiple {
  int radicand;
  int divisor;
};

struct RadiusFactor {
  int ColorType;
  int hundredths;  // the radius is the pitch times hundredths / 100
};

struct LatticeKind {
  int mode;
  std::string_view name;   // as velmora-render's --pattern and the page take it
  std::string_view title;  // in a sentence, before "lattice": "hexagonal"
  // The lattice: holes lie in columns, one pitch dd apart down each column,
  // and the columns lie columnStep apart across. In a staggered lattice the
  // first column and every second one after it start half a pitch lower. So
  // the basis is (0, 1) and (columnStep, 1/2 or 0) pitches.
  PitchMultiple columnStep;
  bool staggered;
  RadiusFactor radius[std::size(kDrawingMethods)];

  // The radius factor for a drawing method, in hundredths; 0 for none.
  constexpr int RadiusHundredths(int ColorType) const {
    for (const RadiusFactor& f : radius) {
      if (f.ColorType == ColorType) return f.hundredths;
    }
    return 0;
  }
};

inline constexpr LatticeKind kLatticeKinds[] = {
    {kModeSquare, "square", "square", {1, 1}, false, {{kColorMerge, 37}, {kColorXor, 45}}},
    {kModeHexagonal, "hex", "hexagonal", {3, 2}, true, {{kColorMerge, 33}, {kColorXor, 40}}},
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
