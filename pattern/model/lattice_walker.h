// The walks of successive drawings, keeping what the next may share: the
// lattice field, the fixed sheet's centres and the moving sheet's columns
// depend only on the lattice kind, the pitch and the square. A drag turns
// and shrinks the moving sheet and keeps all three.
//
// Use:
//   LatticeWalker walker;
//   walker.Walk(p, Num, centres);  // under an ExtendedPrecisionScope; as WalkLattice
#pragma once

#include "arith/extended.h"
#include "model/lattice_walk.h"
#include "model/parameters.h"

#include <vector>

namespace velmora {

class LatticeWalker {
 public:
  // The centres of both sheets of p's drawing in a square of side
  // CanvasSize, and p.rr2, exactly as WalkLattice gives them.
  void Walk(DrawingParameters& p, int CanvasSize, LatticeCentres& centres);
  // The next walk makes everything afresh.
  void Forget() { holds_ = false; }

 private:
  struct Key {
    const LatticeKind* kind = nullptr;
    int dd = 0;
    int size = 0;
    bool operator==(const Key&) const = default;
  };
  bool holds_ = false;
  Key key_;
  LatticeField<Extended> field_;
  std::vector<Centre> fixed_;
  std::vector<WalkColumn<Extended>> columns_;
};

}  // namespace velmora
