// SPDX-License-Identifier: GPL-3.0-or-later
#include "window_system.h"
#include "qt_compat.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QImageReader>
#include <QPixmap>
#include <QWindow>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>


using namespace Qt::StringLiterals;

namespace {

// Talks to the X server and the window manager over the connection Qt already holds. The helpers
// fetch that connection, look up atoms and read 32-bit properties; the calls that take a window
// build on them, and without an X11 connection they return early with nothing done. Requests that
// expect no reply are flushed by hand, because xcb only buffers them. Positions pass between Qt's
// device-independent pixels and the server's device pixels through the window's ratio.
struct FreeReply {
    void operator()(void* reply) const { std::free(reply); }
};
// xcb hands over each reply as malloc'd memory that the caller must free; a null pointer means the
// request failed.
template <typename T>
using Reply = std::unique_ptr<T, FreeReply>;

// Null before the application object exists or when Qt runs on a platform other than X11. Qt owns
// the connection, so it must not be closed here.
xcb_connection_t* QtConnection() {
    auto* x11 = qGuiApp != nullptr ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 != nullptr ? x11->connection() : nullptr;
}

// Every atom this file uses, asked of the server together the first time: one round trip.
enum AtomName {
    kWmState,
    kWmStateSkipTaskbar,
    kWmStateSkipPager,
    kSupportingWmCheck,
    kFrameExtents,
    kRequestFrameExtents,
    kAtomCount
};
// Atom indexes this by AtomName, so both lists must keep the same order.
constexpr std::array<std::string_view, kAtomCount> kAtomNames = {
    "_NET_WM_STATE", "_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER",
    "_NET_SUPPORTING_WM_CHECK", "_NET_FRAME_EXTENTS", "_NET_REQUEST_FRAME_EXTENTS",
};

// The answers are kept for the connection they came from and asked for again if another one is
// passed. The statics have no lock.
xcb_atom_t Atom(xcb_connection_t* connection, AtomName name) {
    static xcb_connection_t* askedOn = nullptr;
    static std::array<xcb_atom_t, kAtomCount> atoms{};
    if (askedOn != connection) {
        std::array<xcb_intern_atom_cookie_t, kAtomCount> cookies{};
        // All requests go out before the first reply is awaited; waiting inside this loop would
        // cost a round trip per atom.
        for (std::size_t k = 0; k < kAtomCount; ++k)
            cookies[k] = xcb_intern_atom(connection, 0, static_cast<uint16_t>(kAtomNames[k].size()), kAtomNames[k].data());
        for (std::size_t k = 0; k < kAtomCount; ++k) {
            const Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(connection, cookies[k], nullptr));
            atoms[k] = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
        }
        askedOn = connection;
    }
    return atoms[name];
}

std::vector<uint32_t> Cardinals(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t property,
                                xcb_atom_t type) {
    const Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, window, property, type, 0, 1024), nullptr));
    // A property that is not set comes back with format 0 and no type, so it gives an empty list,
    // just like a failed request or an unexpected type.
    if (!reply || reply->format != 32 || reply->type != type) return {};
    const auto* data = static_cast<const uint32_t*>(xcb_get_property_value(reply.get()));
    // The length is in bytes: four frame extents arrive as 16 bytes, giving 4 values.
    return std::vector<uint32_t>(data, data + xcb_get_property_value_length(reply.get()) / 4);
}

xcb_window_t Root(xcb_connection_t* connection) {
    return xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
}

// Whether an EWMH window manager runs.
bool ManagerRuns(xcb_connection_t* connection, xcb_atom_t supportingCheck) {
    return !Cardinals(connection, Root(connection), supportingCheck, XCB_ATOM_WINDOW).empty();
}

// EWMH orders the values left, right, top, bottom, while QMargins takes left, top, right, bottom.
// So 1, 2, 30, 4 becomes QMargins(1, 30, 2, 4).
std::optional<QMargins> FrameExtents(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t extents) {
    const std::vector<uint32_t> lrtb = Cardinals(connection, window, extents, XCB_ATOM_CARDINAL);
    if (lrtb.size() != 4) return std::nullopt;
    return QMargins(static_cast<int>(lrtb[0]), static_cast<int>(lrtb[2]), static_cast<int>(lrtb[1]),
                    static_cast<int>(lrtb[3]));
}

}  // namespace

std::launch StartUpWorkLaunch() { return std::launch::async; }

QIcon ApplicationIcon() {
    QIcon icon;
    for (int side : {16, 24, 32, 48, 64}) {
        // Read as PNG outright: guessing the format would load every image-format plugin.
        QImageReader reader(u":/icon/natural-chains-"_s + QString::number(side) + u".png"_s, "png");
        reader.setAutoDetectImageFormat(false);
        icon.addPixmap(QPixmap::fromImage(reader.read()));
    }
    return icon;
}

