#include "model/lattice_walker.h"

namespace velmora {

void LatticeWalker::Walk(DrawingParameters& p, int CanvasSize, LatticeCentres& centres) {
  const Key key{p.kind, p.dd, CanvasSize};
  if (!holds_ || !(key == key_)) {
    // Forgotten first: if a step below throws, nothing half made is kept.
    holds_ = false;
    field_ = MakeLatticeField<Extended>(*p.kind, p.dd, CanvasSize);
    columns_ = WalkColumnsOf(field_);
    fixed_.clear();
    ForEachFixedCentreInColumns(field_, columns_, [&](int X, int Y) { fixed_.push_back({X, Y}); });
    key_ = key;
    holds_ = true;
  }
  centres.fixed.assign(fixed_.begin(), fixed_.end());
  // The moving sheet has a centre for each of the fixed sheet's, in the same
  // columns and rows: written in place, without a test of room each.
  centres.moving.resize(fixed_.size());
  Centre* out = centres.moving.data();
  ForEachMovingCentreInColumns(field_, columns_, TurnOf(p.theta), p.red, [&out](int X, int Y) {
    *out++ = {X, Y};
  });
  p.rr2 = MovingRadius(p);
}

}  // namespace velmora
