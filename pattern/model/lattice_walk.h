// The lattice walks: the disc centres of the fixed sheet, and of the moving
// sheet turned by theta about the centre and shrunk by red toward it.
//
// Use, for the centres of a drawing:
//   WalkLattice(p, Num, centres);                  // under an ExtendedPrecisionScope
// or, point by point in any extended-real type (arith/extended.h):
//   const LatticeField<Extended> field = MakeLatticeField<Extended>(*p.kind, dd, Num);
//   ForEachFixedCentre(field, [](int X, int Y) { ... });
//   ForEachMovingCentre(field, TurnOf(theta), red, [](int X, int Y) { ... });
#pragma once

#include "arith/extended.h"
#include "base/geometry.h"
#include "model/lattice_kind.h"
#include "model/parameters.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace velmora {

// The lattice field shared by both sheets, in logical units.
template <class Real>
struct LatticeField {
  int half = 0;      // centre of the square on both axes
  Real colPitch;     // distance between neighbouring columns
  int colStart = 0;  // x of the first column
  int rowStart = 0;  // y of the first disc of an unshifted column
  int limit = 0;     // every lattice coordinate is strictly below it
  bool staggered = false;
  int dd = 0;
  // y of the first disc in the columns 0, 2, 4, ... and in the others
  // (MakeLatticeField).
  Real firstY[2];

  // y of the first disc in column j >= 0.
  const Real& FirstY(int j) const { return firstY[j % 2]; }

  // Calls column(x) for every column and then point(x, y) for every lattice
  // point of it, top to bottom. x and y accumulate in extended precision.
  template <class Column, class Point>
  void ForEachPoint(Column column, Point point) const {
    const Real end(limit), pitch(dd);
    int j = 0;
    for (Real x = colStart; x < end; x = x + colPitch, ++j) {
      column(x);
      for (Real y = FirstY(j); y < end; y = y + pitch) point(x, y);
    }
  }
};

// The field of a lattice kind (model/lattice_kind.h) at pitch dd in a
// square of side CanvasSize.
template <class Real>
LatticeField<Real> MakeLatticeField(const LatticeKind& kind, int dd, int CanvasSize) {
  LatticeField<Real> l;
  l.half = CanvasSize / 2;
  // 0.9 is the extended real nearest it, 9 / 10 rounded once.
  const int extent = Round(Real(l.half) * (Real(9) / Real(10)));
  l.staggered = kind.staggered;
  l.dd = dd;
  // Sqrt(3) * dd first, then the halving: each rounded once, in this order.
  l.colPitch = Sqrt(Real(kind.columnStep.radicand)) * Real(dd) / Real(kind.columnStep.divisor);
  l.colStart = Round(Real(l.half) - l.colPitch * Real(Round(Real(extent) / l.colPitch)));
  l.rowStart = l.half - dd * Round(Real(extent) / Real(dd));
  l.limit = l.half + extent;
  // In a staggered lattice the first column and every second one after it
  // start half a pitch lower. dd / 2 is a real division, so an odd pitch
  // starts on a half.
  l.firstY[1] = Real(l.rowStart);
  l.firstY[0] = l.staggered ? l.firstY[1] + Real(dd) / Real(2) : l.firstY[1];
  return l;
}

// The cosine and sine of the moving sheet's angle, taken once per drawing.
template <class Real>
struct Turn {
  Real c;
  Real s;
};

template <class Real>
Turn<Real> TurnOf(const Real& theta) {
  return {Cos(theta), Sin(theta)};
}

// visit(X, Y) for every disc centre of the fixed sheet, in drawing order.
template <class Real, class Visit>
void ForEachFixedCentre(const LatticeField<Real>& field, Visit visit) {
  int X = 0;
  field.ForEachPoint([&](const Real& x) { X = Round(x); },
                     [&](const Real&, const Real& y) { visit(X, Round(y)); });
}

// A double v of magnitude below 2^51 plus kIntegerShift leaves no fraction
// bits: under the rounding to nearest that an ExtendedPrecisionScope holds,
// the sum is kIntegerShift + n, n being v rounded to the nearest integer,
// ties to even, and the sum minus kIntegerShift is n exactly. Plain
// arithmetic, unlike std::nearbyint, which the baseline instruction set can
// only call, and which a compiler does not vectorise.
inline constexpr double kIntegerShift = 0x1.8p52;

