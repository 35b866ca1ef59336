// SPDX-License-Identifier: GPL-3.0-or-later
// Watches the CRTCs of the X display from outside, as RandR tells of every change to them, so
// that a test sees each step of a switch rather than only where it ended:
//
//   crtc_watch
//
//   crtc ID mode MODE at X,Y WxH rotation R     each CRTC as it is when the watch begins, then
//   ready                                       once the watch is in place, and after that
//   crtc ID mode MODE at X,Y WxH rotation R     a CRTC changed (MODE 0: it went dark)
//   screen WxH                                  the screen changed size
//
// Each line is flushed at once. It ends on SIGTERM, SIGINT, or when its X server goes away.
#include <xcb/randr.h>
#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

int main() {
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c) != 0) {
        std::fprintf(stderr, "crtc_watch: cannot connect to the X server\n");
        return 1;
    }
    const xcb_query_extension_reply_t* randr = xcb_get_extension_data(c, &xcb_randr_id);
    if (randr == nullptr || randr->present == 0) {
        std::fprintf(stderr, "crtc_watch: the X server has no RandR\n");
        return 1;
    }
    std::free(xcb_randr_query_version_reply(c, xcb_randr_query_version(c, 1, 3), nullptr));
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    xcb_generic_error_t* error = xcb_request_check(
        c, xcb_randr_select_input_checked(c, root, XCB_RANDR_NOTIFY_MASK_CRTC_CHANGE | XCB_RANDR_NOTIFY_MASK_SCREEN_CHANGE));
    if (error != nullptr) {
        std::fprintf(stderr, "crtc_watch: cannot watch the CRTCs\n");
        return 1;
    }
    // Where every CRTC stands now, read after the watch is in place: no change falls between.
    if (auto* resources = xcb_randr_get_screen_resources_current_reply(c, xcb_randr_get_screen_resources_current(c, root),
                                                                       nullptr)) {
        const xcb_randr_crtc_t* crtcs = xcb_randr_get_screen_resources_current_crtcs(resources);
        for (int k = 0; k < xcb_randr_get_screen_resources_current_crtcs_length(resources); ++k) {
            auto* info = xcb_randr_get_crtc_info_reply(c, xcb_randr_get_crtc_info(c, crtcs[k], resources->config_timestamp),
                                                       nullptr);
            if (info == nullptr) continue;
            std::printf("crtc %u mode %u at %d,%d %ux%u rotation %u\n", crtcs[k], info->mode, info->x, info->y,
                        info->width, info->height, info->rotation);
            std::free(info);
        }
        std::free(resources);
    }
    std::printf("ready\n");
    std::fflush(stdout);
    while (xcb_generic_event_t* event = xcb_wait_for_event(c)) {
        const int type = event->response_type & 0x7f;
        if (type == randr->first_event + XCB_RANDR_NOTIFY) {
            const auto* notify = reinterpret_cast<const xcb_randr_notify_event_t*>(event);
            if (notify->subCode == XCB_RANDR_NOTIFY_CRTC_CHANGE) {
                const xcb_randr_crtc_change_t& cc = notify->u.cc;
                std::printf("crtc %u mode %u at %d,%d %ux%u rotation %u\n", cc.crtc, cc.mode, cc.x, cc.y, cc.width,
                            cc.height, cc.rotation);
            }
        } else if (type == randr->first_event + XCB_RANDR_SCREEN_CHANGE_NOTIFY) {
            const auto* screen = reinterpret_cast<const xcb_randr_screen_change_notify_event_t*>(event);
            std::printf("screen %ux%u\n", screen->width, screen->height);
        }
        std::fflush(stdout);
        std::free(event);
    }
    return 0;
}