// Call this before the window is shown: it replaces the whole state list, and once a window is
// mapped EWMH wants changes requested from the manager by message instead.
void SkipTaskbarAndPager(QWindow& window) {
    xcb_connection_t* connection = QtConnection();
    if (connection == nullptr) return;
    const auto id = static_cast<xcb_window_t>(window.winId());
    // A window not yet mapped has no state of Qt's yet: Qt writes its own when it maps the
    // window, adding them to what it finds here.
    const std::array<xcb_atom_t, 2> states = {Atom(connection, kWmStateSkipTaskbar), Atom(connection, kWmStateSkipPager)};
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, Atom(connection, kWmState), XCB_ATOM_ATOM, 32,
                        static_cast<uint32_t>(states.size()), states.data());
    xcb_flush(connection);
}

std::optional<QMargins> RequestFrameExtents(QWindow& window) {
    xcb_connection_t* connection = QtConnection();
    if (connection == nullptr) return std::nullopt;
    // KWin answers the request without listing it in _NET_SUPPORTED: ask any manager.
    if (!ManagerRuns(connection, Atom(connection, kSupportingWmCheck))) return std::nullopt;
    const auto id = static_cast<xcb_window_t>(window.winId());
    xcb_client_message_event_t request{};
    request.response_type = XCB_CLIENT_MESSAGE;
    request.format = 32;
    request.window = id;
    request.type = Atom(connection, kRequestFrameExtents);
    // The message goes to the root window with the masks a window manager listens on there; the
    // window it concerns is named inside the event.
    xcb_send_event(connection, 0, Root(connection),
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&request));
    xcb_flush(connection);
    // The manager answers within milliseconds; a busy one is not waited for long.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
    // Blocks the calling thread, reading the property every 2 ms until it appears or the deadline
    // passes. The test comes last, so the property is read at least once.
    do {
        if (auto frame = FrameExtents(connection, id, Atom(connection, kFrameExtents))) return frame;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    } while (std::chrono::steady_clock::now() < deadline);
    return std::nullopt;
}

std::optional<QMargins> CurrentFrameExtents(QWindow& window) {
    xcb_connection_t* connection = QtConnection();
    if (connection == nullptr) return std::nullopt;
    return FrameExtents(connection, static_cast<xcb_window_t>(window.winId()), Atom(connection, kFrameExtents));
}

// Translates the window's own corner (0, 0) to root coordinates, then to Qt's units: 300 device
// pixels at a ratio of 1.5 give 200.
std::optional<QPoint> ClientOrigin(QWindow& window) {
    xcb_connection_t* connection = QtConnection();
    if (connection == nullptr) return std::nullopt;
    const Reply<xcb_translate_coordinates_reply_t> reply(xcb_translate_coordinates_reply(
        connection,
        xcb_translate_coordinates(connection, static_cast<xcb_window_t>(window.winId()), Root(connection), 0, 0),
        nullptr));
    if (!reply) return std::nullopt;
    const qreal ratio = window.devicePixelRatio();
    return QPointF(reply->dst_x / ratio, reply->dst_y / ratio).toPoint();
}

void MoveClientTo(QWindow& window, QPoint topLeft) {
    xcb_connection_t* connection = QtConnection();
    if (connection == nullptr) return;
    const qreal ratio = window.devicePixelRatio();
    // The server takes the coordinates as 32-bit values and reads them as signed.
    const std::array<uint32_t, 2> xy = {static_cast<uint32_t>(qRound(topLeft.x() * ratio)),
                                        static_cast<uint32_t>(qRound(topLeft.y() * ratio))};
    // The values must follow the order of the mask bits, x before y. A negative position survives
    // the unsigned cast: -10 is sent as 4294967286 and read back as -10.
    xcb_configure_window(connection, static_cast<xcb_window_t>(window.winId()),
                         XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, xy.data());
    xcb_flush(connection);
}

WindowDestroyedWatch::WindowDestroyedWatch(QWindow& window, std::function<void()> destroyed)
    : window_(&window), destroyed_(std::move(destroyed)) {
    if (QtConnection() != nullptr) QCoreApplication::instance()->installNativeEventFilter(this);
}

// The application object may already be gone when the watch is destroyed. Removing a filter that
// was never installed does nothing.
WindowDestroyedWatch::~WindowDestroyedWatch() {
    if (QCoreApplication::instance() != nullptr) QCoreApplication::instance()->removeNativeEventFilter(this);
}

// Returns false in every case, so Qt still handles the event itself, even the one that triggers
// the callback.
bool WindowDestroyedWatch::nativeEventFilter(const QByteArray& eventType, void* message, NativeEventResult*) {
    if (eventType != "xcb_generic_event_t") return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    // winId() would make a native window that is not there yet.
    if ((event->response_type & 0x7f) != XCB_DESTROY_NOTIFY || window_ == nullptr || window_->handle() == nullptr)
        return false;
    const auto* destroy = reinterpret_cast<const xcb_destroy_notify_event_t*>(event);
    // Notices can arrive for other windows on this connection too, so the id decides. The callback
    // runs right here, inside Qt's event dispatch.
    if (destroy->window == static_cast<xcb_window_t>(window_->winId())) destroyed_();
    return false;
}
