// SPDX-License-Identifier: GPL-3.0-or-later
// Watches one X window from outside and prints what happens to it, a line an event, so that a
// test sees a window manager act rather than guessing from a state read later (the program
// undoes a minimise or a resize within a millisecond or two):
//
//   window_events WINDOW      (WINDOW in hex or decimal)
//
//   ready                        once the watch is in place
//   unmap | map                  the window was unmapped or mapped
//   configure W H real|synthetic a configure notification, from the server or a manager's own
//   wm_state Normal|Iconic|Withdrawn|none   WM_STATE changed (read at once)
//   net_wm_state ATOM...         _NET_WM_STATE changed (read at once)
//   gone                         the window was destroyed; the watcher ends
//
// It ends on SIGTERM, SIGINT, or when its X server goes away.
#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace {

struct Free {
    void operator()(void* p) const { std::free(p); }
};
template <typename T>
using Reply = std::unique_ptr<T, Free>;

xcb_atom_t Atom(xcb_connection_t* c, const char* name) {
    Reply<xcb_intern_atom_reply_t> reply(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr));
    return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

std::string AtomName(xcb_connection_t* c, xcb_atom_t atom) {
    Reply<xcb_get_atom_name_reply_t> reply(xcb_get_atom_name_reply(c, xcb_get_atom_name(c, atom), nullptr));
    if (!reply) return "?";
    return std::string(xcb_get_atom_name_name(reply.get()), static_cast<std::size_t>(xcb_get_atom_name_name_length(reply.get())));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: window_events WINDOW\n");
        return 2;
    }
    const auto window = static_cast<xcb_window_t>(std::strtoul(argv[1], nullptr, 0));
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c) != 0) {
        std::fprintf(stderr, "window_events: cannot connect to the X server\n");
        return 1;
    }
    const xcb_atom_t wmState = Atom(c, "WM_STATE");
    const xcb_atom_t netWmState = Atom(c, "_NET_WM_STATE");
    const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_generic_error_t* error = xcb_request_check(
        c, xcb_change_window_attributes_checked(c, window, XCB_CW_EVENT_MASK, &mask));
    if (error != nullptr) {
        std::fprintf(stderr, "window_events: no window %s\n", argv[1]);
        return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    while (xcb_generic_event_t* raw = xcb_wait_for_event(c)) {
        const Reply<xcb_generic_event_t> event(raw);
        const bool synthetic = (event->response_type & 0x80) != 0;
        switch (event->response_type & 0x7f) {
        case XCB_UNMAP_NOTIFY: std::printf("unmap\n"); break;
        case XCB_MAP_NOTIFY: std::printf("map\n"); break;
        case XCB_DESTROY_NOTIFY:
            std::printf("gone\n");
            return 0;
        case XCB_CONFIGURE_NOTIFY: {
            const auto* configure = reinterpret_cast<const xcb_configure_notify_event_t*>(event.get());
            std::printf("configure %u %u %s\n", configure->width, configure->height, synthetic ? "synthetic" : "real");
            break;
        }
        case XCB_PROPERTY_NOTIFY: {
            const auto* property = reinterpret_cast<const xcb_property_notify_event_t*>(event.get());
            if (property->atom != wmState && property->atom != netWmState) break;
            Reply<xcb_get_property_reply_t> value(xcb_get_property_reply(
                c, xcb_get_property(c, 0, window, property->atom, XCB_GET_PROPERTY_TYPE_ANY, 0, 64), nullptr));
            const int words = value && value->format == 32 ? xcb_get_property_value_length(value.get()) / 4 : 0;
            const auto* data = value ? static_cast<const uint32_t*>(xcb_get_property_value(value.get())) : nullptr;
            if (property->atom == wmState) {
                const char* names[] = {"Withdrawn", "Normal", "?", "Iconic"};
                std::printf("wm_state %s\n", words > 0 && data[0] < 4 ? names[data[0]] : "none");
            } else {
                std::printf("net_wm_state");
                for (int k = 0; k < words; ++k) std::printf(" %s", AtomName(c, data[k]).c_str());
                std::printf("\n");
            }
            break;
        }
        default: break;
        }
        std::fflush(stdout);
    }
    return 0;
}
