// The pixel density of the view, which every image of it states: the PNG
// and the PNG frames of an animation in their pHYs chunk, the EMF for
// documents in its reference device. The view's pixels are the screen's: the
// window draws its picture at the screen's device pixels and its bitmap copy
// states the screen's logical density, 96 pixels per inch on a standard
// screen (X11's and Qt's default). At that density the PNG and the EMF of one
// view are one size in a document, the size the view has on such a screen.
#pragma once

#include "export/emf.h"

#include <cmath>

namespace velmora {

inline constexpr int kViewDpi = 96;

// As the EMF's reference device has it: 960 pixels to 254 mm.
inline constexpr ReferenceDevice kViewDevice = kDevice96Dpi;
static_assert(kViewDevice.widthPx * 254 == kViewDpi * 10 * kViewDevice.widthMm &&
              kViewDevice.heightPx * 254 == kViewDpi * 10 * kViewDevice.heightMm);

// PNG counts pixels per metre, whole: 96 dpi is 3779.5…, written 3780, which
// readers round back to 96.
inline int DotsPerMetre(int dpi) { return static_cast<int>(std::lround(dpi / 0.0254)); }

}  // namespace velmora
