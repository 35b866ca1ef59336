// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform_switch.h"

#include <utility>

#if !defined(_WIN32)
#include "display_guard.h"
#endif

// Maps a session to the backend that can switch its display; SessionDisplayModeSwitch then builds
// that backend. Outside Windows a named Wayland display outranks the window platform: xcb with
// waylandDisplay "wayland-0" asks the compositor, while xcb with an empty name gives X11.
DisplayBackend BackendOfSession(const DisplaySession& session, const DisplayModeDiagnostics& diagnostics) {
#if defined(_WIN32)
    static_cast<void>(diagnostics);
    return session.platform == "windows" ? DisplayBackend::Win32 : DisplayBackend::None;
#else
    const bool xcb = session.platform == "xcb";
    if (!xcb && !session.platform.starts_with("wayland")) return DisplayBackend::None;
    // In a Wayland session the compositor's own interface switches (XWayland's modes are
    // make-believe); what the session offers decides which.
    if (!session.waylandDisplay.empty()) {
        // Records that the lookup already gave a reason, even when diagnostics is empty, so that
        // None is not explained a second time with the wrong cause.
        bool told = false;
        const DisplayBackend offered = WaylandBackendOffered(session.waylandDisplay, [&](std::string_view line) {
            told = true;
            if (diagnostics) diagnostics(line);
        });
        if (offered != DisplayBackend::None || told) return offered;
        if (diagnostics)
            diagnostics("display mode: this Wayland compositor offers none of the ways this program switches modes "
                        "(GNOME's DisplayConfig, KDE's or wlroots' output management); mode left as it is");
        return DisplayBackend::None;
    }
    // A wayland platform without a display name ends as None.
    return xcb ? DisplayBackend::X11 : DisplayBackend::None;
#endif
}

std::unique_ptr<DisplayModeSwitch> SessionDisplayModeSwitch(const DisplaySession& session,
                                                            DisplayModeDiagnostics diagnostics) {
    // Must run before the move below, since the choice itself may report through diagnostics.
    const DisplayBackend backend = BackendOfSession(session, diagnostics);
#if defined(_WIN32)
    return MakeDisplayModeSwitch(backend, session.xDisplay, std::move(diagnostics));
#else
    return Guarded(MakeDisplayModeSwitch(backend, session.xDisplay, std::move(diagnostics)), backend, session.xDisplay);
#endif
}
