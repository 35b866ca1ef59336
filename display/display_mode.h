// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Switches the primary display to another mode for the program's lifetime and puts back
// exactly the configuration that was in force before (mode, refresh, rotation, position),
// not merely a screen size. Plain C++: no window toolkit, so it also builds for Windows.
class DisplayModeSwitch {
public:
    virtual ~DisplayModeSwitch() = default;

    // Saves the configuration in force, then switches to a mode of width x height that the
    // display already offers. Changes nothing when there is no such mode or the display
    // refuses; returns whether the mode changed.
    virtual bool SetDisplayMode(std::uint16_t width, std::uint16_t height) = 0;

    enum class RestoreResult {
        NothingHeld,        // no switch was held: none made, or put back already
        Restored,           // the display, read back, is as it was found
        LeftToOtherCopies,  // another copy still holds the switch: the last one to end restores
        Failed,             // not put back; the diagnostics said why
    };
    // Puts back what SetDisplayMode replaced. Safe to call more than once: NothingHeld after
    // the first. Destroying a backend that switched restores as well.
    virtual RestoreResult Restore() = 0;

    // The part of the screen, in its own pixels, that every output showing the switched
    // output's picture shows once SetDisplayMode has run (a projector mirroring a smaller
    // area shows less): the window must lie within it. Nothing when the backend cannot tell.
    struct Area {
        int x = 0;
        int y = 0;
        int width = 0;
        int height = 0;
        bool operator==(const Area&) const = default;
    };
    virtual std::optional<Area> SharedArea() const { return std::nullopt; }
    // The switched output's part of the screen as SetDisplayMode found it, before changing it,
    // in the same pixels: what a toolkit's own screen measured then is to be compared with.
    virtual std::optional<Area> AreaAtStart() const { return std::nullopt; }

    // The token this copy holds a switch by (display_holders.h), known before it switches, so
    // that its guard can be told; empty for a backend without holders.
    virtual std::string HolderToken() const { return {}; }

    // What this copy found when it switched (or what the copy it joined found), as the lines
    // of a layout (display_layout.h), for its guard; empty while it holds no switch.
    virtual std::vector<std::string> FoundLayout() const { return {}; }
    // For the guard (display_guard.h): once the copy holding `token` is seen to be gone, puts
    // back the switch it left behind, unless other copies still hold it: what the record says
    // that copy found, or, where the record is gone or no longer names it, `found` (what the
    // copy told its guard). Nothing when that copy held no switch here, or still lives.
    virtual RestoreResult RestoreAbandoned(const std::string& token, const std::vector<std::string>& found) {
        static_cast<void>(token);
        static_cast<void>(found);
        return RestoreResult::NothingHeld;
    }
};

enum class DisplayBackend {
    None,     // offscreen, a compositor without a mode call: runs at the mode in force
    X11,      // RandR on the primary output, over xcb connections of its own to the X display
    Win32,    // ChangeDisplaySettingsA
    Gnome,    // Mutter's org.gnome.Mutter.DisplayConfig on the session bus
    Kde,      // KWin's kde_output_management_v2 on $WAYLAND_DISPLAY
    Wlroots,  // zwlr_output_manager_v1 (sway, Wayfire, labwc, Hyprland) on $WAYLAND_DISPLAY
};

// Receives one line of plain text (no newline) saying why a switch or a restore did not
// happen, for a person reading stderr. Never called for the normal course of events.
using DisplayModeDiagnostics = std::function<void(std::string_view)>;

// A switch that changes nothing: for a window with no display of its own to switch (offscreen,
// a test), and where no backend works.
std::unique_ptr<DisplayModeSwitch> MakeUnswitchedDisplay();
