#include "model/parameters.h"

#include "base/error.h"

#include <stdexcept>
#include <string>

namespace velmora {
namespace {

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

void CheckDrawingInput(const ScrollPositions& positions, int mode, int ColorType) {
  CheckRange(0, "rotation", positions.rotation, kRotationRange);
  CheckRange(1, "ratio", positions.ratio, kRatioRange);
  CheckRange(2, "density", positions.density, kDensityRange);
  LatticeKindOf(mode);
  DrawingMethodOf(ColorType);
}

ColorTriple ColorTripleFor(int ColorType) {
  const DrawingMethod& m = DrawingMethodOf(ColorType);
  return {m.c1, m.c2, m.c3, m.penMode};
}

}  // namespace velmora
