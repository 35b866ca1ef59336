// SPDX-License-Identifier: GPL-3.0-or-later
// The switch protocol, one for every platform. A copy keeps in memory the layout it found and
// puts that back at its own end, whatever became of the record. The record, written with the
// display before the first change, serves the others: a copy killed outright leaves behind what
// to go back to (for its guard, or the next start), and copies started meanwhile join it as
// holders, so that whichever ends last restores. A start that finds a record nobody holds any
// more either shares it (the display is still switched: its end puts back what the first copy
// found) or drops it (someone put the display back by hand, or it fits no display here).
#include "layout_switch.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>
#include <utility>

namespace {

// The last line of FoundLayout: the size switched to.
const std::string kSwitchedLine = "switched ";

// Whether any output of `original` is in `now`, lit or dark.
bool AnyOutputHere(const OutputLayout& original, const OutputLayout& now);

class LayoutSwitch final : public DisplayModeSwitch {
public:
    LayoutSwitch(std::unique_ptr<DisplayOutputs> outputs, DisplayModeDiagnostics diagnostics)
        : outputs_(std::move(outputs)), diagnostics_(std::move(diagnostics)), self_{NewHolderToken()} {}
    ~LayoutSwitch() override { Restore(); }

    bool SetDisplayMode(std::uint16_t width, std::uint16_t height) override;
    RestoreResult Restore() override;
    std::string HolderToken() const override { return self_.token; }
    std::vector<std::string> FoundLayout() const override {
        if (!original_) return {};
        std::vector<std::string> lines = FormatLayout(*original_);
        lines.push_back(kSwitchedLine + std::to_string(width_) + "x" + std::to_string(height_));
        return lines;
    }
    RestoreResult RestoreAbandoned(const std::string& token, const std::vector<std::string>& found) override;
    std::optional<Area> SharedArea() const override { return shared_; }
    std::optional<Area> AreaAtStart() const override { return atStart_; }

private:
    void Tell(const std::string& message) const {
        if (diagnostics_) diagnostics_("display mode: " + message);
    }
    // The record, read strictly; nothing, with a line said, for one that does not read whole.
    std::optional<SwitchRecord> Recorded(OutputsStep& step) const;
    // Leaves out of `holders` every copy that does not run, saying so for each whose claim
    // another program holds; true when those left are all unseen from here.
    bool KeepRunning(std::vector<Holder>& holders, OutputsStep& step) const;
    // Puts back `original` over `now`; whether the display, read back, shows it.
    bool PutBack(OutputsStep& step, const OutputLayout& original, const OutputLayout& now);
    // Takes this copy's claim off the display, once its last step has ended.
    void EndHolding();
    RestoreResult RestoreFound(const OutputLayout& original);

