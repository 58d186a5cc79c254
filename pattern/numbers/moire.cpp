#include "numbers/moire.h"

#include "arith/extended.h"
#include "model/lattice_geometry.h"
#include "render/redraw.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <tuple>

namespace velmora {
namespace {

// The drawing's pi, as a long double for this analysis.
const long double kPi = static_cast<long double>(Extended::Pi());

// An angle in degrees brought into [0, 180): a direction, not an arrow. A
// direction within rounding of 0 or 180 degrees is 0, so that the same
// fringes come out the same wherever the rounding falls.
long double Direction(long double degrees) {
  long double d = std::fmod(degrees, 180.0L);
  if (d < 0) d += 180.0L;
  return d < 1e-9L || d > 180.0L - 1e-9L ? 0.0L : d;
}

// A value in steps of a billionth of its unit, for sorting: values equal
// but for rounding fall on the same step (or, rarely, on two neighbouring
// ones), and the steps order strictly, as std::sort needs.
long long Step(long double value) { return std::llround(value * 1e9L); }

#ifdef __cpp_lib_math_special_functions
long double BesselJ1(long double x) { return std::cyl_bessel_j(1.0L, x); }
#else
// The C++ library of WebAssembly (libc++) has no Bessel functions. Its long
// double has a 113-bit significand, which lets the power series run to
// x = 36 with the 15 or so digits it loses to cancellation there and still
// leaves more than a double's worth; beyond, the asymptotic series gets to
// within e^(-2x) before it diverges. The numbers then agree with the
// desktop's to the last digit or two of a double.
static_assert(std::numeric_limits<long double>::digits >= 113, "the series needs a quadruple long double");
long double BesselJ1(long double x) {
  if (x <= 36) {
    // J1(x) = sum (-1)^k (x/2)^(2k+1) / (k! (k+1)!)
    const long double h = x / 2, h2 = h * h;
    long double term = h, sum = h;
    for (int k = 1; k < 200; ++k) {
      term *= -h2 / (static_cast<long double>(k) * (k + 1));
      sum += term;
      if (std::fabs(term) < std::fabs(sum) * 1e-34L) break;
    }
    return sum;
  }
  // Hankel's expansion: J1(x) = sqrt(2 / (pi x)) (P cos chi - Q sin chi),
  // chi = x - 3 pi / 4, the terms a_k = prod (4 - (2j-1)^2) / (k! (8x)^k).
  long double P = 1, Q = 0, term = 1, last = 1;
  for (int k = 1; k < 200; ++k) {
    const long double odd = 2 * k - 1;
    term *= (4 - odd * odd) / (static_cast<long double>(k) * 8 * x);
    if (std::fabs(term) > last) break;
    last = std::fabs(term);
    const long double signed_ = (k / 2) % 2 == 0 ? term : -term;
    (k % 2 == 0 ? P : Q) += signed_;
    if (last < 1e-34L) break;
  }
  const long double chi = x - 3 * kPi / 4;
  return std::sqrt(2 / (kPi * x)) * (P * std::cos(chi) - Q * std::sin(chi));
}
#endif

// One sheet's Fourier amplitude at a wave vector of length q (cycles per
// unit), holes of radius r, open area `open`.
long double Amplitude(long double q, int r, long double open) {
  const long double x = 2 * kPi * static_cast<long double>(r) * q;
  if (x < 1e-12L) return open;
  return open * 2 * BesselJ1(x) / x;
}

}  // namespace

OpenAreas SheetOpenAreas(const DrawingParameters& p) {
  const long double dd = p.dd, red = static_cast<long double>(p.red);
  const long double cell = GeometryOf(*p.kind).cell * dd * dd;
  const auto disc = [](int r) { return kPi * static_cast<long double>(r) * static_cast<long double>(r); };
  return {disc(p.rr) / cell, disc(p.rr2) / (cell * red * red)};
}

int BeatOrder(const DrawingParameters& p) {
  const LatticeGeometry& lattice = GeometryOf(*p.kind);
  const OpenAreas open = SheetOpenAreas(p);
  const long double dd = p.dd;
  // A vector of order n is at least n rho long, rho the distance from the
  // centre to the nearest edge of the polygon the first-order vectors span
  // (cycles per pitch), which is what the order measures.
  std::vector<PlaneVector> first;
  for (const RowFamily& f : lattice.families) {
    first.push_back(f.across);
    first.push_back({-f.across.x, -f.across.y});
  }
  std::sort(first.begin(), first.end(), [](const PlaneVector& a, const PlaneVector& b) {
    return std::atan2(a.y, a.x) < std::atan2(b.y, b.x);
  });
  long double rho = 1e30L;
  for (std::size_t i = 0; i < first.size(); ++i) {
    const PlaneVector& a = first[i];
    const PlaneVector& b = first[(i + 1) % first.size()];
    rho = std::min(rho, std::fabs(a.x * b.y - a.y * b.x) / std::hypot(a.x - b.x, a.y - b.y));
  }
  // The most a coefficient can be beyond a length q (cycles per unit):
  // |2 J1(x) / x| <= 2 c x^(-4/3), and never more than 1.
  const auto most = [](long double q, int r, long double area) {
    const long double x = 2 * kPi * static_cast<long double>(r) * q;
    return area * std::min(1.0L, 2 * 0.7858L * std::pow(x, -4.0L / 3));
  };
  const long double beatMost = 1 / (2 * lattice.nearest * dd);  // the wave number of the shortest beat kept
  int order = 6;
  // A beat above the order has a vector longer than (order + 1) rho (the
  // moving sheet's, shrunk, longer still), and the other one at most a
  // beat's wave number shorter.
  for (; order < 64; ++order) {
    const long double q = (order + 1) * rho / dd - beatMost;
    if (q > 0 && 4 * most(q, p.rr, open.fixed) * most(q, p.rr2, open.moving) < kLeastContrast) break;
  }
  return order;
}

std::vector<VisibleBeat> VisibleBeats(const ScrollPositions& positions, const DrawingParameters& p,
                                      long double pixelsPerUnit, std::size_t limit) {
  const LatticeGeometry& lattice = GeometryOf(*p.kind);
  const OpenAreas open = SheetOpenAreas(p);
  const long double dd = p.dd, red = static_cast<long double>(p.red);
  // The nearest neighbours of the fixed sheet.
  const long double pitch = lattice.nearest * dd;
  const long double longest = 1 / (2 * pitch);  // the shortest period kept, as a wave number
  // Half the moving sheet's side: the longest period the picture holds.
  const long double overlap = static_cast<long double>(p.Num) * red / 2;
  const long double theta = static_cast<long double>(positions.rotation) / 360.0L * kPi;
  const long double c = std::cos(theta) / red, s = std::sin(theta) / red;
  // Every reciprocal vector of the fixed sheet up to the order, in cycles per unit.
  std::vector<ReciprocalVector> fixed = lattice.Reciprocals(BeatOrder(p));
  for (ReciprocalVector& k : fixed) k.k = {k.k.x / dd, k.k.y / dd};

  // Most pairs beat far too fast to be kept: they are passed over on a
  // look in doubles, with a margin far above their rounding, before the
  // long doubles (in software in WebAssembly) decide.
  const double cd = static_cast<double>(c), sd = static_cast<double>(s);
  const double passed = static_cast<double>(longest) * (1 + 1e-6);

  std::vector<VisibleBeat> found;
  for (const ReciprocalVector& k : fixed) {
    long double fixedCoefficient = 0;
    bool coefficientKnown = false;  // worked out for the first pair kept
    const double fx = static_cast<double>(k.k.x), fy = static_cast<double>(k.k.y);
    for (const ReciprocalVector& m : fixed) {
      const double mx = static_cast<double>(m.k.x), my = static_cast<double>(m.k.y);
      if (std::hypot(fx - (mx * cd - my * sd), fy - (mx * sd + my * cd)) > passed) continue;
      if (!coefficientKnown) {
        fixedCoefficient = Amplitude(std::hypot(k.k.x, k.k.y), p.rr, open.fixed);
        coefficientKnown = true;
      }
      // The moving sheet's vector: turned with the sheet, longer as it shrinks.
      const long double kx = m.k.x * c - m.k.y * s, ky = m.k.x * s + m.k.y * c;
      const long double qx = k.k.x - kx, qy = k.k.y - ky;
      const long double q = std::hypot(qx, qy);
      // A beat and its opposite are one; q = 0 is no beat at all. The
      // relative tolerance keeps a coincidence from passing for a beat
      // through rounding.
      if (q > longest || q < 1e-9L / pitch) continue;
      if (qy < 0 || (qy == 0 && qx < 0)) continue;
      const long double moving = std::hypot(kx, ky);
      const long double contrast = 4 * std::fabs(fixedCoefficient * Amplitude(moving, p.rr2, open.moving));
      if (contrast < kLeastContrast) continue;
      VisibleBeat b;
      b.period = 1 / q;
      b.periodPixels = b.period * pixelsPerUnit;
      b.direction = Direction(std::atan2(qy, qx) * 180.0L / kPi + 90.0L);
      b.order = std::max(k.order, m.order);
      b.contrast = contrast;
      b.magnification = moving / q;
      b.periodInPitches = b.period / pitch;
      b.toRows = 90;
      for (const RowFamily& family : lattice.families) {
        const long double d = std::fabs(b.direction - family.rows);
        b.toRows = std::min(b.toRows, std::min(d, 180 - d));
      }
      b.longerThanPicture = b.period > overlap;
      found.push_back(b);
    }
  }
  // Those the picture holds first; strongest first, the longer first among
  // equally strong ones, and beats the lattice's symmetry makes equal (they
  // differ only by rounding) in the order of their fringes' direction,
  // whatever the rounding. The wave number is compared in cycles per
  // nearest-neighbour distance.
  const auto key = [&](const VisibleBeat& b) {
    return std::tuple(b.longerThanPicture, -Step(b.contrast), Step(pitch / b.period), Step(b.direction / 180));
  };
  std::sort(found.begin(), found.end(),
            [&key](const VisibleBeat& a, const VisibleBeat& b) { return key(a) < key(b); });
  std::vector<VisibleBeat> beats;
  std::size_t fitting = 0, longer = 0;
  for (const VisibleBeat& b : found) {
    std::size_t& listed = b.longerThanPicture ? longer : fitting;
    if (listed < limit) {
      ++listed;
      beats.push_back(b);
    }
  }
  return beats;
}

long double ViewScale(int W, int H, int Num) {
  return static_cast<long double>(ViewSquare(W, H).Width()) / static_cast<long double>(Num);
}

std::vector<MoireFringes> Moire(const ScrollPositions& positions, const DrawingParameters& p,
                                long double pixelsPerUnit) {
  const LatticeGeometry& lattice = GeometryOf(*p.kind);
  // The turn that maps the lattice onto itself, in half degrees as the
  // rotation bar counts, so that the remaining angle is exact: the sheets
  // coincide exactly when it is 0 and the ratio bar is at 0.
  const int symmetry = lattice.symmetry;
  // The nearest whole number of such turns; halfway (30 or 45 degrees), two
  // moving families beat equally with each fixed one, and the smaller turn is
  // taken.
  const int turns = (positions.rotation + symmetry / 2 - 1) / symmetry;
  const int remaining = positions.rotation - turns * symmetry;
  const bool coincide = remaining == 0 && positions.ratio == 0;

  const long double red = static_cast<long double>(p.red);
  const long double angle = static_cast<long double>(remaining) / 360.0L * kPi;
  // k - k' = k (1 - e^(i angle) / red): every family's beat is its reciprocal
  // vector turned and scaled by the same factor.
  const long double re = 1.0L - std::cos(angle) / red;
  const long double im = -std::sin(angle) / red;
  const long double factor = std::hypot(re, im);
  const long double turn = std::atan2(im, re) * 180.0L / kPi;

  std::vector<MoireFringes> families;
  for (const RowFamily& f : lattice.families) {
    MoireFringes m{f.rows, coincide};
    if (!coincide) {
      m.period = f.spacing * static_cast<long double>(p.dd) / factor;
      m.periodPixels = m.period * pixelsPerUnit;
      // The fringes turn with the beat from the direction of the rows.
      m.direction = Direction(f.rows + turn);
    }
    families.push_back(m);
  }
  std::sort(families.begin(), families.end(),
            [](const MoireFringes& a, const MoireFringes& b) { return a.rows < b.rows; });
  return families;
}

}  // namespace velmora
