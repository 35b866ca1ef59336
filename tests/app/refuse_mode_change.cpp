// SPDX-License-Identifier: GPL-3.0-or-later
// Preloaded into the program (LD_PRELOAD), makes RandR changes fail as a server that refuses a
// switch would answer them, so that a test can see the program run on unchanged. By default
// every CRTC change fails; with REFUSE_MODE_CHANGE_CALL=N only the N-th. With
// REFUSE_SCREEN_SIZE_CALL=N instead, the CRTC changes go through and the N-th change of the
// screen's size fails: with 1, the switch is refused part-way, once the CRTC has taken the new
// mode and before the screen shrinks around it. In the program's display guard (a process of
// its own, which inherits the preload) REFUSE_MODE_CHANGE_GUARD_CALL=N takes the place of
// REFUSE_MODE_CHANGE_CALL, and without it the guard's changes go through.
//
// A refused change is never sent: a question about the CRTC goes in its place, and its reply
// is answered as the server answers a change it refuses.
#include <xcb/randr.h>

#include <dlfcn.h>
#include <errno.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <set>
#include <string_view>
#include <utility>

namespace {

std::mutex refusedLock;
std::set<std::pair<xcb_connection_t*, unsigned>> refused;

template <typename Function>
Function* Real(const char* name) {
    return reinterpret_cast<Function*>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" xcb_randr_set_crtc_config_cookie_t xcb_randr_set_crtc_config(
    xcb_connection_t* connection, xcb_randr_crtc_t crtc, xcb_timestamp_t timestamp, xcb_timestamp_t configTimestamp,
    int16_t x, int16_t y, xcb_randr_mode_t mode, uint16_t rotation, uint32_t outputCount,
    const xcb_randr_output_t* outputs) {
    static std::atomic<int> calls{0};
    const int call = ++calls;
    static const bool inGuard = std::string_view(program_invocation_short_name) == "natural-chains-display-guard";
    const char* only = std::getenv(inGuard ? "REFUSE_MODE_CHANGE_GUARD_CALL" : "REFUSE_MODE_CHANGE_CALL");
    if (inGuard && only == nullptr) only = "0";
    if (std::getenv("REFUSE_SCREEN_SIZE_CALL") == nullptr && (only == nullptr || std::atoi(only) == call)) {
        const xcb_randr_get_crtc_info_cookie_t standIn = xcb_randr_get_crtc_info(connection, crtc, configTimestamp);
        const std::lock_guard lock(refusedLock);
        refused.emplace(connection, standIn.sequence);
        return {standIn.sequence};
    }
    static const auto real = Real<decltype(xcb_randr_set_crtc_config)>("xcb_randr_set_crtc_config");
    return real(connection, crtc, timestamp, configTimestamp, x, y, mode, rotation, outputCount, outputs);
}

extern "C" xcb_randr_set_crtc_config_reply_t* xcb_randr_set_crtc_config_reply(
    xcb_connection_t* connection, xcb_randr_set_crtc_config_cookie_t cookie, xcb_generic_error_t** error) {
    bool wasRefused = false;
    {
        const std::lock_guard lock(refusedLock);
        wasRefused = refused.erase({connection, cookie.sequence}) != 0;
    }
    if (!wasRefused) {
        static const auto real = Real<decltype(xcb_randr_set_crtc_config_reply)>("xcb_randr_set_crtc_config_reply");
        return real(connection, cookie, error);
    }
    xcb_generic_error_t* standInError = nullptr;
    std::free(xcb_randr_get_crtc_info_reply(connection, {cookie.sequence}, &standInError));
    std::free(standInError);
    if (error != nullptr) *error = nullptr;
    auto* reply = static_cast<xcb_randr_set_crtc_config_reply_t*>(std::calloc(1, sizeof(xcb_randr_set_crtc_config_reply_t)));
    reply->response_type = 1;
    reply->status = XCB_RANDR_SET_CONFIG_FAILED;
    reply->sequence = static_cast<uint16_t>(cookie.sequence);
    return reply;
}

// A refused size goes to the server as a size of 0, which it answers with an error, as it
// answers a size it cannot take.
extern "C" xcb_void_cookie_t xcb_randr_set_screen_size_checked(xcb_connection_t* connection, xcb_window_t window,
                                                               uint16_t width, uint16_t height, uint32_t mmWidth,
                                                               uint32_t mmHeight) {
    static std::atomic<int> calls{0};
    const int call = ++calls;
    const char* refused = std::getenv("REFUSE_SCREEN_SIZE_CALL");
    static const auto real = Real<decltype(xcb_randr_set_screen_size_checked)>("xcb_randr_set_screen_size_checked");
    if (refused != nullptr && std::atoi(refused) == call) return real(connection, window, 0, 0, mmWidth, mmHeight);
    return real(connection, window, width, height, mmWidth, mmHeight);
}
