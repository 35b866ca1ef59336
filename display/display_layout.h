// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <string>
#include <vector>

// The outputs of a Wayland compositor as the display switch sees them, whichever interface
// tells of them (Mutter's DisplayConfig, KDE's and wlroots' output management), and the plans
// of the switch and the restore over them. Plain data: the backends read and apply.

struct OutputMode {
    std::string id;  // the compositor's name for it; empty for a mode the switch asks to be made
    int width = 0;   // in the output's pixels
    int height = 0;
    int refreshMilliHz = 0;
    bool operator==(const OutputMode&) const = default;
};

struct Output {
    std::string name;              // connector, e.g. "DP-1"
    std::vector<OutputMode> modes;  // as listed
    OutputMode mode;               // in force (or planned)
    int x = 0;                     // place in the compositor's space
    int y = 0;
    double scale = 1.0;
    bool sideways = false;         // turned by 90 or 270 degrees
    bool primary = false;
    // How big the output is in the compositor's space: its mode, turned, divided by its scale
    // where the compositor lays out in logical pixels.
    int Width(bool logical) const;
    int Height(bool logical) const;
};

struct OutputLayout {
    std::vector<Output> outputs;  // the enabled ones
    bool logical = false;         // sizes in the space are divided by the scale
};

struct SwitchPlan {
    std::optional<OutputLayout> target;  // nothing: no switch (already there, or cannot)
    std::string problem;                 // why not, for stderr; empty when nothing is wrong
    // Where the window is to lie, in the compositor's space, switched or not.
    int x = 0, y = 0, width = 0, height = 0;
};

// Custom modes: whether the compositor may be asked for a size it does not list.
enum class CustomModes { No, Allowed };

// The primary output (or the first), and every output showing part of its picture, in a mode of
// width x height (a listed one at the refresh nearest the current, else a custom one where
// allowed); outputs right of or below it moved by its change. Nothing switched where one of
// them cannot have the size.
SwitchPlan PlanSwitch(const OutputLayout& now, int width, int height, CustomModes custom);

// What to put back: `original` for every output still there, and whatever was enabled since
// kept with its mode, moved back with the switched output's edge (or beside the rest).
OutputLayout PlanRestore(const OutputLayout& original, const OutputLayout& now, const std::string& switched);

// The output the switch works on: the primary one, else the first.
const Output* SwitchedOutput(const OutputLayout& layout);

// One line an output ("output NAME x y WxH@mHz id=ID scale sideways primary"), and back.
std::vector<std::string> FormatLayout(const OutputLayout& layout);
std::optional<OutputLayout> ParseLayout(const std::vector<std::string>& lines);

std::string Describe(const OutputLayout& layout);

// Whether the same outputs are enabled in both, each with a mode of the same size and refresh
// at the same place, turned and scaled alike: what a person looking at the screens would tell
// apart. Mode ids and the lists of modes are not compared.
bool SameModesAndPlaces(const OutputLayout& a, const OutputLayout& b);
