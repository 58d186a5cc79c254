// The frame that the window manager puts around a top-level window (title
// bar and borders), known before the window is first shown, so that the
// window can be sized and placed frame included without a visible jump.
#pragma once

#include <QMargins>

#include <optional>

class QWidget;

// On X11 the window manager is asked for the extents it will give the window
// (_NET_REQUEST_FRAME_EXTENTS) and its answer awaited for a short while;
// without a window manager that offers this, the frame counts as nothing.
// Other platforms report the frame themselves. `window` is a top-level
// widget whose native window exists. Empty when the frame will only be
// known once the window is on the screen: an X11 window manager that offers
// the request but does not answer it, or a Wayland window whose decorations
// are made when it is shown.
std::optional<QMargins> FrameExtents(QWidget& window);

// The frame as it is now, without asking: on X11 the extents the window
// manager has set on the window, on other platforms the frame Qt has for
// the shown window. Empty while the window is not yet on the screen or the
// window manager has not set them.
std::optional<QMargins> MappedFrameExtents(QWidget& window);
