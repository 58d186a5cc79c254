// The frame that the window manager puts around a top-level window (title
// bar and borders), known before the window is first shown, so that the
// window can be sized and placed frame included without a visible jump.
#pragma once

#include <QMargins>

class QWidget;

// On X11 the window manager is asked for the extents it will give the window
// (_NET_REQUEST_FRAME_EXTENTS) and its answer awaited for a short while;
// without a window manager that offers this, the frame counts as nothing.
// Other platforms report the frame themselves. `window` is a top-level
// widget whose native window exists.
QMargins FrameExtents(QWidget& window);
