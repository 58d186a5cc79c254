#include "cli/moire.h"

#include "arith/extended.h"
#include "render/redraw.h"

#include <algorithm>
#include <cmath>

namespace velmora {
namespace {

// The drawing's pi, as a long double for this analysis.
const long double kPi = static_cast<long double>(Extended::Pi());

// An angle in degrees brought into [0, 180): a direction, not an arrow.
long double Direction(long double degrees) {
  const long double d = std::fmod(degrees, 180.0L);
  return d < 0 ? d + 180.0L : d;
}

}  // namespace

long double ViewScale(int W, int H, int Num) {
  return static_cast<long double>(ViewSquare(W, H).Width()) / static_cast<long double>(Num);
}

std::vector<MoireFringes> Moire(const ScrollPositions& positions, int mode, int dd,
                                long double red, long double pixelsPerUnit) {
  const LatticeKind& kind = LatticeKindOf(mode);
  // The turn that maps the lattice onto itself, in half degrees as the
  // rotation bar counts, so that the remaining angle is exact: the sheets
  // coincide exactly when it is 0 and the ratio bar is at 0.
  const int symmetry = kind.symmetry;
  // The nearest whole number of such turns; halfway (30 or 45 degrees), two
  // moving families beat equally with each fixed one, and the smaller turn is
  // taken.
  const int turns = (positions.rotation + symmetry / 2 - 1) / symmetry;
  const int remaining = positions.rotation - turns * symmetry;
  const bool coincide = remaining == 0 && positions.ratio == 0;

  const long double angle = static_cast<long double>(remaining) / 360.0L * kPi;
  // k - k' = k (1 - e^(i angle) / red): every family's beat is its reciprocal
  // vector turned and scaled by the same factor.
  const long double re = 1.0L - std::cos(angle) / red;
  const long double im = -std::sin(angle) / red;
  const long double factor = std::hypot(re, im);
  const long double turn = std::atan2(im, re) * 180.0L / kPi;
  const long double spacing = std::sqrt(static_cast<long double>(kind.columnRadicand)) *
                             static_cast<long double>(dd) / kind.columnDivisor;

  std::vector<MoireFringes> families;
  for (int f = 0; f < kind.Families(); ++f) {
    // The reciprocal vector of the family, across its rows: the columns
    // (rows at 90 degrees) first, then every 60 or 90 degrees.
    const int across = f * symmetry / 2;
    MoireFringes m{static_cast<int>(Direction(across + 90)), coincide};
    if (!coincide) {
      m.period = spacing / factor;
      m.periodPixels = m.period * pixelsPerUnit;
      m.direction = Direction(across + turn + 90.0L);
    }
    families.push_back(m);
  }
  std::sort(families.begin(), families.end(),
            [](const MoireFringes& a, const MoireFringes& b) { return a.rows < b.rows; });
  return families;
}

}  // namespace velmora
