// The drawing surface the lattice is drawn on.
//
// A canvas keeps a pen (style, colour, raster mode) and a brush (style,
// colour). Rectangle and Ellipse fill their interior with the brush colour,
// combined with what is there by the pen's raster mode; a clear pen draws no
// outline. Changes take effect from the next shape drawn.
#pragma once

#include "base/color.h"
#include "base/geometry.h"
#include "base/rop.h"

#include <cstdint>

namespace velmora {

enum TPenStyle : std::uint8_t { psSolid, psClear };
enum TBrushStyle : std::uint8_t { bsSolid, bsClear };

struct TPen {
  TPenStyle Style = psSolid;
  TColor Color = 0;
  TPenMode Mode = pmCopy;
  friend bool operator==(const TPen&, const TPen&) = default;
};

struct TBrush {
  TBrushStyle Style = bsSolid;
  TColor Color = clWhite;
  friend bool operator==(const TBrush&, const TBrush&) = default;
};

class TCanvas {
 public:
  virtual ~TCanvas() = default;

  TPen Pen;
  TBrush Brush;

  // Confines all later drawing to the rectangle (logical units).
  virtual void SelectClipRect(const TRect& clip) = 0;
  virtual void Rectangle(int X1, int Y1, int X2, int Y2) = 0;
  // Fills the ellipse inscribed in the box (X1, Y1)-(X2, Y2).
  virtual void Ellipse(int X1, int Y1, int X2, int Y2) = 0;
};

}  // namespace velmora
