#include "model/lattice_geometry.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <iterator>
#include <map>
#include <stdexcept>
#include <utility>

namespace velmora {
namespace {

constexpr long double kPi = 3.141592653589793238462643383279502884L;
// Rounding of long doubles in a few operations stays far below this, and
// the lattices' own numbers (cosines of 60 and 90 degrees, halves, square
// roots of small integers) far above.
constexpr long double kTolerance = 1e-9L;

long double Dot(PlaneVector a, PlaneVector b) { return a.x * b.x + a.y * b.y; }
long double Length(PlaneVector a) { return std::hypot(a.x, a.y); }
PlaneVector Plus(PlaneVector a, PlaneVector b) { return {a.x + b.x, a.y + b.y}; }
PlaneVector Times(long double f, PlaneVector a) { return {f * a.x, f * a.y}; }

// The same line either way: the one of a vector and its opposite whose
// direction lies in [0, 180).
PlaneVector Upward(PlaneVector a) {
  return a.y < 0 || (a.y == 0 && a.x < 0) ? PlaneVector{-a.x, -a.y} : a;
}

// Degrees in [0, 180); a direction within rounding of a whole degree is that
// degree, so that a square or hexagonal lattice's rows read 0, 30, 90, ...
long double Direction(long double degrees) {
  long double d = std::fmod(degrees, 180.0L);
  if (d < 0) d += 180;
  const long double whole = std::round(d);
  if (std::fabs(d - whole) < kTolerance) d = whole == 180 ? 0 : whole;
  return d;
}

// Lagrange-Gauss reduction: a basis of the same lattice whose first vector
// is a shortest one and whose second is shortest among those independent of
// it. Each step shortens v by a whole number of u; it ends when v is no
// shorter than u, which a tie (|2 u.v| = |u|^2, as in the hexagonal
// lattice) reaches at once instead of swapping back and forth.
std::pair<PlaneVector, PlaneVector> Reduced(PlaneVector u, PlaneVector v) {
  if (Dot(u, u) > Dot(v, v)) std::swap(u, v);
  for (int guard = 0; guard < 64; ++guard) {
    v = Plus(v, Times(-std::round(Dot(u, v) / Dot(u, u)), u));
    if (Dot(v, v) >= Dot(u, u) * (1 - kTolerance)) break;
    std::swap(u, v);
  }
  return {u, v};
}

// The coordinates of v in the basis a (through its reciprocal basis b), and
// whether both are whole numbers.
bool InLattice(PlaneVector v, const PlaneVector b[2]) {
  for (int i = 0; i < 2; ++i) {
    const long double c = Dot(v, b[i]);
    if (std::fabs(c - std::round(c)) > kTolerance) return false;
  }
  return true;
}

PlaneVector Turned(PlaneVector v, long double degrees) {
  const long double a = degrees / 180 * kPi;
  return {v.x * std::cos(a) - v.y * std::sin(a), v.x * std::sin(a) + v.y * std::cos(a)};
}

}  // namespace

LatticeGeometry MakeGeometry(const LatticeKind& kind) {
  LatticeGeometry g;
  const long double step = std::sqrt(static_cast<long double>(kind.columnStep.radicand)) /
                           static_cast<long double>(kind.columnStep.divisor);
  g.basis[0] = {0, 1};
  g.basis[1] = {step, kind.staggered ? 0.5L : 0};
  g.cell = std::fabs(g.basis[0].x * g.basis[1].y - g.basis[0].y * g.basis[1].x);
  // The reciprocal basis: b[i] . basis[j] is 1 where i = j, else 0.
  const PlaneVector b[2] = {{-g.basis[1].y / g.cell, 1}, {1 / g.cell, 0}};
  g.nearest = Length(Reduced(g.basis[0], g.basis[1]).first);

  // Turns of 60, 90, 120 and 180 degrees are the only ones a lattice can
  // have; 180 it always has.
  for (const int halfDegrees : {120, 180, 240, 360}) {
    if (InLattice(Turned(g.basis[0], halfDegrees / 2.0L), b) &&
        InLattice(Turned(g.basis[1], halfDegrees / 2.0L), b)) {
      g.symmetry = halfDegrees;
      break;
    }
  }

  // The shortest reciprocal vectors: a reduced basis u, v, and u -+ v as
  // well unless u and v meet at right angles, where both sums are longer.
  const auto [u, v] = Reduced(b[0], b[1]);
  std::vector<PlaneVector> first{u, v};
  const long double uv = Dot(u, v);
  if (std::fabs(uv) > kTolerance * Length(u) * Length(v)) first.push_back(Plus(v, Times(uv > 0 ? -1 : 1, u)));
  for (const PlaneVector& k : first) {
    RowFamily f;
    f.across = Upward(k);
    f.spacing = 1 / Length(k);
    f.rows = Direction(std::atan2(f.across.y, f.across.x) * 180 / kPi + 90);
    g.families.push_back(f);
  }
  // In the order of the direction across them: the columns' family first.
  std::sort(g.families.begin(), g.families.end(), [](const RowFamily& a, const RowFamily& b) {
    return std::atan2(a.across.y, a.across.x) < std::atan2(b.across.y, b.across.x);
  });
  return g;
}

std::vector<ReciprocalVector> LatticeGeometry::Reciprocals(int maxOrder) const {
  // Whole coordinates (m, n) in the basis of the first two families; every
  // first-order vector, the third family's too, is a step of whole numbers
  // there, and the order of a vector is the fewest steps that reach it.
  const PlaneVector e0 = families[0].across, e1 = families[1].across;
  const long double det = e0.x * e1.y - e0.y * e1.x;
  std::vector<std::pair<int, int>> steps;
  for (const RowFamily& f : families) {
    const long double m = (f.across.x * e1.y - f.across.y * e1.x) / det;
    const long double n = (e0.x * f.across.y - e0.y * f.across.x) / det;
    const int mi = static_cast<int>(std::lround(m)), ni = static_cast<int>(std::lround(n));
    steps.push_back({mi, ni});
    steps.push_back({-mi, -ni});
  }
  std::map<std::pair<int, int>, int> order{{{0, 0}, 0}};
  std::vector<std::pair<int, int>> front{{0, 0}};
  for (int o = 1; o <= maxOrder; ++o) {
    std::vector<std::pair<int, int>> next;
    for (const auto& [m, n] : front) {
      for (const auto& [dm, dn] : steps) {
        if (order.emplace(std::pair(m + dm, n + dn), o).second) next.push_back({m + dm, n + dn});
      }
    }
    front = std::move(next);
  }
  std::vector<ReciprocalVector> vectors;
  for (const auto& [mn, o] : order) {
    if (o == 0) continue;
    vectors.push_back({Plus(Times(mn.first, e0), Times(mn.second, e1)), o});
  }
  return vectors;
}

const LatticeGeometry& GeometryOf(const LatticeKind& kind) {
  static const auto geometries = [] {
    std::array<LatticeGeometry, std::size(kLatticeKinds)> all;
    for (std::size_t i = 0; i < all.size(); ++i) all[i] = MakeGeometry(kLatticeKinds[i]);
    return all;
  }();
  for (std::size_t i = 0; i < geometries.size(); ++i) {
    if (&kLatticeKinds[i] == &kind) return geometries[i];
  }
  throw std::invalid_argument("GeometryOf: the lattice kind is no row of the table; MakeGeometry serves others");
}

}  // namespace velmora
