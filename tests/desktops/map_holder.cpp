// SPDX-License-Identifier: GPL-3.0-or-later
// Stands in for a window manager that is slow to map a window, so that a test can change the
// screen between a program's start and its window's first showing:
//
//   map_holder      (its X server from $DISPLAY)
//
//   ready                  once it redirects the root window's children
//   map-request WINDOW     a window asks to be mapped (WINDOW in hex); it stays unmapped
//
// A line on standard input maps every window held so far; from then on each is mapped as it
// asks. Configure requests are granted as asked throughout. It frames nothing and sets no EWMH
// property. It ends on SIGTERM, SIGINT, or when its X server goes away.
#include <xcb/xcb.h>

#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

struct Free {
    void operator()(void* p) const { std::free(p); }
};

// Passes a configure request on as the client asked it.
void Grant(xcb_connection_t* c, const xcb_configure_request_event_t& request) {
    std::vector<uint32_t> values;
    const uint16_t mask = request.value_mask;
    if ((mask & XCB_CONFIG_WINDOW_X) != 0) values.push_back(static_cast<uint32_t>(request.x));
    if ((mask & XCB_CONFIG_WINDOW_Y) != 0) values.push_back(static_cast<uint32_t>(request.y));
    if ((mask & XCB_CONFIG_WINDOW_WIDTH) != 0) values.push_back(request.width);
    if ((mask & XCB_CONFIG_WINDOW_HEIGHT) != 0) values.push_back(request.height);
    if ((mask & XCB_CONFIG_WINDOW_BORDER_WIDTH) != 0) values.push_back(request.border_width);
    if ((mask & XCB_CONFIG_WINDOW_SIBLING) != 0) values.push_back(request.sibling);
    if ((mask & XCB_CONFIG_WINDOW_STACK_MODE) != 0) values.push_back(request.stack_mode);
    xcb_configure_window(c, request.window, mask, values.data());
}

}  // namespace

int main() {
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c) != 0) {
        std::fprintf(stderr, "map_holder: cannot connect to the X server\n");
        return 1;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT;
    if (std::unique_ptr<xcb_generic_error_t, Free> error(
            xcb_request_check(c, xcb_change_window_attributes_checked(c, root, XCB_CW_EVENT_MASK, &mask)));
        error) {
        std::fprintf(stderr, "map_holder: another window manager runs\n");
        return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);

    std::vector<xcb_window_t> held;
    bool holding = true;
    std::vector<pollfd> watched = {{xcb_get_file_descriptor(c), POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
    for (;;) {
        while (std::unique_ptr<xcb_generic_event_t, Free> event{xcb_poll_for_event(c)}) {
            switch (event->response_type & 0x7f) {
            case XCB_MAP_REQUEST: {
                const auto* request = reinterpret_cast<const xcb_map_request_event_t*>(event.get());
                if (holding) {
                    held.push_back(request->window);
                    std::printf("map-request 0x%x\n", request->window);
                    std::fflush(stdout);
                } else {
                    xcb_map_window(c, request->window);
                }
                break;
            }
            case XCB_CONFIGURE_REQUEST:
                Grant(c, *reinterpret_cast<const xcb_configure_request_event_t*>(event.get()));
                break;
            default: break;
            }
        }
        xcb_flush(c);
        if (xcb_connection_has_error(c) != 0) return 0;
        // Standard input is watched only until the release: after it, or at its end, no more.
        if (poll(watched.data(), holding ? 2 : 1, -1) < 0) return 1;
        if (holding && (watched[1].revents & (POLLIN | POLLHUP)) != 0) {
            char line[64];
            [[maybe_unused]] const ssize_t got = read(STDIN_FILENO, line, sizeof line);
            holding = false;
            for (xcb_window_t window : held) xcb_map_window(c, window);
            held.clear();
            xcb_flush(c);
        }
    }
}
