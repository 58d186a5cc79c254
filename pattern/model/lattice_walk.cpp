/*
 * Makes the field and its columns once and runs both walks over them, so entry i of fixed and
 * entry i of moving come from the same lattice point.
 */
#include "model/lattice_walk.h"

namespace velmora {

void WalkLattice(DrawingParameters& p, int CanvasSize, LatticeCentres& centres) {
  centres.fixed.clear();
  centres.moving.clear();
  const LatticeField<Extended> field = MakeLatticeField<Extended>(*p.kind, p.dd, CanvasSize);
  const std::vector<WalkColumn<Extended>> columns = WalkColumnsOf(field);
  ForEachFixedCentreInColumns(field, columns, [&](int X, int Y) { centres.fixed.push_back({X, Y}); });
  ForEachMovingCentreInColumns(field, columns, TurnOf(p.theta), p.red,
                               [&](int X, int Y) { centres.moving.push_back({X, Y}); });
  p.rr2 = MovingRadius(p);
}

}  // namespace velmora
