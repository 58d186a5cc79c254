// Small hand-made pictures of the lattice drawing's shape for the tests: a
// clip and a background over a 40-unit square, the fixed discs in copy mode,
// then the moving discs under the method's raster operation.
#pragma once

#include "picture/metafile.h"

#include <vector>

namespace velmora {

struct Disc {
  int x1, y1, x2, y2;
};

struct Sketch {
  TColor c3, c1, c2;
  TPenMode method;
  std::vector<Disc> fixed, moving;
};

constexpr int kSketchSide = 40;

inline TMetafile Record(const Sketch& s) {
  TMetafile picture;
  picture.SetHeight(kSketchSide);
  picture.SetWidth(kSketchSide);
  TMetafileCanvas canvas(picture);
  canvas.Pen.Style = psClear;
  canvas.SelectClipRect({0, 0, kSketchSide, kSketchSide});
  canvas.Brush.Color = s.c3;
  canvas.Rectangle(0, 0, kSketchSide, kSketchSide);
  canvas.Brush.Color = s.c1;
  for (const Disc& d : s.fixed) canvas.Ellipse(d.x1, d.y1, d.x2, d.y2);
  canvas.Brush.Color = s.c2;
  canvas.Pen.Mode = s.method;
  for (const Disc& d : s.moving) canvas.Ellipse(d.x1, d.y1, d.x2, d.y2);
  return picture;
}

}  // namespace velmora
