// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "display_holders.h"
#include "display_layout.h"
#include "display_mode.h"

// The record's lines as a platform read them; `problem` says why none could be read (too long,
// not a file of this user's ...), empty when there simply is no record.
struct RecordText {
    std::vector<std::string> lines;
    std::string problem;
};

// The most a record may hold: a few lines an output.
inline constexpr std::size_t kRecordBytes = 64 * 1024;

// What became of the copy behind a holder: gone (the system let its claim go), running (its
// claim held by a process of this very program, same_program.h), unseen (held by a process this
// one cannot see: another PID namespace's, another machine's), or a stranger (held by a process
// of another program, which may have made the claim up).
enum class HolderState { Gone, Running, Unseen, Stranger };
// The state of a claim held by process `pid` (POSIX: same_program.h tells).
HolderState HeldBy(long pid);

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

    // The record kept with the display, no longer than kRecordBytes.
    virtual RecordText ReadRecord() = 0;
    virtual bool WriteRecord(const std::vector<std::string>& lines, std::string& problem) = 0;
    virtual void RemoveRecord() = 0;
    // Where the record is, for messages ("on the X display \":0\"", "in /run/user/1000/...").
    virtual std::string RecordPlace() const = 0;

    // Whether the copy that claimed `holder` still runs.
    virtual HolderState StateOf(const Holder& holder) = 0;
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

    // Makes `holder` this copy's for as long as it runs, by something the system releases by
    // itself when the copy dies; false, with `problem` set, where that cannot be had.
    virtual bool Claim(const Holder& holder, std::string& problem) = 0;
    // Gives the claim up: from now on `holder` reads as gone.
    virtual void Release() = 0;
};

// What the display's record holds: the layout found before the first switch, and the copies
// holding the switch. It lets the last copy to end restore, the guard and the next start put
// back what a copy killed outright left; the copy's own end restores what it found itself.
struct SwitchRecord {
    OutputLayout original;
    std::vector<Holder> holders;
};
std::vector<std::string> FormatRecord(const SwitchRecord& record);
// Nothing for a record that does not read whole, with `why` saying what was wrong.
std::optional<SwitchRecord> ParseRecord(const std::vector<std::string>& lines, std::string& why);

// Whether a layout found before a switch can still be put back on the display as it is now: one
// output it names at least is there (lit or dark), and every one lit lists the mode it names
// (on a platform that makes modes asked for, any mode will do). A record that does not fit was
// left by another display, or was made up.
bool Fits(const OutputLayout& original, const OutputLayout& now, CustomModes custom, std::string& why);

// The display switch over any platform's outputs: the one protocol of every backend.
std::unique_ptr<DisplayModeSwitch> MakeLayoutSwitch(std::unique_ptr<DisplayOutputs> outputs,
                                                    DisplayModeDiagnostics diagnostics);
