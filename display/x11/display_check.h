// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <string>

// Qt's xcb platform aborts the whole process, core dump and all, when it cannot connect to
// its X server. The program asks first, before Qt starts, and ends with a sentence instead.

// The X display that Qt is going to connect to: the value of "-display" on the command line,
// or of DISPLAY ("" when unset). Nothing when Qt is going to use another platform: one named
// by "-platform" or QT_QPA_PLATFORM, a list of platforms to fall back along, or Wayland,
// which Qt may prefer when WAYLAND_DISPLAY is set and no platform is named.
std::optional<std::string> XDisplayForQt(int argc, const char* const* argv);

// In a Wayland session that also offers XWayland (WAYLAND_DISPLAY and DISPLAY both set) where
// nobody has chosen a platform (no "-platform", no QT_QPA_PLATFORM), the window is to run on
// XWayland: only there do Mutter and KWin keep a window on top and honour its position. Sets
// QT_QPA_PLATFORM to xcb then, before Qt starts; returns whether it did.
bool PreferXWayland(int argc, const char* const* argv);

// Connects to the X display. Empty when that worked; otherwise one line for stderr, in Russian
// and then English, saying which display and why, with the reason the server gave when it
// refused.
std::string XDisplayUnreachable(const std::string& display);

// The connection that XDisplayUnreachable opened, for the display switch, which would
// otherwise connect to the same server again a few milliseconds later; the caller owns it
// then. Null when the check connected to another display or did not connect, or the
// connection was taken or let go already.
struct xcb_connection_t;
xcb_connection_t* TakeCheckedConnection(const std::string& display, int& screen);
// Hangs up the checked connection should nothing have taken it.
void LetGoCheckedConnection();
