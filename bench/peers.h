// The picture of the core's redraw drawn the ways another developer would
// draw it, for the benchmark to measure the redraw against and for the tests
// to hold to the same picture.
//
// Every peer starts from the setting, as the redraw does: it derives pitch,
// radii and angle, walks or inverts the lattice of both sheets and fills the
// whole image (white outside the view square, the sheet's colour c3 inside,
// the fixed sheet's holes in c1, the moving sheet's in c2 under the pen mode,
// and in colour merge the double holes c1 | c2 turned white). The pictures
// agree with the redraw's up to the pixels along disc edges.
//
// Use:
//   QImage image(W, H, QImage::Format_RGB32);   // kept between drawings
//   peers::DrawIntegerRects(settings, image);
#pragma once

#include "model/parameters.h"

#include <QImage>

namespace velmora::peers {

// What the window's controls set, as the redraw takes it.
using Setting = Settings;

// QPainter with a floating-point scale from logical units to pixels: every
// disc's logical box drawn as a QRectF, antialiasing off.
void DrawTransformed(const Setting& setting, QImage& image);

// QPainter without a transform: every disc's box mapped once to a rectangle
// of whole pixels and drawn as a QRect, antialiasing off.
void DrawIntegerRects(const Setting& setting, QImage& image);

// As a shader does it, on one thread: every pixel of the view square asks
// the inverse transform of each sheet whether it lies in a hole, in single
// precision.
void DrawPerPixel(const Setting& setting, QImage& image);

// The same with what a drag of the rotation or the ratio leaves unchanged
// kept between drawings, as the redraw keeps it: the sheet with the fixed
// sheet's holes, as pixels, made again only when the density, the lattice,
// the method or the size changes. A drag step then asks only the moving
// sheet's transform.
class PerPixelKeeper {
 public:
  void Draw(const Setting& setting, QImage& image);

 private:
  QImage kept_;
  Setting of_;
};

}  // namespace velmora::peers
