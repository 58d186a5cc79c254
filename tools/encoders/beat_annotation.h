// The strongest beat drawn over a copy of the view, for teaching: a thin
// line through the view's centre along the fringes, and from the centre,
// across them, a ruler one period long with a tick at either end. The view
// bitmap itself is never touched.
#pragma once

#include "base/geometry.h"

#include <QImage>

namespace velmora {

// The colour of the line and the ruler: red, which neither drawing method
// uses.
inline constexpr QRgb kAnnotationColour = 0xffff0000;

// Draws onto `image` within `view` (the view square, pixels): fringes at
// `directionDegrees` (from the x axis toward the y axis), `periodPixels`
// apart.
void AnnotateBeat(QImage& image, const TRect& view, double directionDegrees, double periodPixels);

}  // namespace velmora
