// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "display_layout.h"
#include "display_mode.h"

// A compositor's outputs, read and set through its own interface over a connection opened for
// each call (so nothing outlives a compositor that went away).
class CompositorOutputs {
public:
    virtual ~CompositorOutputs() = default;
    // The record's name and the interface, for messages ("gnome", "kde", "wlroots").
    virtual std::string Name() const = 0;
    // Nothing, with `problem` set, when the compositor cannot be asked.
    virtual std::optional<OutputLayout> Read(std::string& problem) = 0;
    // Sets `to` for the session only, in one configuration; false, with `problem` set, when the
    // compositor refused.
    virtual bool Apply(const OutputLayout& from, const OutputLayout& to, std::string& problem) = 0;
    virtual CustomModes Custom() const { return CustomModes::No; }
};

// A wl_output_transform (normal, 90, 180, 270 counter-clockwise, then the same flipped), as
// Wayland compositors and Mutter number them, into the output's turns and reflection.
inline void FromTransform(int transform, Output& output) {
    output.quarterTurns = transform & 3;
    output.reflectX = (transform & 4) != 0;
}

// The display switch over such a compositor (the protocol of layout_switch.h), with its record
// in $XDG_RUNTIME_DIR (runtime_files.h).
std::unique_ptr<DisplayModeSwitch> MakeCompositorSwitch(std::unique_ptr<CompositorOutputs> outputs,
                                                        DisplayModeDiagnostics diagnostics);
