// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <memory>
#include <string>

#include "display_mode.h"

// The session the window runs in, as plain values: the window toolkit's name for its platform
// and what the environment says of the desktop.
struct DisplaySession {
    std::string platform;        // Qt's platform name: "xcb", "wayland", "windows", "offscreen" ...
    std::string waylandDisplay;  // WAYLAND_DISPLAY, empty when unset
    std::string xDisplay;        // the X display the window is on, as the toolkit chose it
};

// The backend that switches this session's display: RandR on X11 (XWayland's modes being
// make-believe, in a Wayland session the compositor's own interface, whichever it offers),
// ChangeDisplaySettingsA on Windows, none on other platforms. Diagnostics hears why, when the
// session offers no way to switch.
DisplayBackend BackendOfSession(const DisplaySession& session, const DisplayModeDiagnostics& diagnostics);

// The switch of this session, never null, for the window to be given: the backend above,
// guarded where a process of the program's own can put the display back after a crash
// (display_guard.h).
std::unique_ptr<DisplayModeSwitch> MakeSessionSwitch(const DisplaySession& session, DisplayModeDiagnostics diagnostics);

// The switch through one backend, unguarded (for the guard itself, and the tests). Never null:
// a backend that cannot work here gives one that changes nothing. `xDisplay` names the X display
// the X11 backend switches: the one the window is on.
std::unique_ptr<DisplayModeSwitch> MakeBackendSwitch(DisplayBackend backend, const std::string& xDisplay,
                                                     DisplayModeDiagnostics diagnostics = {});

// The backend the Wayland session on `waylandDisplay` offers, by what it offers: Mutter's bus
// name has an owner, or the compositor announces KDE's or wlroots' output management; None
// otherwise (Weston, or no Wayland session at all: an empty name). POSIX. The Wayland backends
// are a module of the program's own (program_module.h): diagnostics hears why, should it be
// missing.
DisplayBackend WaylandBackendOffered(const std::string& waylandDisplay, const DisplayModeDiagnostics& diagnostics = {});
