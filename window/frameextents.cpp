#include "frameextents.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QThread>
#include <QWidget>
#include <QWindow>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

// The window manager answers within a few milliseconds; one that does not
// answer at all (fluxbox, for a window not yet mapped) must not hold up the
// start for long.
constexpr int kAnswerWaitMs = 200;

template <class Reply>
using ReplyPtr = std::unique_ptr<Reply, decltype(&std::free)>;

xcb_atom_t Atom(xcb_connection_t* c, const char* name) {
  ReplyPtr<xcb_intern_atom_reply_t> reply(
      xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, static_cast<uint16_t>(std::strlen(name)), name), nullptr),
      &std::free);
  return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

bool Supports(xcb_connection_t* c, xcb_window_t root, xcb_atom_t feature) {
  const xcb_atom_t supported = Atom(c, "_NET_SUPPORTED");
  if (supported == XCB_ATOM_NONE || feature == XCB_ATOM_NONE) return false;
  ReplyPtr<xcb_get_property_reply_t> reply(
      xcb_get_property_reply(c, xcb_get_property(c, 0, root, supported, XCB_ATOM_ATOM, 0, 4096), nullptr),
      &std::free);
  if (!reply || reply->format != 32) return false;
  const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply.get()));
  const int count = xcb_get_property_value_length(reply.get()) / 4;
  for (int i = 0; i < count; ++i) {
    if (atoms[i] == feature) return true;
  }
  return false;
}

// _NET_FRAME_EXTENTS as left, right, top, bottom; false while it is not set.
bool ReadExtents(xcb_connection_t* c, xcb_window_t window, xcb_atom_t extents, QMargins& margins) {
  ReplyPtr<xcb_get_property_reply_t> reply(
      xcb_get_property_reply(c, xcb_get_property(c, 0, window, extents, XCB_ATOM_CARDINAL, 0, 4), nullptr),
      &std::free);
  if (!reply || reply->format != 32 || xcb_get_property_value_length(reply.get()) != 16) return false;
  const auto* v = static_cast<const uint32_t*>(xcb_get_property_value(reply.get()));
  margins = QMargins(static_cast<int>(v[0]), static_cast<int>(v[2]), static_cast<int>(v[1]),
                     static_cast<int>(v[3]));
  return true;
}

std::optional<QMargins> X11FrameExtents(QWidget& widget, xcb_connection_t* c) {
  const auto window = static_cast<xcb_window_t>(widget.winId());
  const xcb_setup_t* setup = xcb_get_setup(c);
  const xcb_screen_t* screen = xcb_setup_roots_iterator(setup).data;
  if (!screen) return QMargins();
  const xcb_atom_t extents = Atom(c, "_NET_FRAME_EXTENTS");
  const xcb_atom_t request = Atom(c, "_NET_REQUEST_FRAME_EXTENTS");
  QMargins margins;
  if (extents == XCB_ATOM_NONE) return margins;
  if (ReadExtents(c, window, extents, margins)) return margins;
  if (!Supports(c, screen->root, request)) return margins;

  xcb_client_message_event_t message{};
  message.response_type = XCB_CLIENT_MESSAGE;
  message.format = 32;
  message.window = window;
  message.type = request;
  xcb_send_event(c, 0, screen->root,
                 XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                 reinterpret_cast<const char*>(&message));
  xcb_flush(c);
  // Qt reads the connection's events on a thread of its own, so the answer is
  // looked for in the property itself rather than in a PropertyNotify.
  QElapsedTimer clock;
  clock.start();
  while (clock.elapsed() < kAnswerWaitMs) {
    if (ReadExtents(c, window, extents, margins)) return margins;
    QThread::msleep(2);
  }
  return std::nullopt;
}

xcb_connection_t* X11Connection() {
  const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  // The offscreen platform offers an X11 interface too, without a window
  // manager behind it.
  if (!x11 || QGuiApplication::platformName() != QLatin1String("xcb")) return nullptr;
  return x11->connection();
}

// The window manager counts device pixels, the window logical ones.
QMargins Logical(const QMargins& device, const QWidget& window) {
  const qreal dpr = window.devicePixelRatioF();
  return QMargins(qRound(device.left() / dpr), qRound(device.top() / dpr), qRound(device.right() / dpr),
                  qRound(device.bottom() / dpr));
}

}  // namespace

std::optional<QMargins> FrameExtents(QWidget& window) {
  if (xcb_connection_t* c = X11Connection()) {
    const std::optional<QMargins> device = X11FrameExtents(window, c);
    if (!device) return std::nullopt;
    return Logical(*device, window);
  }
  // Such as the decorations a Wayland client draws itself; those are made
  // when the window is shown, so a frame of nothing may yet grow.
  const QRect outer = window.frameGeometry();
  const QRect client = window.geometry();
  const QMargins margins(client.left() - outer.left(), client.top() - outer.top(),
                         outer.right() - client.right(), outer.bottom() - client.bottom());
  if (margins.isNull() && QGuiApplication::platformName().startsWith(QLatin1String("wayland")))
    return std::nullopt;
  return margins;
}

std::optional<QMargins> MappedFrameExtents(QWidget& window) {
  const QWindow* handle = window.windowHandle();
  if (!handle || !handle->isExposed()) return std::nullopt;
  if (xcb_connection_t* c = X11Connection()) {
    QMargins device;
    if (!ReadExtents(c, static_cast<xcb_window_t>(window.winId()), Atom(c, "_NET_FRAME_EXTENTS"), device))
      return std::nullopt;
    return Logical(device, window);
  }
  return handle->frameMargins();
}
