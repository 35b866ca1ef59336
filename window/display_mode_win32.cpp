// ChangeDisplaySettingsA backend. The switch names only the size, so the system picks depth and
// refresh; the restore hands back the complete record read before the switch, so those come
// back as they were instead of being chosen again.

#include "display_mode.h"

#include <windows.h>

#include <cstring>
#include <string>
#include <utility>

static_assert(sizeof(DEVMODEA) == 156, "the ANSI display-mode record is 156 bytes");

namespace {

class Win32DisplayModeSwitch final : public DisplayModeSwitch {
public:
    explicit Win32DisplayModeSwitch(DisplayModeDiagnostics diagnostics) : diagnostics_(std::move(diagnostics)) {}
    ~Win32DisplayModeSwitch() override { Restore(); }

    bool SetDisplayMode(std::uint16_t width, std::uint16_t height) override {
        if (switched_) return false;
        DEVMODEA current;
        std::memset(&current, 0, sizeof current);
        current.dmSize = sizeof current;
        if (!EnumDisplaySettingsA(nullptr, ENUM_CURRENT_SETTINGS, &current)) {
            Tell("cannot read the mode in force, so it could not be put back; mode left as it is");
            return false;
        }
        // Asking for the size in force could still change depth or refresh.
        if (current.dmPelsWidth == width && current.dmPelsHeight == height) return false;

        DEVMODEA wanted;
        std::memset(&wanted, 0, sizeof wanted);
        wanted.dmSize = sizeof wanted;
        wanted.dmPelsWidth = width;
        wanted.dmPelsHeight = height;
        wanted.dmFields = DM_PELSWIDTH | DM_PELSHEIGHT;
        static_assert((DM_PELSWIDTH | DM_PELSHEIGHT) == 0x00180000);
        // Flags 0: for this session only, nothing stored in the saved settings.
        if (ChangeDisplaySettingsA(&wanted, 0) != DISP_CHANGE_SUCCESSFUL) {
            Tell("the system refused " + std::to_string(width) + "x" + std::to_string(height) + "; mode left as it is");
            return false;
        }
        saved_ = current;
        switched_ = true;
        return true;
    }

    void Restore() override {
        if (!switched_) return;
        switched_ = false;
        if (ChangeDisplaySettingsA(&saved_, 0) != DISP_CHANGE_SUCCESSFUL) Tell("the system refused to put the mode back");
    }

private:
    void Tell(const std::string& message) const {
        if (diagnostics_) diagnostics_("display mode: " + message);
    }

    DisplayModeDiagnostics diagnostics_;
    bool switched_ = false;
    DEVMODEA saved_{};
};

}  // namespace

std::unique_ptr<DisplayModeSwitch> MakeWin32DisplayModeSwitch(DisplayModeDiagnostics diagnostics) {
    return std::make_unique<Win32DisplayModeSwitch>(std::move(diagnostics));
}
