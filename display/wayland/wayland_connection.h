// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <wayland-client.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// A Wayland connection of the display switch's own to $WAYLAND_DISPLAY, with the globals the
// compositor announces. Opened for one step and closed after it.
class WaylandConnection {
public:
    WaylandConnection();
    // To the display of that name ("wayland-0", or a path); not connected for a null or empty one.
    explicit WaylandConnection(const char* name);
    ~WaylandConnection();
    WaylandConnection(const WaylandConnection&) = delete;
    WaylandConnection& operator=(const WaylandConnection&) = delete;

    // False, with `problem` set, when there is no compositor to talk to.
    bool Connected(std::string& problem) const;
    bool Announces(const char* interface) const;

    // The first global of the interface, bound at its version or `version`, whichever is lower;
    // null when none is announced.
    template <typename T>
    T* Bind(const wl_interface* interface, std::uint32_t version) {
        return static_cast<T*>(BindGlobal(interface, version, 0));
    }
    // Every global of the interface, bound.
    std::vector<void*> BindAll(const wl_interface* interface, std::uint32_t version);

    // Handles events until done() holds, for at most two seconds; false when it never did or
    // the connection broke.
    bool DispatchUntil(const std::function<bool()>& done);

    wl_display* display() const { return display_; }

private:
    struct Global {
        std::uint32_t name;
        std::string interface;
        std::uint32_t version;
    };
    void* BindGlobal(const wl_interface* interface, std::uint32_t version, std::size_t nth);

    wl_display* display_ = nullptr;
    wl_registry* registry_ = nullptr;
    std::vector<Global> globals_;
};
