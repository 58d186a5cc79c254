// The moiré in numbers: the period and direction of the large-scale fringes
// that the two sheets make, one family of lattice rows at a time.
//
// First-order theory: a family of rows with spacing a has the reciprocal
// vector k (|k| = 1 / a, across the rows). The moving sheet turns it by theta
// and scales it by 1 / red; the fringes are the beat of the two, with the
// wave vector k - k', period 1 / |k - k'| = a / |1 - e^(i theta') / red| and
// lines across that vector. theta' is theta less the nearest turn that maps
// the lattice onto itself (90 degrees square, 60 hexagonal): the moving row
// family nearest to a fixed one is the one that beats with it.
//
// Angles are degrees in [0, 180), measured in the picture from the x axis
// toward the y axis, the way the rotation turns: clockwise on the screen.
#pragma once

#include "model/parameters.h"

#include <vector>

namespace velmora {

struct MoireFringes {
  int rows;                       // direction of the fixed sheet's rows, degrees
  bool coincide;                  // no beat: the sheets' rows lie the same way and pitch
  long double period = 0;        // logical units; 0 when they coincide
  long double periodPixels = 0;  // pixels of the view
  long double direction = 0;     // direction of the fringe lines, degrees
};

// One entry per family of rows, in the order of `rows`: two for the square
// lattice (0 and 90 degrees), three for the hexagonal one (30, 90, 150).
// `pixelsPerUnit` is the view's scale (ViewScale).
std::vector<MoireFringes> Moire(const ScrollPositions& positions, int mode, int dd,
                                long double red, long double pixelsPerUnit);

// Pixels per logical unit of a W x H paint box: its view square's side over Num.
long double ViewScale(int W, int H, int Num);

}  // namespace velmora