    std::unique_ptr<DisplayOutputs> outputs_;
    DisplayModeDiagnostics diagnostics_;
    const Holder self_;
    bool holding_ = false;
    // What this copy found at its start: the layout its end puts back.
    std::optional<OutputLayout> original_;
    // The size switched to (or joined), which the guard looks for before it goes by what it was
    // told.
    std::uint16_t width_ = 0;
    std::uint16_t height_ = 0;
    std::optional<Area> shared_;
    std::optional<Area> atStart_;
};

DisplayModeSwitch::Area AreaOf(const Output& o, bool logical) { return {o.x, o.y, o.Width(logical), o.Height(logical)}; }

std::optional<SwitchRecord> LayoutSwitch::Recorded(OutputsStep& step) const {
    const RecordText text = step.ReadRecord();
    if (!text.problem.empty()) {
        Tell("the record " + step.RecordPlace() + " is not read: " + text.problem);
        return std::nullopt;
    }
    if (text.lines.empty()) return std::nullopt;
    std::string why;
    std::optional<SwitchRecord> record = ParseRecord(text.lines, why);
    if (!record) Tell("the record " + step.RecordPlace() + " does not read (" + why + "); it is left out");
    return record;
}

bool LayoutSwitch::KeepRunning(std::vector<Holder>& holders, OutputsStep& step) const {
    bool seen = false;
    std::erase_if(holders, [&](const Holder& h) {
        const HolderState state = step.StateOf(h);
        if (state == HolderState::Stranger)
            Tell("the record " + step.RecordPlace() + " names a copy (" + h.token.substr(0, 8) +
                 "...) whose claim another program holds; it is not taken for a copy that runs");
        if (state == HolderState::Running) seen = true;
        return state == HolderState::Gone || state == HolderState::Stranger;
    });
    return !holders.empty() && !seen;
}

void LayoutSwitch::EndHolding() {
    holding_ = false;
    original_.reset();
    outputs_->Release();
}

bool LayoutSwitch::SetDisplayMode(std::uint16_t width, std::uint16_t height) {
    if (holding_) return false;
    // The claim comes before the step: a platform may hold the claim on the connection its
    // steps then run over, and another would wait behind the step's grab.
    std::string claimProblem;
    const bool claimed = outputs_->Claim(self_, claimProblem);
    std::string problem;
    std::unique_ptr<OutputsStep> step = outputs_->Begin(problem);
    std::optional<OutputLayout> now = step ? step->Read(problem) : std::nullopt;
    // A claim may be held on the connection the step runs over: the step ends first.
    const auto giveUp = [&] {
        step.reset();
        outputs_->Release();
        return false;
    };
    if (!now) {
        Tell(problem + "; mode left as it is");
        return giveUp();
    }
    std::optional<SwitchRecord> record = Recorded(*step);
    if (record) {
        std::string why;
        KeepRunning(record->holders, *step);
        const Output* recorded = SwitchedOutput(record->original);
        const Output* shown = recorded != nullptr ? FindOutput(*now, recorded->name) : nullptr;
        if (!Fits(record->original, *now, outputs_->Custom(), why)) {
            Tell("the record " + step->RecordPlace() + " does not fit this display (" + why + "); it is dropped");
            record.reset();
        } else if (record->holders.empty() && shown == nullptr) {
            // A copy killed outright left the switched screen dark (an output came or went
            // meanwhile): light it again as it was before that copy switched, then start afresh.
            if (PutBack(*step, record->original, *now)) {
                Tell("put back the layout a copy that ended without restoring had left: " + Describe(record->original));
                step->RemoveRecord();
            }
            record.reset();
            now = step->Read(problem);
            if (!now) {
                Tell(problem + "; mode left as it is");
                return giveUp();
            }
        } else if (record->holders.empty() && !(shown->mode.width == width && shown->mode.height == height)) {
            // Nobody holds the switch and the display shows another size: it was put back by hand.
            record.reset();
        }
    }

    // With a record, another copy switched and still runs or was killed: the layout to go back
    // to is the one it found, not the one in force now.
    const bool shared = record.has_value();
    if (const Output* own = SwitchedOutput(*now)) atStart_ = AreaOf(*own, now->logical);
    const SwitchPlan plan = PlanSwitch(*now, width, height, outputs_->Custom());
    shared_ = Area{plan.x, plan.y, plan.width, plan.height};
    if (!plan.problem.empty()) Tell(plan.problem);
    if (!shared && !plan.target) return giveUp();

    // The record goes first: a copy killed before the switch leaves a record that the next
    // start sees as stale, never a switched display that nobody knows how to put back. Without
    // a claim to list or a record to write, the switch goes ahead all the same: this copy puts
    // back what it found; only a crash could not be undone.
    original_ = shared ? record->original : *now;
    width_ = width;
    height_ = height;
    holding_ = true;
    SwitchRecord next = shared ? *record : SwitchRecord{*now, {}};
    if (!claimed) {
        Tell("cannot hold the switch (" + claimProblem + "); a copy ended by force cannot be undone by the next");
    } else {
        next.holders.push_back(self_);
        if (!step->WriteRecord(FormatRecord(next), problem))
            Tell("cannot write " + problem + "; a copy ended by force cannot be undone by the next");
    }
    if (!plan.target) return false;
    if (step->Apply(*now, *plan.target, problem)) return true;
    Tell(outputs_->Who() + " refused " + Describe(*plan.target) + "; staying at " + Describe(*now) +
         (problem.empty() ? "" : " (" + problem + ")"));
    if (const Output* own = SwitchedOutput(*now)) shared_ = AreaOf(*own, now->logical);
    if (!shared) {
        step->RemoveRecord();
        step.reset();
        EndHolding();
    }
    return false;
}

DisplayModeSwitch::RestoreResult LayoutSwitch::Restore() {
    if (!holding_) return RestoreResult::NothingHeld;
    const RestoreResult result = RestoreFound(*original_);
    // After the step: the claim may be held on the connection it ran over.
    EndHolding();
    return result;
}

DisplayModeSwitch::RestoreResult LayoutSwitch::RestoreFound(const OutputLayout& original) {
    std::string problem;
    const std::unique_ptr<OutputsStep> step = outputs_->Begin(problem);
    const std::optional<OutputLayout> now = step ? step->Read(problem) : std::nullopt;
    if (!now) {
        Tell(problem + "; the mode was not put back");
        return RestoreResult::Failed;
    }
    std::optional<SwitchRecord> record = Recorded(*step);
    if (record) {
        std::erase_if(record->holders, [&](const Holder& h) { return h == self_; });
        if (KeepRunning(record->holders, *step))
            Tell("left switched for a copy whose process cannot be seen from here (another PID namespace's or "
                 "machine's); the screen comes back when it ends, or at the next start");
        if (!record->holders.empty()) {
            // Another copy still runs on the switched display; the last one to end restores.
            if (!step->WriteRecord(FormatRecord(*record), problem)) Tell("cannot write " + problem);
            return RestoreResult::LeftToOtherCopies;
        }
    }
    // What this copy found, whatever became of the record. A record stays when that fails: the
    // guard, over a connection of its own, or the next start can still put the display back.
    const bool back = PutBack(*step, original, *now);
    if (back) step->RemoveRecord();
    return back ? RestoreResult::Restored : RestoreResult::Failed;
}

DisplayModeSwitch::RestoreResult LayoutSwitch::RestoreAbandoned(const std::string& token,
                                                                const std::vector<std::string>& found) {
    const Holder gone{token};
    // What the copy told its guard: put back where the record is lost (never written, or
    // removed by another client meanwhile), but only on a display that still shows the switch
    // (a server that went away may have left its number to another, never to be touched).
    std::optional<OutputLayout> told;
    int toldWidth = 0;
    int toldHeight = 0;
    if (!found.empty() && found.back().starts_with(kSwitchedLine) &&
        std::sscanf(found.back().c_str() + kSwitchedLine.size(), "%dx%d", &toldWidth, &toldHeight) == 2)
        told = ParseLayout({found.begin(), found.end() - 1});
    // The system releases a dead copy's claim a moment after the copy is gone: that moment is
    // waited for, a short while.
    for (int attempt = 0; attempt < 150; ++attempt) {
        std::string problem;
        const std::unique_ptr<OutputsStep> step = outputs_->Begin(problem);
        if (!step) return RestoreResult::NothingHeld;
        std::optional<SwitchRecord> record = Recorded(*step);
        const bool named =
            record && std::find(record->holders.begin(), record->holders.end(), gone) != record->holders.end();
        if (!named && !told) return RestoreResult::NothingHeld;
        if (step->StateOf(gone) != HolderState::Gone) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            continue;
        }
        if (record) {
            // Copies that still hold a switch here put it back at their own end.
            KeepRunning(record->holders, *step);
            if (!record->holders.empty()) {
                if (named && !step->WriteRecord(FormatRecord(*record), problem)) Tell("cannot write " + problem);
                return RestoreResult::LeftToOtherCopies;
            }
        }
        const OutputLayout& original = named ? record->original : *told;
        const std::optional<OutputLayout> now = step->Read(problem);
        std::string why;
        if (!now) {
            Tell(problem + "; the mode was not put back");
            return RestoreResult::Failed;
        }
        if (!named) {
            const Output* switched = SwitchedOutput(original);
            const Output* shown = switched != nullptr ? FindOutput(*now, switched->name) : nullptr;
            if (shown == nullptr || shown->mode.width != toldWidth || shown->mode.height != toldHeight) {
                Tell("the record " + step->RecordPlace() + " is gone and the display does not show the switch; it is left as it is");
                return RestoreResult::NothingHeld;
            }
            Tell("the record " + step->RecordPlace() + " is gone; putting back what the program told its guard");
        }
        // The copy's first layout, put back as that copy's own end would (a first mode no longer
        // listed gives way to a listed one of its size). Only one none of whose outputs is here
        // is dropped.
        if (!Fits(original, *now, outputs_->Custom(), why) && !AnyOutputHere(original, *now)) {
            Tell("the record " + step->RecordPlace() + " does not fit this display (" + why + "); it is dropped");
            if (record) step->RemoveRecord();
            return RestoreResult::Failed;
        }
        if (!PutBack(*step, original, *now)) return RestoreResult::Failed;
        if (record) step->RemoveRecord();
        Tell("put the display back, which the program had not");
        return RestoreResult::Restored;
    }
    Tell("the copy that started this guard still holds the switch; nothing to put back");
    return RestoreResult::NothingHeld;
}

