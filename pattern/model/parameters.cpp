/*
 * Turns codes and scroll-bar positions into a checked setting, and a setting into the numbers of a
 * redraw. SettingsOf finds the rows before CheckSettings tests the positions, so an unknown code
 * is reported ahead of a position out of range. DrawingParametersOf meets the same check inside
 * DeriveParameters, which covers settings filled in by hand. Each failure carries an ErrorKind and
 * the offending numbers beside its message.
 */
#include "model/parameters.h"

#include "base/error.h"

#include <stdexcept>
#include <string>

namespace velmora {
namespace {

// Both ends of the range are allowed: density 80 passes, while 81 throws with the numbers {2, 81,
// 10, 80}.
void CheckRange(int bar, const char* name, int value, ScrollRange range) {
  if (value < range.Min || value > range.Max) {
    throw Error<std::invalid_argument>(ErrorKind::kPosition, std::string(name) + " position " + std::to_string(value) +
                                " is outside " + std::to_string(range.Min) + ".." +
                                std::to_string(range.Max),
                                      {bar, value, range.Min, range.Max});
  }
}

// "4, 6": the values a table holds, for the messages.
template <class Table, class Value>
std::string Listed(const Table& table, Value value) {
  std::string list;
  for (const auto& row : table) list += (list.empty() ? "" : ", ") + std::to_string(value(row));
  return list;
}

// Whether `row` is one of the table's own rows, by address: a copy of a
// row made elsewhere is none, as its address would not tell it apart.
template <class Table, class Row>
bool IsRowOf(const Table& table, const Row* row) {
  // Only addresses are compared and row is never read through, so null matches nothing.
  for (const Row& r : table) {
    if (&r == row) return true;
  }
  return false;
}

}  // namespace

const LatticeKind& LatticeKindOf(int mode) {
  if (const LatticeKind* kind = FindLatticeKind(mode)) return *kind;
  throw Error<std::invalid_argument>(ErrorKind::kLatticeKind,
                                     "mode " + std::to_string(mode) + " is none of " +
                                         Listed(kLatticeKinds, [](const LatticeKind& k) { return k.mode; }),
                                     {mode});
}

const DrawingMethod& DrawingMethodOf(int ColorType) {
  if (const DrawingMethod* method = FindDrawingMethod(ColorType)) return *method;
  throw Error<std::invalid_argument>(
      ErrorKind::kColorType,
      "ColorType " + std::to_string(ColorType) + " is none of " +
          Listed(kDrawingMethods, [](const DrawingMethod& m) { return m.ColorType; }),
      {ColorType});
}

Settings SettingsOf(const ScrollPositions& positions, int mode, int ColorType) {
  // Braces evaluate left to right: if both codes are unknown, the mode is the one reported.
  Settings s{positions, &LatticeKindOf(mode), &DrawingMethodOf(ColorType)};
  CheckSettings(s);
  return s;
}

void CheckSettings(const Settings& settings) {
  CheckRange(0, "rotation", settings.positions.rotation, kRotationRange);
  CheckRange(1, "ratio", settings.positions.ratio, kRatioRange);
  CheckRange(2, "density", settings.positions.density, kDensityRange);
  // Null is reported as -1. A copied row reports its own mode, so the number given can be one the
  // message lists.
  if (!IsRowOf(kLatticeKinds, settings.kind)) {
    throw Error<std::invalid_argument>(ErrorKind::kLatticeKind,
                                       "the lattice kind is none of " +
                                           Listed(kLatticeKinds, [](const LatticeKind& k) { return k.mode; }),
                                       {settings.kind ? settings.kind->mode : -1});
  }
  if (!IsRowOf(kDrawingMethods, settings.method)) {
    throw Error<std::invalid_argument>(
        ErrorKind::kColorType,
        "the drawing method is none of " +
            Listed(kDrawingMethods, [](const DrawingMethod& m) { return m.ColorType; }),
        {settings.method ? settings.method->ColorType : -1});
  }
}

// For the start setting, dd is Round(4000 / 40) = 100, rr is Round(100 * 0.33) = 33, red is 1 and
// theta is 5 degrees in radians. rr2 stays 0 until a walk sets it.
DrawingParameters DrawingParametersOf(const Settings& settings) {
  // Must stand before the derivation, whose steps round under it.
  const ExtendedPrecisionScope extended;
  const DerivedParameters d = DeriveParameters(settings);
  DrawingParameters p;
  p.theta = d.theta;
  p.red = d.red;
  p.dd = d.dd;
  p.rr = d.rr;
  p.kind = settings.kind;
  p.method = settings.method;
  return p;
}

}  // namespace velmora
