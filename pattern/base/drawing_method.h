// The drawing methods: for each, what the program needs to know in one place.
// The colour triple and raster operation of the recording, whether the view
// turns double holes white, and the colours the view then shows. Plain data
// on colours and raster operations, so that every layer may read it, the
// writers of export/ included; the radius of the holes, which also depends
// on the lattice kind, is with the lattice kinds (model/lattice_kind.h).
//
// To add a method: a row of kDrawingMethods (and, if it needs one, a raster
// operation in base/rop.h), then its radius factor with every lattice kind.
#pragma once

#include "base/color.h"
#include "base/rop.h"

#include <optional>
#include <string_view>
#include <utility>

namespace velmora {

// The values of ColorType.
inline constexpr int kColorMerge = 2;
inline constexpr int kColorXor = 3;

// The colours the view bitmap shows, 0x00BBGGRR.
struct ShownColours {
  TColor margin;       // around the view square
  TColor sheet;
  TColor fixedHole;    // a hole of the fixed sheet alone
  TColor movingHole;   // a hole of the moving sheet alone
  TColor doubleHole;   // where both sheets have a hole
};

struct DrawingMethod {
  int ColorType;
  std::string_view name;  // as velmora-render's --method takes it
  TColor c1;              // fixed-sheet discs, drawn in copy mode
  TColor c2;              // moving-sheet discs, drawn under penMode
  TColor c3;              // the sheet
  TPenMode penMode;
  // The view turns the colour c1 and c2 make together white: light through
  // both sheets. The recorded picture keeps that colour.
  bool whitensDoubleHoles;

  // The colour the recording gives where both sheets have a hole.
  constexpr TColor DoubleHoleRecorded() const { return CombineColors(penMode, c1, c2); }
  // The replacement the view makes after the discs, from -> to, if any.
  constexpr std::optional<std::pair<TColor, TColor>> Whitening() const {
    if (!whitensDoubleHoles) return std::nullopt;
    return std::pair(DoubleHoleRecorded(), clWhite);
  }
  // A colour of the recording as the view shows it.
  constexpr TColor Shown(TColor recorded) const {
    return whitensDoubleHoles && recorded == DoubleHoleRecorded() ? clWhite : recorded;
  }
  constexpr ShownColours View() const {
    return {clWhite, Shown(c3), Shown(c1), Shown(CombineColors(penMode, c3, c2)),
            Shown(DoubleHoleRecorded())};
  }
};

inline constexpr DrawingMethod kDrawingMethods[] = {
    // c1 | c2 = $FF0000, a colour neither has alone: it marks double holes.
    {kColorMerge, "merge", 0xF70000, 0xF80000, 0x790000, pmMerge, true},
    {kColorXor, "xor", clBlue, clYellow, clWhite, pmXor, false},
};

// The method of a ColorType, or null.
constexpr const DrawingMethod* FindDrawingMethod(int ColorType) {
  for (const DrawingMethod& m : kDrawingMethods) {
    if (m.ColorType == ColorType) return &m;
  }
  return nullptr;
}

// The method named `name` (velmora-render's --method), or null.
constexpr const DrawingMethod* FindDrawingMethod(std::string_view name) {
  for (const DrawingMethod& m : kDrawingMethods) {
    if (m.name == name) return &m;
  }
  return nullptr;
}

// The method whose moving sheet is drawn under `penMode`, or null: a
// recorded picture tells its method by that alone.
constexpr const DrawingMethod* FindDrawingMethodByPenMode(TPenMode penMode) {
  for (const DrawingMethod& m : kDrawingMethods) {
    if (m.penMode == penMode) return &m;
  }
  return nullptr;
}

}  // namespace velmora
