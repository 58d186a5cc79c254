// The frame that the window manager puts around a top-level window (title
// bar and borders), known before the window is first shown, so that the
// window can be sized and placed frame included without a visible jump.
#pragma once

#include <QMargins>
#include <QPoint>
#include <QRect>

#include <optional>

class QWidget;

// On X11 the window manager is asked for the extents it will give the window
// (_NET_REQUEST_FRAME_EXTENTS) and its answer awaited for a short while;
// without a window manager that offers this, the frame counts as nothing
// until the window is mapped. Other platforms report the frame themselves.
// `window` is a top-level widget whose native window exists. In device
// pixels, as the window manager counts them. Empty when the frame will only
// be known once the window is on the screen: an X11 window manager that
// offers the request but does not answer it, or a Wayland window whose
// decorations are made when it is shown.
std::optional<QMargins> FrameExtents(QWidget& window);

// The frame as it is now, without asking, in device pixels: on X11 the
// extents the window manager has set on the window or, from a window manager
// that sets none (twm), the frame it has put the window into, read from the
// window tree; on other platforms the frame Qt has for the shown window.
// Empty while the window is not yet on the screen or the window manager has
// not set them.
std::optional<QMargins> MappedFrameExtents(QWidget& window);

// The client area of a top-level window on the screen, in device pixels, as
// the X server has it: Qt's logical geometry cannot say where a window
// manager that sizes in steps has put it. Empty where the platform is not
// X11.
std::optional<QRect> DeviceGeometry(QWidget& window);

// Moves a top-level window's client area's top left corner to `device`, in
// device pixels, where no logical position lands (an odd pixel at a scale
// factor of 2). Returns false, having done nothing, where the platform is not
// X11.
bool MoveToDevicePosition(QWidget& window, QPoint device);