// The integer n of kIntegerShift + n, |n| < 2^31: that sum lies in
// [2^52, 2^53), where the doubles are the integers, one bit pattern after
// the other, so n is in the lowest 32 bits of its pattern. Cheaper than a
// conversion, which WebAssembly engines check for overflow.
inline int ShiftedInteger(double shifted) {
  std::uint64_t bits;
  std::memcpy(&bits, &shifted, sizeof bits);
  return static_cast<int>(static_cast<std::uint32_t>(bits));
}

// A column of the lattice as the fast walks need it: its x rounded, u =
// x - half, and y of its first row. None depends on the turn or the scale,
// so a drag can keep them (LatticeWalker). Made under an
// ExtendedPrecisionScope; x accumulates in extended precision.
template <class Real>
struct WalkColumn {
  int X;
  Real u;
  double ud;     // u rounded to a double
  double first;  // a whole or a half number of units below limit: exact
  int rows;      // with y = first + k * dd below limit
};

template <class Real>
std::vector<WalkColumn<Real>> WalkColumnsOf(const LatticeField<Real>& field) {
  std::vector<WalkColumn<Real>> columns;
  const Real half(field.half);
  const Real end(field.limit);
  int j = 0;
  for (Real x = field.colStart; x < end; x = x + field.colPitch, ++j) {
    const Real u = x - half;
    const auto first = static_cast<double>(field.FirstY(j));
    // Counted in half units, in which every y is an integer.
    const std::int64_t room = 2 * std::int64_t{field.limit} - static_cast<std::int64_t>(2 * first);
    const int rows = room > 0 ? static_cast<int>((room + 2 * field.dd - 1) / (2 * field.dd)) : 0;
    columns.push_back({Round(x), u, static_cast<double>(u), first, rows});
  }
  return columns;
}

// The centres of ForEachFixedCentre over the columns of field
// (WalkColumnsOf), with the rows walked in integers: every y is a whole or
// half number of units, so 2y is an integer and Round(y) is y itself, or for
// a half the even one of its two neighbours. No rounding happens on the way.
template <class Real, class Visit>
void ForEachFixedCentreInColumns(const LatticeField<Real>& field, const std::vector<WalkColumn<Real>>& columns,
                                 Visit visit) {
  // In locals: the visitor stores ints, which the compiler cannot tell from
  // the field's, and would read both again at every row.
  const std::int64_t twiceStep = 2 * std::int64_t{field.dd};
  for (const WalkColumn<Real>& column : columns) {
    // Exact: y is a whole or a half number below 2^31.
    const auto first = static_cast<std::int64_t>(2 * column.first);
    const std::int64_t end = first + column.rows * twiceStep;
    for (std::int64_t twice = first; twice < end; twice += twiceStep) {
      const std::int64_t below = twice >> 1;  // floor(y)
      const std::int64_t Y = (twice & 1) != 0 && (below & 1) != 0 ? below + 1 : below;
      visit(column.X, static_cast<int>(Y));
    }
  }
}

// The same, with the columns made on the way; call it under an
// ExtendedPrecisionScope.
template <class Real, class Visit>
void ForEachFixedCentreFast(const LatticeField<Real>& field, Visit visit) {
  ForEachFixedCentreInColumns(field, WalkColumnsOf(field), visit);
}

// visit(X, Y) for every disc centre of the moving sheet, in drawing order:
// the lattice point (x, y) turned about the centre and scaled by red.
template <class Real, class Visit>
void ForEachMovingCentre(const LatticeField<Real>& field, const Turn<Real>& turn, const Real& red,
                         Visit visit) {
  const Real half(field.half);
  // The products with u depend only on the column; each is the same rounded
  // product wherever it is formed.
  Real cu, su;
  field.ForEachPoint(
      [&](const Real& x) {
        const Real u = x - half;
        cu = turn.c * u;
        su = turn.s * u;
      },
      [&](const Real&, const Real& y) {
        const Real v = y - half;
        // X = Round(half + (cos * u - sin * v) * red) and
        // Y = Round(half + (sin * u + cos * v) * red): each product, the
        // difference or sum, the scaling and the shift rounded once each, in
        // this grouping; ties of the final Round go to even.
        visit(Round(half + (cu - turn.s * v) * red), Round(half + (su + turn.c * v) * red));
      });
}

