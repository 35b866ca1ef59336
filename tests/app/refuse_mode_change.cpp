// SPDX-License-Identifier: GPL-3.0-or-later
// Preloaded into the program (LD_PRELOAD), makes RandR CRTC changes fail as a server that
// refuses a switch would answer them, so that a test can see the program run on unchanged.
// With REFUSE_MODE_CHANGE_CALL=N only the N-th change fails and the others go through: with 2,
// the CRTC goes dark for the switch, then lighting it in the new mode is refused.
//
// A refused change is never sent: a question about the CRTC goes in its place, and its reply
// is answered as the server answers a change it refuses.
#include <xcb/randr.h>

#include <dlfcn.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <set>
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
    const char* only = std::getenv("REFUSE_MODE_CHANGE_CALL");
    if (only == nullptr || std::atoi(only) == call) {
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
