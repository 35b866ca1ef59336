#include "display_mode.h"

#include <utility>

namespace {

// Offscreen, Wayland, or a backend that is not built here: the program runs at the mode in force.
class FixedDisplayMode final : public DisplayModeSwitch {
public:
    bool SetDisplayMode(std::uint16_t, std::uint16_t) override { return false; }
    void Restore() override {}
};

}  // namespace

std::unique_ptr<DisplayModeSwitch> MakeDisplayModeSwitch(DisplayBackend backend,
                                                         DisplayModeDiagnostics diagnostics) {
    switch (backend) {
    case DisplayBackend::X11:
#if !defined(_WIN32)
        return MakeX11DisplayModeSwitch(std::move(diagnostics));
#else
        break;
#endif
    case DisplayBackend::Win32:
#if defined(_WIN32)
        return MakeWin32DisplayModeSwitch(std::move(diagnostics));
#else
        break;
#endif
    case DisplayBackend::None:
        break;
    }
    return std::make_unique<FixedDisplayMode>();
}
