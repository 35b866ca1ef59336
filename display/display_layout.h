// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <string>
#include <vector>

// The outputs of a display as the switch sees them, whichever interface tells of them (RandR,
// Mutter's DisplayConfig, KDE's and wlroots' output management), and the plans of the switch
// and the restore over them. Plain data: the backends only read into it and apply it.

// Value to the nearest whole number, halves away from zero, as std::lround does; that alone
// would load the maths library into the display guard, which lives as long as the program.
constexpr int RoundedToInt(double value) { return static_cast<int>(value < 0 ? value - 0.5 : value + 0.5); }

struct OutputMode {
    std::string id;  // the platform's name for it; empty for a mode the switch asks to be made
    int width = 0;   // in the output's pixels
    int height = 0;
    int refreshMilliHz = 0;
    // The scales the platform takes with this mode (Mutter's); empty where it takes any.
    std::vector<double> scales;
    // The same mode, whichever scales were heard of it.
    bool operator==(const OutputMode& other) const {
        return id == other.id && width == other.width && height == other.height && refreshMilliHz == other.refreshMilliHz;
    }
};

struct Output {
    std::string name;               // connector, e.g. "DP-1"
    std::vector<OutputMode> modes;  // as listed
    OutputMode mode;                // in force (or planned)
    int x = 0;                      // place in the display's space
    int y = 0;
    double scale = 1.0;
    int quarterTurns = 0;     // turned counter-clockwise by 90 degrees this often, 0 to 3
    bool reflectX = false;    // mirrored left to right, then turned
    bool reflectY = false;    // mirrored top to bottom (RandR only)
    bool primary = false;
    // What drives the output, where the platform names it (RandR's CRTC): outputs with the same
    // source show one picture. Empty where the platform has no such thing.
    std::string source;

    bool Sideways() const { return quarterTurns % 2 == 1; }
    // How big the output is in the display's space: its mode, turned, divided by its scale
    // where the space is laid out in logical pixels.
    int Width(bool logical) const;
    int Height(bool logical) const;
};

// The space the outputs lie in, where the platform sizes it itself (an X screen).
struct ScreenSize {
    int width = 0;
    int height = 0;
    int widthMm = 0;
    int heightMm = 0;
    bool operator==(const ScreenSize&) const = default;
};

struct OutputLayout {
    std::vector<Output> outputs;  // the enabled ones
    bool logical = false;         // sizes in the space are divided by the scale
    // Where the platform has one: the screen's size. In a plan, nothing means "just big enough
    // for the outputs", at the density the screen has.
    std::optional<ScreenSize> screen;
    // Outputs that could show a picture but are dark (connected, not lit): the restore lights
    // the switched one again should it have gone dark.
    std::vector<std::string> dark;
};

struct SwitchPlan {
    std::optional<OutputLayout> target;  // nothing: no switch (already there, or cannot)
    std::string problem;                 // why not, for stderr; empty when nothing is wrong
    // Where the window is to lie, in the display's space, switched or not.
    int x = 0, y = 0, width = 0, height = 0;
};

// Custom modes: whether the platform may be asked for a size it does not list.
enum class CustomModes { No, Allowed };

// The primary output (or the first), and every output showing part of its picture, in a mode of
// width x height (a listed one at the refresh nearest the current, else a custom one where
// allowed; at the scale nearest the current that the mode takes); outputs right of or below it
// moved by its change. Nothing switched where one of
// them cannot have the size.
SwitchPlan PlanSwitch(const OutputLayout& now, int width, int height, CustomModes custom);

// What to put back: `original` for every output still lit (and the switched output, lit again
// should it have gone dark), and whatever was lit since kept with its mode, moved back with the
// switched output's edge (or beside the rest). The screen as found when the same outputs are lit
// as found, else just big enough.
OutputLayout PlanRestore(const OutputLayout& original, const OutputLayout& now, const std::string& switched);

// The output the switch works on: the primary one, else the first.
const Output* SwitchedOutput(const OutputLayout& layout);
const Output* FindOutput(const OutputLayout& layout, const std::string& name);

// Whether a display showing `now` shows `wanted`: the same outputs lit, each in the same mode
// (by size and refresh, and by id where both name one) at the same place, turned, reflected and
// scaled alike, on the same source where both name one; the primary where `wanted` names one;
// the screen where `wanted` gives it. The lists of modes are not compared.
bool Shows(const OutputLayout& now, const OutputLayout& wanted);

// Whether `output` lists `mode`: its size and refresh, and its id where both have one.
bool Listed(const Output& output, const OutputMode& mode);

// The layout as lines ("layout ...", "screen ...", "output ...", "dark ..."), and back: nothing
// for lines that do not make a whole layout of sane values, with `why` saying what was wrong.
std::vector<std::string> FormatLayout(const OutputLayout& layout);
std::optional<OutputLayout> ParseLayout(const std::vector<std::string>& lines, std::string* why = nullptr);

// "DP-1 1600x900@60Hz at 0,0, HDMI-1 ...", for messages.
std::string Describe(const OutputLayout& layout);
