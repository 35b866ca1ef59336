// SPDX-License-Identifier: GPL-3.0-or-later
#include "display_mode.h"

#include <cstdlib>
#include <string>
#include <utility>

#if !defined(_WIN32)
#include "program_module.h"
#include "wayland_backends.h"
#endif

namespace {

// Offscreen, Wayland, or a backend that is not built here: the program runs at the mode in force.
class FixedDisplayMode final : public DisplayModeSwitch {
public:
    bool SetDisplayMode(std::uint16_t, std::uint16_t) override { return false; }
    RestoreResult Restore() override { return RestoreResult::NothingHeld; }
};

#if !defined(_WIN32)
// Looks the symbol up in the Wayland module at run time. The cast is unchecked, so Entry must
// match the signature the module gives that symbol. A missing symbol yields null, which both
// callers test for.
template <typename Entry>
Entry* WaylandEntry(const char* symbol, const DisplayModeDiagnostics& diagnostics) {
    std::string problem;
    void* address = ProgramModuleSymbol(kWaylandModule, symbol, problem);
    // An empty std::function throws when called, hence the test.
    if (address == nullptr && diagnostics)
        diagnostics("display mode: the Wayland backends are missing (" + problem + "); mode left as it is");
    return reinterpret_cast<Entry*>(address);
}

std::unique_ptr<DisplayModeSwitch> MakeWaylandDisplayModeSwitch(DisplayBackend backend,
                                                                 DisplayModeDiagnostics diagnostics) {
    // The lookup borrows diagnostics first; only the call below moves it away.
    auto* make = WaylandEntry<WaylandMakeEntry>(kWaylandMakeSymbol, diagnostics);
    if (make == nullptr) return nullptr;
    // The backend crosses into the module as an int, and the unique_ptr takes ownership of the raw
    // pointer that comes back.
    return std::unique_ptr<DisplayModeSwitch>(make(static_cast<int>(backend), std::move(diagnostics)));
}
#endif

}  // namespace

std::unique_ptr<DisplayModeSwitch> MakeDisplayModeSwitch(DisplayBackend backend, const std::string& xDisplay,
                                                         DisplayModeDiagnostics diagnostics) {
    switch (backend) {
#if defined(_WIN32)
    case DisplayBackend::Win32:
        static_cast<void>(xDisplay);
        return MakeWin32DisplayModeSwitch(std::move(diagnostics));
#else
    case DisplayBackend::X11: return MakeX11DisplayModeSwitch(xDisplay, std::move(diagnostics));
    case DisplayBackend::Gnome:
    case DisplayBackend::Kde:
    case DisplayBackend::Wlroots:
        // A null switch leaves through the break to the fixed one below, which keeps the result
        // non-null. By then diagnostics may be moved from, and the fallback needs none.
        if (auto wayland = MakeWaylandDisplayModeSwitch(backend, std::move(diagnostics))) return wayland;
        break;
#endif
    default: break;
    }
    return std::make_unique<FixedDisplayMode>();
}

#if !defined(_WIN32)
DisplayBackend WaylandBackendOffered(const std::string& waylandDisplay, const DisplayModeDiagnostics& diagnostics) {
    // Returning before the lookup keeps a session without Wayland from reporting a missing module.
    if (waylandDisplay.empty()) return DisplayBackend::None;
    auto* offered = WaylandEntry<WaylandOfferedEntry>(kWaylandOfferedSymbol, diagnostics);
    // The int is cast back unchecked, so the module must number the backends as DisplayBackend
    // does.
    return offered != nullptr ? static_cast<DisplayBackend>(offered(waylandDisplay.c_str())) : DisplayBackend::None;
}
#endif