bool LayoutSwitch::PutBack(OutputsStep& step, const OutputLayout& original, const OutputLayout& now) {
    const Output* switched = SwitchedOutput(original);
    const OutputLayout target = PlanRestore(original, now, switched != nullptr ? switched->name : "");
    // Already as it was (put back by hand, say): nothing to ask for.
    if (Shows(now, target)) return true;
    std::string problem;
    if (!step.Apply(now, target, problem)) {
        Tell(outputs_->Who() + " refused to put back " + Describe(target) + (problem.empty() ? "" : " (" + problem + ")"));
        return false;
    }
    // Read back: a platform that took the change and shows otherwise has not put it back.
    const std::optional<OutputLayout> after = step.Read(problem);
    if (!after || !Shows(*after, target)) {
        Tell(outputs_->Who() + " took " + Describe(target) + " but shows " + (after ? Describe(*after) : problem));
        return false;
    }
    return true;
}

bool AnyOutputHere(const OutputLayout& original, const OutputLayout& now) {
    return std::any_of(original.outputs.begin(), original.outputs.end(),
                       [&](const Output& o) {
                           return FindOutput(now, o.name) != nullptr ||
                                  std::find(now.dark.begin(), now.dark.end(), o.name) != now.dark.end();
                       });
}

}  // namespace

