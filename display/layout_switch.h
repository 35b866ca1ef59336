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
    // Sets `to` for the session only; false, with `problem` set, when the compositor refused.
    virtual bool Apply(const OutputLayout& from, const OutputLayout& to, std::string& problem) = 0;
    virtual CustomModes Custom() const { return CustomModes::No; }
};

// The display switch over any such compositor, with its record in $XDG_RUNTIME_DIR
// (display_record_file.h): the layout found before the first switch and its holders.
std::unique_ptr<DisplayModeSwitch> MakeLayoutSwitch(std::unique_ptr<CompositorOutputs> outputs,
                                                    DisplayModeDiagnostics diagnostics);
