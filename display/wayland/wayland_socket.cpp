// SPDX-License-Identifier: GPL-3.0-or-later
#include "wayland_socket.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>

// Turns the Wayland environment into a socket path, and that socket file's device and inode into a
// key, so the key follows the file itself and not its name; an empty path gives an empty key.
std::string WaylandSocketPath() {
    if (std::getenv("WAYLAND_SOCKET") != nullptr) return {};
    const char* name = std::getenv("WAYLAND_DISPLAY");
    const std::string display = name != nullptr && *name != '\0' ? name : "wayland-0";
    if (display.front() == '/') return display;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime == nullptr || *runtime == '\0') return {};
    return std::string(runtime) + "/" + display;
}

std::string CompositorKey() {
    const std::string path = WaylandSocketPath();
    struct stat socket {};
    if (path.empty() || stat(path.c_str(), &socket) != 0 || !S_ISSOCK(socket.st_mode)) return {};
    char key[64];
    // Device 0x1a with inode 5678 gives "-1a-162e".
    std::snprintf(key, sizeof key, "-%llx-%llx", static_cast<unsigned long long>(socket.st_dev),
                  static_cast<unsigned long long>(socket.st_ino));
    return key;
}
