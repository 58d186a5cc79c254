#include "cli/moire.h"

#include "arith/extended.h"
#include "render/redraw.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace velmora {
namespace {

// The drawing's pi, as a long double for this analysis.
const long double kPi = static_cast<long double>(Extended::Pi());

// An angle in degrees brought into [0, 180): a direction, not an arrow.
long double Direction(long double degrees) {
  const long double d = std::fmod(degrees, 180.0L);
  return d < 0 ? d + 180.0L : d;
}

// The spacing of the rows of one family, logical units.
long double RowSpacing(const LatticeKind& kind, int dd) {
  return std::sqrt(static_cast<long double>(kind.columnRadicand)) * static_cast<long double>(dd) /
         kind.columnDivisor;
}

// The angle between the two reciprocal basis vectors (and the two first
// families), radians: 90 or 60 degrees.
long double BasisAngle(const LatticeKind& kind) {
  return static_cast<long double>(kind.symmetry) / 360.0L * kPi;
}

// One sheet's Fourier amplitude at a wave vector of length q (cycles per
// unit), holes of radius r, open area `open`.
long double Amplitude(long double q, int r, long double open) {
  const long double x = 2 * kPi * static_cast<long double>(r) * q;
  if (x < 1e-12L) return open;
  return open * 2 * std::cyl_bessel_j(1.0L, x) / x;
}

struct Reciprocal {
  long double x, y;
  int order;
};

// Every reciprocal vector of the fixed sheet up to order 3, but 0: integer
// combinations of the first two families' vectors, their order the fewest
// first-order vectors that sum to them.
std::vector<Reciprocal> ReciprocalVectors(const LatticeKind& kind, int dd) {
  const long double length = 1 / RowSpacing(kind, dd);
  const long double phi = BasisAngle(kind);
  const bool hexagonal = kind.Families() == 3;
  std::vector<Reciprocal> vectors;
  for (int m = -3; m <= 3; ++m) {
    for (int n = -3; n <= 3; ++n) {
      // In the hexagonal lattice the difference of the two is first-order too.
      const int order = hexagonal ? std::max({std::abs(m), std::abs(n), std::abs(m + n)})
                                  : std::abs(m) + std::abs(n);
      if (order == 0 || order > 3) continue;
      vectors.push_back({length * (m + n * std::cos(phi)), length * n * std::sin(phi), order});
    }
  }
  return vectors;
}

}  // namespace

OpenAreas SheetOpenAreas(int mode, int dd, int rr, int rr2, long double red) {
  const LatticeKind& kind = LatticeKindOf(mode);
  const long double a = RowSpacing(kind, dd);
  const long double cell = a * a / std::sin(BasisAngle(kind));
  const auto disc = [](int r) { return kPi * static_cast<long double>(r) * static_cast<long double>(r); };
  return {disc(rr) / cell, disc(rr2) / (cell * red * red)};
}

std::vector<VisibleBeat> VisibleBeats(const ScrollPositions& positions, int mode, int dd, int rr, int rr2,
                                      long double red, long double pixelsPerUnit, std::size_t limit) {
  const LatticeKind& kind = LatticeKindOf(mode);
  const OpenAreas open = SheetOpenAreas(mode, dd, rr, rr2, red);
  // The nearest neighbours of the fixed sheet: the row spacing over the sine
  // of the angle between the families.
  const long double pitch = RowSpacing(kind, dd) / std::sin(BasisAngle(kind));
  const long double longest = 1 / (2 * pitch);  // the shortest period kept, as a wave number
  const long double theta = static_cast<long double>(positions.rotation) / 360.0L * kPi;
  const long double c = std::cos(theta) / red, s = std::sin(theta) / red;
  const std::vector<Reciprocal> fixed = ReciprocalVectors(kind, dd);

  struct Found {
    long double qx, qy, q, strength;
    int order;
  };
  std::vector<Found> found;
  for (const Reciprocal& k : fixed) {
    for (const Reciprocal& m : fixed) {
      // The moving sheet's vector: turned with the sheet, longer as it shrinks.
      const long double kx = m.x * c - m.y * s, ky = m.x * s + m.y * c;
      const long double qx = k.x - kx, qy = k.y - ky;
      const long double q = std::hypot(qx, qy);
      // A beat and its opposite are one; q = 0 is no beat at all. The
      // relative tolerance keeps a coincidence from passing for a beat
      // through rounding.
      if (q > longest || q < 1e-9L / pitch) continue;
      if (qy < 0 || (qy == 0 && qx < 0)) continue;
      const long double strength = std::fabs(Amplitude(std::hypot(k.x, k.y), rr, open.fixed) *
                                             Amplitude(std::hypot(kx, ky), rr2, open.moving));
      found.push_back({qx, qy, q, strength, std::max(k.order, m.order)});
    }
  }
  std::sort(found.begin(), found.end(), [](const Found& a, const Found& b) {
    if (a.strength != b.strength) return a.strength > b.strength;
    return a.q < b.q;
  });
  std::vector<VisibleBeat> beats;
  for (const Found& f : found) {
    const long double visibility = f.strength / found.front().strength;
    if (beats.size() >= limit || visibility < 0.05L) break;
    VisibleBeat b;
    b.period = 1 / f.q;
    b.periodPixels = b.period * pixelsPerUnit;
    b.direction = Direction(std::atan2(f.qy, f.qx) * 180.0L / kPi + 90.0L);
    b.order = f.order;
    b.visibility = visibility;
    b.magnification = b.period / pitch;
    b.toRows = 90;
    for (int family = 0; family < kind.Families(); ++family) {
      const long double rows = Direction(family * kind.symmetry / 2 + 90.0L);
      const long double d = std::fabs(b.direction - rows);
      b.toRows = std::min(b.toRows, std::min(d, 180 - d));
    }
    beats.push_back(b);
  }
  return beats;
}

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
