// One setting of the controls: the three scroll-bar positions, the lattice
// kind's row and the drawing method's row. It is what every front end hands
// the redraw; the raster operation, the colours and the radius factors come
// from the rows, so no caller can set one without the others.
//
// Use:
//   Settings s;                                   // the start state
//   s.kind = FindLatticeKind("square");           // a row, or null
//   s.method = &DrawingMethodOf(kColorXor);       // a row, or throws
//   CheckSettings(s);                             // where the setting enters
#pragma once

#include "base/drawing_method.h"
#include "model/lattice_kind.h"

#include <cstddef>

namespace velmora {

struct ScrollRange {
  int Min;
  int Max;
};
inline constexpr ScrollRange kRotationRange{0, 360};  // ScrollBar1, half degrees
inline constexpr ScrollRange kRatioRange{0, 30};      // ScrollBar2, hundredths
inline constexpr ScrollRange kDensityRange{10, 80};   // ScrollBar3, pitches across

// Positions of ScrollBar1 (rotation), ScrollBar2 (ratio), ScrollBar3 (density).
struct ScrollPositions {
  int rotation = 10;
  int ratio = 0;
  int density = 40;
  bool operator==(const ScrollPositions&) const = default;
};

// The row of `table` whose `code` is `value`; a value no row has does not
// compile where a constant needs it. It compares codes rather than testing
// the finders' pointers for null: GCC warns of such a test on a row's
// address, and under the sanitizers cannot evaluate it at compile time.
template <class Row, std::size_t N, class Code>
constexpr const Row* RowWith(const Row (&table)[N], Code code, int value) {
  for (const Row& row : table) {
    if (code(row) == value) return &row;
  }
  throw "no row of the table has this code";
}

// The rows a program starts with: the hexagonal lattice in colour merge.
inline constexpr const LatticeKind* kStartKind =
    RowWith(kLatticeKinds, [](const LatticeKind& k) { return k.mode; }, kModeHexagonal);
inline constexpr const DrawingMethod* kStartMethod =
    RowWith(kDrawingMethods, [](const DrawingMethod& m) { return m.ColorType; }, kColorMerge);

struct Settings {
  ScrollPositions positions;
  const LatticeKind* kind = kStartKind;        // a row of kLatticeKinds
  const DrawingMethod* method = kStartMethod;  // a row of kDrawingMethods
  bool operator==(const Settings&) const = default;
};

// The kind of `mode` and the method of `ColorType`; each throws
// std::invalid_argument for one that is none.
const LatticeKind& LatticeKindOf(int mode);
const DrawingMethod& DrawingMethodOf(int ColorType);

// The setting of three positions and the rows of `mode` and `ColorType`, as
// a front end that keeps the codes builds it; checked as CheckSettings does.
Settings SettingsOf(const ScrollPositions& positions, int mode, int ColorType);

// Throws std::invalid_argument for a position outside its bar's range, or a
// kind or method that is no row of its table (null, or a copy made
// elsewhere: the rows are told apart by their address).
void CheckSettings(const Settings& settings);

}  // namespace velmora
