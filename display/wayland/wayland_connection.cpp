// SPDX-License-Identifier: GPL-3.0-or-later
#include "wayland_connection.h"

#include "wayland_backends.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

// Opens a connection to a Wayland display, lists the globals its compositor announces, and binds
// them on request. The constructor fills the list through the registry listener within one
// roundtrip; Announces and BindGlobal then work from that list. Without a connection the list is
// empty, so nothing is announced or bound and DispatchUntil fails at once. DispatchUntil runs the
// listeners that callers put on their bound objects, until the caller's condition holds or time
// runs out.
WaylandConnection::WaylandConnection() : WaylandConnection(std::getenv("WAYLAND_DISPLAY")) {}

WaylandConnection::WaylandConnection(const char* name) {
    if (name == nullptr || name[0] == '\0') return;
    display_ = wl_display_connect(name);
    if (display_ == nullptr) return;
    registry_ = wl_display_get_registry(display_);
    static const wl_registry_listener listener = {
        [](void* data, wl_registry*, uint32_t name, const char* interface, uint32_t version) {
            static_cast<std::vector<Global>*>(data)->push_back({name, interface, version});
        },
        [](void*, wl_registry*, uint32_t) {},
    };
    wl_registry_add_listener(registry_, &listener, &globals_);
    // The compositor answers the registry request before the roundtrip's own, so the list is
    // filled on return. After a failure a partial list is dropped.
    if (wl_display_roundtrip(display_) < 0) globals_.clear();
}

WaylandConnection::~WaylandConnection() {
    if (display_ == nullptr) return;
    if (registry_ != nullptr) wl_registry_destroy(registry_);
    // Sends requests still queued, such as the destruction of bound objects, which disconnecting
    // alone would not.
    wl_display_flush(display_);
    wl_display_disconnect(display_);
}

bool WaylandConnection::Connected(std::string& problem) const {
    if (display_ != nullptr) return true;
    const char* name = std::getenv("WAYLAND_DISPLAY");
    problem = name == nullptr || name[0] == '\0' ? "no Wayland display (WAYLAND_DISPLAY is not set)"
                                                 : std::string("cannot connect to the Wayland display \"") + name + "\"";
    return false;
}

bool WaylandConnection::Announces(const char* interface) const {
    return std::any_of(globals_.begin(), globals_.end(), [&](const Global& g) { return g.interface == interface; });
}

void* WaylandConnection::BindGlobal(const wl_interface* interface, std::uint32_t version, std::size_t nth) {
    std::size_t seen = 0;
    for (const Global& g : globals_) {
        // `seen` counts only matches, as the name is compared first. For nth 1 among output, seat,
        // output: the first output raises it to 1, the seat leaves it, and the second output is
        // bound.
        if (g.interface != interface->name || seen++ != nth) continue;
        // Binding above the announced version is a protocol error: asked for 4 where 3 is
        // announced, it binds 3.
        return wl_registry_bind(registry_, g.name, interface, std::min(version, g.version));
    }
    return nullptr;
}

std::vector<void*> WaylandConnection::BindAll(const wl_interface* interface, std::uint32_t version) {
    std::vector<void*> all;
    for (std::size_t nth = 0;; ++nth) {
        void* bound = BindGlobal(interface, version, nth);
        if (bound == nullptr) return all;
        all.push_back(bound);
    }
}

bool WaylandConnection::DispatchUntil(const std::function<bool()>& done) {
    if (display_ == nullptr) return false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (!done()) {
        if (wl_display_dispatch_pending(display_) < 0) return false;
        // Asked again before sleeping, as the events just handled may have been the last ones
        // needed.
        if (done()) return true;
        // Reading can be prepared only while no event is queued, so the queue is emptied first.
        // From here each way out must read or cancel.
        while (wl_display_prepare_read(display_) != 0)
            if (wl_display_dispatch_pending(display_) < 0) return false;
        // The requests must leave before the wait, or the compositor has nothing to answer. EAGAIN
        // only means that the socket is full for now.
        if (wl_display_flush(display_) < 0 && errno != EAGAIN) {
            wl_display_cancel_read(display_);
            return false;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            wl_display_cancel_read(display_);
            return false;
        }
        pollfd fd{wl_display_get_fd(display_), POLLIN, 0};
        // A timeout or an interrupted wait goes back to the loop, where the one deadline decides.
        if (poll(&fd, 1, static_cast<int>(left.count())) <= 0) {
            wl_display_cancel_read(display_);
            continue;
        }
        // This only queues the events; their listeners run at the next turn's dispatch.
        if (wl_display_read_events(display_) < 0) return false;
    }
    return true;
}

DisplayBackend WaylandGlobalOffered(const char* waylandDisplay) {
    WaylandConnection wayland(waylandDisplay);
    std::string problem;
    if (!wayland.Connected(problem)) return DisplayBackend::None;
    if (wayland.Announces("kde_output_management_v2") && wayland.Announces("kde_output_device_v2"))
        return DisplayBackend::Kde;
    if (wayland.Announces("zwlr_output_manager_v1")) return DisplayBackend::Wlroots;
    return DisplayBackend::None;
}
