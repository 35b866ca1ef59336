// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <xcb/randr.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "display_check.h"

// The X11 backend's connections: never the toolkit's. A copy that holds a switch keeps one open
// for as long as it holds it (the one the program's start-up check opened, display_check.h), its
// steps run over that; a step of a copy that holds nothing (the guard) connects for itself.

struct FreeReply {
    void operator()(void* reply) const { std::free(reply); }
};
template <typename Reply>
using ReplyPtr = std::unique_ptr<Reply, FreeReply>;

// An error of any request, or a connection the server closed, makes every later check fail:
// a step that went wrong halfway is never taken for one that went through.
class Connection {
public:
    // A connection of its own to the display of that name.
    explicit Connection(const std::string& name) : connection_(xcb_connect(name.c_str(), &screenNumber_)) { FindScreen(); }
    // One that another owns and keeps open; its screen `screen`.
    Connection(xcb_connection_t* borrowed, int screen) : screenNumber_(screen), connection_(borrowed), owned_(false) {
        FindScreen();
    }
    ~Connection() {
        if (owned_) xcb_disconnect(connection_);
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    bool open() const { return screen_ != nullptr; }
    xcb_connection_t* get() const { return connection_; }
    xcb_window_t root() const { return screen_->root; }
    // The screen as the server described it when the connection was made.
    const xcb_screen_t& screen() const { return *screen_; }

    // The reply to a request, or nothing when it failed (which is then noted).
    template <typename Reply, typename Cookie>
    ReplyPtr<Reply> Answer(Reply* (*reply)(xcb_connection_t*, Cookie, xcb_generic_error_t**), Cookie cookie) {
        xcb_generic_error_t* error = nullptr;
        ReplyPtr<Reply> answer(reply(connection_, cookie, &error));
        if (error != nullptr) failed_ = true;
        std::free(error);
        return answer;
    }

    // Whether a request without a reply went through.
    bool Check(xcb_void_cookie_t cookie) {
        if (xcb_generic_error_t* error = xcb_request_check(connection_, cookie)) {
            failed_ = true;
            std::free(error);
            return false;
        }
        return xcb_connection_has_error(connection_) == 0;
    }

    // Whether any request answered so far failed. Errors of requests without a reply arrive
    // in order among the replies, so everything sent before the last reply is covered.
    bool Failed() {
        while (xcb_generic_event_t* event = xcb_poll_for_queued_event(connection_)) {
            if (event->response_type == 0) failed_ = true;
            std::free(event);
        }
        return failed_ || xcb_connection_has_error(connection_) != 0;
    }
    // Forgets earlier failures, for a step that goes on after one (putting back what was).
    void ClearFailures() {
        Failed();
        failed_ = false;
    }

    // Waits for every request sent so far to be answered, and tells whether any failed.
    bool Synced() {
        std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
        return !Failed();
    }

private:
    void FindScreen() {
        if (xcb_connection_has_error(connection_) != 0) return;
        xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection_));
        for (int k = 0; k < screenNumber_ && screens.rem > 0; ++k) xcb_screen_next(&screens);
        if (screens.rem > 0) screen_ = screens.data;
    }

    int screenNumber_ = 0;
    xcb_connection_t* connection_;
    bool owned_ = true;
    xcb_screen_t* screen_ = nullptr;
    bool failed_ = false;
};

// Nobody else (another copy, a settings panel) sees the display between our reading it and
// our change.
class ServerGrab {
public:
    explicit ServerGrab(Connection& connection) : connection_(connection) { xcb_grab_server(connection_.get()); }
    ~ServerGrab() {
        xcb_ungrab_server(connection_.get());
        connection_.Synced();
    }
    ServerGrab(const ServerGrab&) = delete;
    ServerGrab& operator=(const ServerGrab&) = delete;

private:
    Connection& connection_;
};
