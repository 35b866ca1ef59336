// SPDX-License-Identifier: GPL-3.0-or-later
#include "display_mode.h"

#include <cstdlib>
#include <utility>

namespace {

// Offscreen, Wayland, or a backend that is not built here: the program runs at the mode in force.
class FixedDisplayMode final : public DisplayModeSwitch {
public:
    // False tells the caller that no mode was changed, which leaves Restore nothing to undo.
    bool SetDisplayMode(std::uint16_t, std::uint16_t) override { return false; }
    void Restore() override {}
};

}  // namespace

// A backend with no case in this build, such as Win32 outside Windows, takes the default and gets
// the fixed switch, so the caller still has an object to call.
std::unique_ptr<DisplayModeSwitch> MakeDisplayModeSwitch(DisplayBackend backend,
                                                         DisplayModeDiagnostics diagnostics) {
    switch (backend) {
#if defined(_WIN32)
    case DisplayBackend::Win32: return MakeWin32DisplayModeSwitch(std::move(diagnostics));
#else
    case DisplayBackend::X11: return MakeX11DisplayModeSwitch(std::move(diagnostics));
    case DisplayBackend::Gnome: return MakeGnomeDisplayModeSwitch(std::move(diagnostics));
    case DisplayBackend::Kde: return MakeKdeDisplayModeSwitch(std::move(diagnostics));
    case DisplayBackend::Wlroots: return MakeWlrootsDisplayModeSwitch(std::move(diagnostics));
#endif
    default: break;
    }
    return std::make_unique<FixedDisplayMode>();
}

#if !defined(_WIN32)
DisplayBackend WaylandBackendOffered() {
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    // An empty WAYLAND_DISPLAY counts as unset, and None is returned before either probe runs.
    if (wayland == nullptr || wayland[0] == '\0') return DisplayBackend::None;
    // GNOME is asked first; the Wayland globals decide only when its display configuration is not
    // offered.
    if (GnomeDisplayConfigOffered()) return DisplayBackend::Gnome;
    return WaylandGlobalOffered();
}
#endif
