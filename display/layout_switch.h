// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "display_holders.h"
#include "display_layout.h"
#include "display_mode.h"

// One step of the switch protocol on a platform's display: from its start to its end no other
// copy of the program reads or changes the display's record (a lock, a server grab), so that
// copies starting or ending together see each other.
class OutputsStep {
public:
    virtual ~OutputsStep() = default;
    // The outputs as they are now; nothing, with `problem` set, when they cannot be read.
    virtual std::optional<OutputLayout> Read(std::string& problem) = 0;
    // From `from` (what Read gave) to `to`, for the session only; false, with `problem` set, when
    // the platform refused. A platform that takes several requests for it either ends at `to`
    // or puts `from` back.
    virtual bool Apply(const OutputLayout& from, const OutputLayout& to, std::string& problem) = 0;

    // The record kept with the display: its lines, none when there is no record.
    virtual std::vector<std::string> ReadRecord() = 0;
    virtual bool WriteRecord(const std::vector<std::string>& lines, std::string& problem) = 0;
    virtual void RemoveRecord() = 0;
    // Where the record is, for messages ("the root window of :0", a file's path).
    virtual std::string RecordPlace() const = 0;
};

// A platform's outputs, reached through its own interface (RandR, a compositor's).
class DisplayOutputs {
public:
    virtual ~DisplayOutputs() = default;
    // Who changes the outputs, for messages: "the X server", "the compositor".
    virtual std::string Who() const = 0;
    // Whether the platform may be asked for a size it does not list.
    virtual CustomModes Custom() const { return CustomModes::No; }
    // The start of a step; nothing, with `problem` set, when the display cannot be reached or
    // cannot switch at all.
    virtual std::unique_ptr<OutputsStep> Begin(std::string& problem) = 0;
};

// What the display's record holds: the layout found before the first switch, and the copies
// holding the switch. It lets the last copy to end restore, and the next start put back what a
// copy killed outright left.
struct SwitchRecord {
    OutputLayout original;
    std::vector<Holder> holders;
};
std::vector<std::string> FormatRecord(const SwitchRecord& record);
// Nothing for a record that does not read whole, with `why` saying what was wrong.
std::optional<SwitchRecord> ParseRecord(const std::vector<std::string>& lines, std::string& why);

// The display switch over any platform's outputs: the one protocol of every backend.
std::unique_ptr<DisplayModeSwitch> MakeLayoutSwitch(std::unique_ptr<DisplayOutputs> outputs,
                                                    DisplayModeDiagnostics diagnostics);
