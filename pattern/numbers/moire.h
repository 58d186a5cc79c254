// The moiré in numbers: the period and direction of the large-scale fringes
// that the two sheets make, one family of lattice rows at a time.
//
// First-order theory: a family of rows with spacing a has the reciprocal
// vector k (|k| = 1 / a, across the rows). The moving sheet turns it by theta
// and scales it by 1 / red; the fringes are the beat of the two, with the
// wave vector k - k', period 1 / |k - k'| = a / |1 - e^(i theta') / red| and
// lines across that vector. theta' is theta less the nearest turn that maps
// the lattice onto itself (90 degrees square, 60 hexagonal; derived from the
// lattice, model/lattice_geometry.h): the moving row family nearest to a
// fixed one is the one that beats with it.
//
// Angles are degrees in [0, 180), measured in the picture from the x axis
// toward the y axis, the way the rotation turns: clockwise on the screen.
#pragma once

#include "model/parameters.h"

#include <cstdint>
#include <vector>

namespace velmora {

struct MoireFringes {
  long double rows;               // direction of the fixed sheet's rows, degrees
  bool coincide;                  // no beat: the sheets' rows lie the same way and pitch
  long double period = 0;        // logical units; 0 when they coincide
  long double periodPixels = 0;  // pixels of the view
  long double direction = 0;     // direction of the fringe lines, degrees
};

// One entry per family of rows (LatticeGeometry::families), in the order of
// `rows`: two for the square lattice (0 and 90 degrees), three for the
// hexagonal one (30, 90, 150). `pixelsPerUnit` is the view's scale
// (ViewScale); p is what the redraw of `positions` gave.
std::vector<MoireFringes> Moire(const ScrollPositions& positions, const DrawingParameters& p,
                                long double pixelsPerUnit);

// A beat of the two sheets: the moiré of one reciprocal vector k of the
// fixed sheet with one k' of the moving sheet, of wave vector k - k'. Each
// sheet's Fourier coefficient at its vector, for round holes of radius r
// (the method's), is its open area times 2 J1(x) / x with x = 2 pi r |k|.
// The light through both sheets is the product of the sheets' light, so the
// beat swings the light through both, averaged over a few holes, by four
// times the product of the two coefficients, from the darkest to the
// lightest fringe: that is its contrast, a fraction of the full swing from
// no light to all of it. An exclusive-or view shows the same fringes, its
// share of holes of one sheet alone falling where the light through both
// rises, by twice that swing.
struct VisibleBeat {
  long double period = 0;        // logical units
  long double periodPixels = 0;  // pixels of the view
  long double direction = 0;     // direction of the fringe lines, degrees
  int order = 0;                 // the larger of the two vectors' orders
  long double contrast = 0;      // 4 |c c'|, 0..1
  // How far the fringes move when the moving sheet moves by one unit
  // along k': |k'| / |k - k'|. A shift of s moves the phase of the moving
  // sheet's wave, and with it the beat's, by k' . s cycles.
  long double magnification = 0;
  long double periodInPitches = 0;  // the period over the fixed sheet's pitch
  long double toRows = 0;           // degrees between the fringes and the nearest rows, 0..90
  // Longer than half the moving sheet's side: the picture shows at most
  // two of its fringes, which the eye takes for shading, not a beat.
  bool longerThanPicture = false;
};

// The open area of each sheet: its holes' share of its area, 0..1.
struct OpenAreas {
  long double fixed = 0;
  long double moving = 0;
};
OpenAreas SheetOpenAreas(const DrawingParameters& p);

// The least contrast of a listed beat. The spectra of exclusive-or
// pictures hold peaks that are no beat, from the texture of the holes and
// their rasterised edges, up to about 0.004 of full contrast; a beat
// weaker than half a percent is not told from them.
inline constexpr long double kLeastContrast = 0.005L;

// The order up to which beats are looked for: at least 6, and more where
// the holes are so small that a beat of a higher order might still reach
// kLeastContrast (J1 bounded as |J1(x)| <= 0.7858 x^(-1/3), Landau's bound).
int BeatOrder(const DrawingParameters& p);

// The beats of every pair of reciprocal vectors up to BeatOrder, harmonics
// included, whose period is at least two pitches of the fixed sheet (shorter
// ones are texture, not moiré) and whose contrast is at least
// kLeastContrast: those that fit the picture first, strongest first and the
// longer first among equally strong ones, then those longer than the
// picture in the same order; at most `limit` of each. Where two beats are
// equal, such as at a halfway angle, both are listed. Empty when the
// sheets coincide.
std::vector<VisibleBeat> VisibleBeats(const ScrollPositions& positions, const DrawingParameters& p,
                                      long double pixelsPerUnit, std::size_t limit = SIZE_MAX);

// Pixels per logical unit of a W x H paint box: its view square's side over Num.
long double ViewScale(int W, int H, int Num);

}  // namespace velmora
