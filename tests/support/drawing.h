// The lattice drawing recorded in one call, for the tests.
#pragma once

#include "model/lattice_walk.h"
#include "picture/drawing.h"

#include <cstddef>
#include <string>
#include <vector>

namespace velmora {

// The drawing parameters of a setting as the redraw derives them: the lattice
// kind, the drawing method with its pen mode, and theta, red, dd and rr.
inline DrawingParameters ParametersFor(const Settings& settings) { return DrawingParametersOf(settings); }

// Every lattice kind with every drawing method, at the start positions: for
// tests that run over the tables.
inline std::vector<Settings> EveryRow() {
  std::vector<Settings> rows;
  for (const LatticeKind& kind : kLatticeKinds) {
    for (const DrawingMethod& method : kDrawingMethods) rows.push_back({ScrollPositions{}, &kind, &method});
  }
  return rows;
}

// "hex/merge", for the names of parameterised tests.
inline std::string RowName(const Settings& s) {
  return std::string(s.kind->name) + "_" + std::string(s.method->name);
}

// A row of a table, drawn with `draw(lo, hi)` (a seeded number in [lo, hi]):
// random tests meet every row of a table, however many it has.
template <class Row, std::size_t N, class Draw>
const Row* PickRow(const Row (&table)[N], Draw draw) {
  return &table[static_cast<std::size_t>(draw(0, static_cast<int>(N) - 1))];
}

// The drawing of DrawvelmoraMeta recorded straight into a picture from the
// centres of WalkLattice, which are left in `centres`.
inline void DrawvelmoraMeta(DrawingParameters& p, TMetafileCanvas& Mcanvas, int CanvasSize,
                            TColor c1, TColor c2, TColor c3, LatticeCentres& centres) {
  WalkLattice(p, CanvasSize, centres);
  RecordDrawing(p, Mcanvas, c1, c2, c3, centres);
}

}  // namespace velmora
