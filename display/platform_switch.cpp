// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform_switch.h"

#include <utility>

#if defined(_WIN32)
#include "win32_outputs.h"
#else
#include "display_guard.h"
#include "program_module.h"
#include "wayland_backends.h"
#include "x11_outputs.h"
#endif

namespace {

#if !defined(_WIN32)
// Looks up one function of the Wayland module by name and gives it back as a pointer to Entry.
// Null means it was not found, which has then been said, so callers test the pointer and say
// nothing more. The cast checks nothing: Entry has to match the signature the module gives that
// symbol.
template <typename Entry>
Entry* WaylandEntry(const char* symbol, const DisplayModeDiagnostics& diagnostics) {
    std::string problem;
    void* address = ProgramModuleSymbol(kWaylandModule, symbol, problem);
    if (address == nullptr && diagnostics)
        diagnostics("display mode: the Wayland backends are missing (" + problem + "); mode left as it is");
    return reinterpret_cast<Entry*>(address);
}
#endif

}  // namespace

DisplayBackend BackendOfSession(const DisplaySession& session, const DisplayModeDiagnostics& diagnostics) {
#if defined(_WIN32)
    static_cast<void>(diagnostics);
    return session.platform == "windows" ? DisplayBackend::Win32 : DisplayBackend::None;
#else
    const bool xcb = session.platform == "xcb";
    // Tested before the environment: "offscreen" gives None even where waylandDisplay is set. The
    // prefix also takes in names such as "wayland-egl".
    if (!xcb && !session.platform.starts_with("wayland")) return DisplayBackend::None;
    // In a Wayland session the compositor's own interface switches (XWayland's modes are
    // make-believe); what the session offers decides which.
    if (!session.waylandDisplay.empty()) {
        // Set when the lookup has already reported a missing module. Without it, the message below
        // would also blame the compositor, which was never asked.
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
    // Reached only with an empty waylandDisplay: "xcb" gives X11, while a "wayland" platform gives
    // None without a message.
    return xcb ? DisplayBackend::X11 : DisplayBackend::None;
#endif
}

std::unique_ptr<DisplayModeSwitch> MakeSessionSwitch(const DisplaySession& session, DisplayModeDiagnostics diagnostics) {
    // Comes first because it only borrows diagnostics, which the next call moves away.
    const DisplayBackend backend = BackendOfSession(session, diagnostics);
#if defined(_WIN32)
    return MakeBackendSwitch(backend, session.xDisplay, std::move(diagnostics));
#else
    return Guarded(MakeBackendSwitch(backend, session.xDisplay, std::move(diagnostics)), backend, session.xDisplay);
#endif
}

std::unique_ptr<DisplayModeSwitch> MakeBackendSwitch(DisplayBackend backend, const std::string& xDisplay,
                                                     DisplayModeDiagnostics diagnostics) {
    switch (backend) {
#if defined(_WIN32)
    case DisplayBackend::Win32:
        static_cast<void>(xDisplay);
        return MakeWin32Switch(std::move(diagnostics));
#else
    case DisplayBackend::X11: return MakeX11Switch(xDisplay, std::move(diagnostics));
    case DisplayBackend::Gnome:
    case DisplayBackend::Kde:
    case DisplayBackend::Wlroots:
        // The lookup borrows diagnostics and the call after it moves them. A null from either one
        // leads to the switch that changes nothing; otherwise the unique_ptr takes over the raw
        // pointer.
        if (auto* make = WaylandEntry<WaylandMakeEntry>(kWaylandMakeSymbol, diagnostics))
            if (auto* made = make(static_cast<int>(backend), std::move(diagnostics)))
                return std::unique_ptr<DisplayModeSwitch>(made);
        break;
#endif
    default: break;
    }
    return MakeUnswitchedDisplay();
}

#if !defined(_WIN32)
DisplayBackend WaylandBackendOffered(const std::string& waylandDisplay, const DisplayModeDiagnostics& diagnostics) {
    if (waylandDisplay.empty()) return DisplayBackend::None;
    auto* offered = WaylandEntry<WaylandOfferedEntry>(kWaylandOfferedSymbol, diagnostics);
    // The backend crosses the module's boundary as a plain int, here and in MakeBackendSwitch, so
    // both sides must number DisplayBackend alike.
    return offered != nullptr ? static_cast<DisplayBackend>(offered(waylandDisplay.c_str())) : DisplayBackend::None;
}
#endif
