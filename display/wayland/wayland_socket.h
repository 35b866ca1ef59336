// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

// Where a Wayland client finds its compositor, as libwayland does: WAYLAND_DISPLAY, an absolute
// path or a name in $XDG_RUNTIME_DIR ("wayland-0" when it is unset or empty). Empty when the
// socket was handed over (WAYLAND_SOCKET) or a relative name has no XDG_RUNTIME_DIR to lie in.
// Part of the display core: the program's start-up check and the Wayland module both ask.
std::string WaylandSocketPath();

// The compositor behind that socket, as a part of a file name: "-<device>-<inode>" of the socket
// (hexadecimal), which no other compositor shares, not one whose socket has the same name in
// another runtime folder, nor one started after it. Empty where there is no socket file to look
// at.
std::string CompositorKey();