std::vector<std::string> FormatRecord(const SwitchRecord& record) {
    std::vector<std::string> lines = FormatLayout(record.original);
    for (const Holder& h : record.holders) lines.push_back(FormatHolder(h));
    return lines;
}

std::optional<SwitchRecord> ParseRecord(const std::vector<std::string>& lines, std::string& why) {
    SwitchRecord record;
    std::vector<std::string> layout;
    for (const std::string& line : lines) {
        if (line == "holder" || line.starts_with("holder ")) {
            Holder holder;
            if (!ParseHolder(line, holder)) {
                why = "a holder line is not \"holder\" and a token";
                return std::nullopt;
            }
            if (std::find(record.holders.begin(), record.holders.end(), holder) == record.holders.end())
                record.holders.push_back(holder);
        } else {
            layout.push_back(line);
        }
    }
    std::optional<OutputLayout> original = ParseLayout(layout, &why);
    if (!original) return std::nullopt;
    record.original = std::move(*original);
    return record;
}

bool Fits(const OutputLayout& original, const OutputLayout& now, CustomModes custom, std::string& why) {
    for (const Output& o : original.outputs) {
        const Output* there = FindOutput(now, o.name);
        if (there == nullptr) {
            // An output dark now, or gone: the restore leaves it as it is, so it cannot mislead.
            continue;
        }
        // A platform that makes modes asked for (a headless compositor) can show any.
        if (custom == CustomModes::No && !Listed(*there, o.mode) && !(there->mode == o.mode)) {
            why = o.name + " lists no mode " + std::to_string(o.mode.width) + "x" + std::to_string(o.mode.height) + "@" +
                  std::to_string(o.mode.refreshMilliHz) + (o.mode.id.empty() ? "" : " (" + o.mode.id + ")");
            return false;
        }
    }
    if (std::none_of(original.outputs.begin(), original.outputs.end(), [&](const Output& o) {
            return FindOutput(now, o.name) != nullptr ||
                   std::find(now.dark.begin(), now.dark.end(), o.name) != now.dark.end();
        })) {
        why = "none of its outputs is here";
        return false;
    }
    return true;
}

std::unique_ptr<DisplayModeSwitch> MakeLayoutSwitch(std::unique_ptr<DisplayOutputs> outputs,
                                                    DisplayModeDiagnostics diagnostics) {
    return std::make_unique<LayoutSwitch>(std::move(outputs), std::move(diagnostics));
}