// The same centres as ForEachMovingCentre, computed in doubles over the
// columns of field (WalkColumnsOf): each centre whose double value lies
// farther from a half than the two computations can differ is rounded
// there, and the few others are computed again in Real as above. Some five
// times faster than the x87 unit and fifty times faster than the MPFR reals.
// Call it under an ExtendedPrecisionScope.
template <class Real, class Visit>
void ForEachMovingCentreInColumns(const LatticeField<Real>& field, const std::vector<WalkColumn<Real>>& columns,
                                  const Turn<Real>& turn, const Real& red, Visit visit) {
  const Real half(field.half);
  const double c = static_cast<double>(turn.c);
  const double s = static_cast<double>(turn.s);
  const double r = static_cast<double>(red);
  const double h = field.half;
  // |u| and |v| are below limit, |c|, |s| and red at most 1, so every value
  // below is at most 3 * limit in magnitude, and no step enlarges an earlier
  // error. Each of the at most eleven conversions and roundings in doubles
  // then adds at most 3 * limit * 2^-53, less than limit * 2^-47 in all, and
  // the five extended roundings less than limit * 2^-60. A double farther
  // than `margin` from a half lies on the same side of it as the extended
  // result, and both round to the same integer. A value beyond 2^30, which
  // no picture of ours reaches, is computed in Real instead, which keeps
  // the rounding through kIntegerShift and ShiftedInteger exact.
  const double margin = std::ldexp(static_cast<double>(field.limit), -45);
  const double nearHalf = 0.5 - margin;
  constexpr double kFar = 0x1p30;
  // A column's rows in blocks: the loop over a block has no branch, so the
  // compiler runs it on vectors.
  // Every array of a block holds doubles: the compiler vectorises loops that
  // mix doubles with ints poorly.
  constexpr int kBlock = 32;
  static constexpr auto kIndex = [] {
    std::array<double, kBlock> index{};
    for (int k = 0; k < kBlock; ++k) index[k] = k;
    return index;
  }();
  double Xd[kBlock], Yd[kBlock], settled[kBlock];
  for (const WalkColumn<Real>& column : columns) {
    const Real& u = column.u;
    // The column's products in Real, made only if one of its centres needs
    // them: few columns have one, and in software each costs far more than
    // a column of doubles.
    Real cu, su;
    bool products = false;
    const double ud = column.ud;
    const double cud = c * ud;
    const double sud = s * ud;
    // Every y + k * dd below limit is exact in a double, as the first is.
    const double first = column.first;
    const int rows = column.rows;
    for (int k0 = 0; k0 < rows; k0 += kBlock) {
      const int n = std::min(kBlock, rows - k0);
      const double v0 = first + k0 * field.dd - h;
      const double step = field.dd;
      for (int k = 0; k < n; ++k) {
        // Exact: v0 + k * dd is a whole or half number below 2^31.
        const double v = v0 + step * kIndex[k];
        const double xv = h + (cud - s * v) * r;
        const double yv = h + (sud + c * v) * r;
        // The shifted sums hold the rounded integers (kIntegerShift).
        const double xs = xv + kIntegerShift;
        const double ys = yv + kIntegerShift;
        const double xi = xs - kIntegerShift;
        const double yi = ys - kIntegerShift;
        // A NaN fails every test and goes the exact way too.
        const bool ok = (std::fabs(xv - xi) < nearHalf) & (std::fabs(yv - yi) < nearHalf) &
                        (std::fabs(xi) < kFar) & (std::fabs(yi) < kFar);
        // Read only where settled: the others are computed again below.
        Xd[k] = xs;
        Yd[k] = ys;
        settled[k] = ok ? 1.0 : 0.0;
      }
      for (int k = 0; k < n; ++k) {
        int X = ShiftedInteger(Xd[k]);
        int Y = ShiftedInteger(Yd[k]);
        if (settled[k] == 0) {
          if (!products) {
            cu = turn.c * u;
            su = turn.s * u;
            products = true;
          }
          const double v = v0 + step * k;
          const Real vr = Real(static_cast<int>(2 * v)) / Real(2);
          X = Round(half + (cu - turn.s * vr) * red);
          Y = Round(half + (su + turn.c * vr) * red);
        }
        visit(X, Y);
      }
    }
  }
}

// The same, with the columns made on the way.
template <class Real, class Visit>
void ForEachMovingCentreFast(const LatticeField<Real>& field, const Turn<Real>& turn,
                             const Real& red, Visit visit) {
  ForEachMovingCentreInColumns(field, WalkColumnsOf(field), turn, red, visit);
}

// The disc centres of both sheets of one drawing, in drawing order.
struct LatticeCentres {
  std::vector<Centre> fixed;
  std::vector<Centre> moving;
};

// The disc centres of the drawing of p's lattice in a square of side
// CanvasSize, and p.rr2; call it under an ExtendedPrecisionScope. A redraw
// walks through a LatticeWalker (model/lattice_walker.h) instead, which
// keeps what the next drawing may share.
void WalkLattice(DrawingParameters& p, int CanvasSize, LatticeCentres& centres);

}  // namespace velmora
