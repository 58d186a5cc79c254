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

// The frame the window manager has put the window into, read from the window
// tree: its outermost ancestor below the root, borders included, around the
// window's own area. A window that is the root's child has no frame.
std::optional<QMargins> TreeFrame(xcb_connection_t* c, xcb_window_t window) {
  xcb_window_t frame = window;
  for (;;) {
    ReplyPtr<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, xcb_query_tree(c, frame), nullptr), &std::free);
    if (!tree) return std::nullopt;
    if (tree->parent == tree->root || tree->parent == XCB_WINDOW_NONE) break;
    frame = tree->parent;
  }
  if (frame == window) return QMargins();
  ReplyPtr<xcb_get_geometry_reply_t> outer(xcb_get_geometry_reply(c, xcb_get_geometry(c, frame), nullptr),
                                           &std::free);
  ReplyPtr<xcb_get_geometry_reply_t> inner(xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr),
                                           &std::free);
  if (!outer || !inner) return std::nullopt;
  ReplyPtr<xcb_translate_coordinates_reply_t> at(
      xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, window, outer->root, 0, 0), nullptr),
      &std::free);
  if (!at) return std::nullopt;
  // A window's x and y are those of its border's outer corner; its width and
  // height leave the border out.
  const int left = at->dst_x - outer->x, top = at->dst_y - outer->y;
  const int right = outer->x + outer->width + 2 * outer->border_width - (at->dst_x + inner->width);
  const int bottom = outer->y + outer->height + 2 * outer->border_width - (at->dst_y + inner->height);
  return QMargins(left, top, right, bottom);
}

// Qt's logical frame in device pixels, for the platforms that report it.
QMargins Device(const QMargins& logical, const QWidget& window) {
  const qreal dpr = window.devicePixelRatioF();
  return QMargins(qRound(logical.left() * dpr), qRound(logical.top() * dpr), qRound(logical.right() * dpr),
                  qRound(logical.bottom() * dpr));
}

}  // namespace

std::optional<QMargins> FrameExtents(QWidget& window) {
  if (xcb_connection_t* c = X11Connection()) return X11FrameExtents(window, c);
  // Such as the decorations a Wayland client draws itself; those are made
  // when the window is shown, so a frame of nothing may yet grow.
  const QRect outer = window.frameGeometry();
  const QRect client = window.geometry();
  const QMargins margins(client.left() - outer.left(), client.top() - outer.top(),
                         outer.right() - client.right(), outer.bottom() - client.bottom());
  if (margins.isNull() && QGuiApplication::platformName().startsWith(QLatin1String("wayland")))
    return std::nullopt;
  return Device(margins, window);
}

std::optional<QMargins> MappedFrameExtents(QWidget& window) {
  const QWindow* handle = window.windowHandle();
  if (!handle || !handle->isExposed()) return std::nullopt;
  if (xcb_connection_t* c = X11Connection()) {
    const auto id = static_cast<xcb_window_t>(window.winId());
    const xcb_atom_t extents = Atom(c, "_NET_FRAME_EXTENTS");
    QMargins device;
    if (extents != XCB_ATOM_NONE && ReadExtents(c, id, extents, device)) return device;
    // A window manager that offers the extents sets them, if late; one that
    // does not has made its frame by the time the window is mapped.
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    if (screen && Supports(c, screen->root, extents)) return std::nullopt;
    return TreeFrame(c, id);
  }
  return Device(handle->frameMargins(), window);
}

std::optional<QRect> DeviceGeometry(QWidget& window) {
  xcb_connection_t* c = X11Connection();
  if (!c) return std::nullopt;
  const auto id = static_cast<xcb_window_t>(window.winId());
  ReplyPtr<xcb_get_geometry_reply_t> size(xcb_get_geometry_reply(c, xcb_get_geometry(c, id), nullptr), &std::free);
  if (!size) return std::nullopt;
  ReplyPtr<xcb_translate_coordinates_reply_t> at(
      xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, id, size->root, 0, 0), nullptr), &std::free);
  if (!at) return std::nullopt;
  return QRect(at->dst_x, at->dst_y, size->width, size->height);
}

bool MoveToDevicePosition(QWidget& window, QPoint device) {
  xcb_connection_t* c = X11Connection();
  if (!c) return false;
  const uint32_t values[] = {static_cast<uint32_t>(device.x()), static_cast<uint32_t>(device.y())};
  xcb_configure_window(c, static_cast<xcb_window_t>(window.winId()), XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y,
                       values);
  xcb_flush(c);
  return true;
}
