// The geometry of a lattice kind, derived from its basis alone: the cell,
// the shortest distance between holes, the smallest turn that maps the
// lattice onto itself, and its families of rows with the reciprocal vectors
// across them. In long doubles, for the numbers beside the picture; the
// picture itself is the walk's (model/lattice_walk.h), exact.
//
// Lengths are in pitches (multiply by dd for logical units), reciprocal
// vectors in cycles per pitch, angles in degrees measured in the picture
// from the x axis toward the y axis, directions brought into [0, 180).
//
// Use:
//   const LatticeGeometry& g = GeometryOf(kind);   // worked out once per kind
//   g.cell, g.nearest, g.symmetry, g.families
//   for (const ReciprocalVector& k : g.Reciprocals(3)) ...
#pragma once

#include "model/lattice_kind.h"

#include <vector>

namespace velmora {

struct PlaneVector {
  long double x = 0;
  long double y = 0;
};

// One family of parallel rows of holes: the first-order reciprocal vector
// across them, |across| = 1 / spacing, pointing into [0, 180) degrees.
struct RowFamily {
  PlaneVector across;
  long double spacing = 0;  // between neighbouring rows, pitches
  long double rows = 0;     // direction of the rows, degrees
};

// A reciprocal vector and its order: the fewest first-order vectors (those
// across the families, either way) that sum to it.
struct ReciprocalVector {
  PlaneVector k;
  int order = 0;
};

struct LatticeGeometry {
  // From one hole to the next down a column, and to the nearest hole of the
  // next column: (0, 1) and (column step, 0 or 1/2 for a staggered lattice).
  PlaneVector basis[2];
  long double cell = 0;     // the area each hole has to itself, square pitches
  long double nearest = 0;  // the shortest distance between two holes, pitches
  // The smallest turn that maps the lattice onto itself, in half degrees as
  // the rotation bar counts: 120, 180, 240 or 360.
  int symmetry = 360;
  // The families of the shortest reciprocal vectors, those a hole pattern
  // beats most strongly in: two where they meet at right angles, three
  // otherwise. Ordered by the direction across their rows, the columns'
  // family (across at 0 degrees) first.
  std::vector<RowFamily> families;

  // Every non-zero reciprocal vector of order up to maxOrder, each of a pair
  // of opposites included.
  std::vector<ReciprocalVector> Reciprocals(int maxOrder) const;
};

// The geometry of a row of kLatticeKinds, worked out on first use and kept;
// throws std::invalid_argument for a kind that is no row of the table.
const LatticeGeometry& GeometryOf(const LatticeKind& kind);

// The geometry of any kind, worked out afresh.
LatticeGeometry MakeGeometry(const LatticeKind& kind);

}  // namespace velmora
