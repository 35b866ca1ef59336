// SPDX-License-Identifier: GPL-3.0-or-later
// The switch protocol, one for every platform. The first switch writes a record with the display
// (the layout found and this copy as its holder) before it changes anything, so that a copy
// killed outright leaves behind what to go back to, never a switched display that nobody knows
// how to put back. Copies started meanwhile join the record as holders; whichever ends last
// restores. A start that finds a record nobody holds any more either shares it (the display is
// still switched: its end puts back what the first copy found) or drops it (someone put the
// display back by hand).
#include "layout_switch.h"

#include <algorithm>
#include <functional>
#include <utility>

namespace {

class LayoutSwitch final : public DisplayModeSwitch {
public:
    LayoutSwitch(std::unique_ptr<DisplayOutputs> outputs, DisplayModeDiagnostics diagnostics)
        : outputs_(std::move(outputs)), diagnostics_(std::move(diagnostics)) {}
    ~LayoutSwitch() override { Restore(); }

    bool SetDisplayMode(std::uint16_t width, std::uint16_t height) override;
    RestoreResult Restore() override {
        if (!holding_) return RestoreResult::NothingHeld;
        holding_ = false;
        const Holder self = Self();
        return RestoreFor([&self](const Holder& h) { return h == self; }, false);
    }
    void RestoreAbandoned(long pid) override {
        // The copy has ended; its process may linger unreaped, so it goes by host and pid alone.
        const std::string host = HostName();
        RestoreFor([&](const Holder& h) { return h.host == host && h.pid == pid; }, true);
    }
    std::optional<Area> SharedArea() const override { return shared_; }

private:
    void Tell(const std::string& message) const {
        if (diagnostics_) diagnostics_("display mode: " + message);
    }
    std::optional<SwitchRecord> Recorded(OutputsStep& step) const;
    RestoreResult RestoreFor(const std::function<bool(const Holder&)>& gone, bool abandoned);
    // Puts back `original` over `now`; whether the display, read back, shows it.
    bool PutBack(OutputsStep& step, const OutputLayout& original, const OutputLayout& now);

    std::unique_ptr<DisplayOutputs> outputs_;
    DisplayModeDiagnostics diagnostics_;
    bool holding_ = false;
    std::optional<Area> shared_;
};

DisplayModeSwitch::Area AreaOf(const Output& o, bool logical) { return {o.x, o.y, o.Width(logical), o.Height(logical)}; }

std::optional<SwitchRecord> LayoutSwitch::Recorded(OutputsStep& step) const {
    const std::vector<std::string> lines = step.ReadRecord();
    if (lines.empty()) return std::nullopt;
    std::string why;
    std::optional<SwitchRecord> record = ParseRecord(lines, why);
    if (!record) Tell("the record " + step.RecordPlace() + " does not read (" + why + "); it is left out");
    return record;
}

bool LayoutSwitch::SetDisplayMode(std::uint16_t width, std::uint16_t height) {
    if (holding_) return false;
    std::string problem;
    const std::unique_ptr<OutputsStep> step = outputs_->Begin(problem);
    std::optional<OutputLayout> now = step ? step->Read(problem) : std::nullopt;
    if (!now) {
        Tell(problem + "; mode left as it is");
        return false;
    }
    std::optional<SwitchRecord> record = Recorded(*step);
    if (record) {
        const std::string host = HostName();
        std::erase_if(record->holders, [&](const Holder& h) { return !IsRunning(h, host); });
        const Output* recorded = SwitchedOutput(record->original);
        const Output* shown = recorded != nullptr ? FindOutput(*now, recorded->name) : nullptr;
        if (record->holders.empty() && shown == nullptr) {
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
                return false;
            }
        } else if (record->holders.empty() && !(shown->mode.width == width && shown->mode.height == height)) {
            // Nobody holds the switch and the display shows another size: it was put back by hand.
            record.reset();
        }
    }

    // With a record, another copy switched and still runs or was killed: the layout to go back
    // to is the one it found, not the one in force now.
    const bool shared = record.has_value();
    const SwitchPlan plan = PlanSwitch(*now, width, height, outputs_->Custom());
    shared_ = Area{plan.x, plan.y, plan.width, plan.height};
    if (!plan.problem.empty()) Tell(plan.problem);
    if (!shared && !plan.target) return false;

    // The record goes first: a copy killed before the switch leaves a record that the next
    // start sees as stale, never a switched display that nobody knows how to put back.
    SwitchRecord next = shared ? *record : SwitchRecord{*now, {}};
    next.holders.push_back(Self());
    if (!step->WriteRecord(FormatRecord(next), problem))
        Tell("cannot write " + problem + "; a copy ended by force cannot be undone by the next");
    holding_ = true;
    if (!plan.target) return false;
    if (step->Apply(*now, *plan.target, problem)) return true;
    Tell(outputs_->Who() + " refused " + Describe(*plan.target) + "; staying at " + Describe(*now) +
         (problem.empty() ? "" : " (" + problem + ")"));
    if (const Output* own = SwitchedOutput(*now)) shared_ = AreaOf(*own, now->logical);
    if (!shared) {
        step->RemoveRecord();
        holding_ = false;
    }
    return false;
}

DisplayModeSwitch::RestoreResult LayoutSwitch::RestoreFor(const std::function<bool(const Holder&)>& gone,
                                                          bool abandoned) {
    std::string problem;
    const std::unique_ptr<OutputsStep> step = outputs_->Begin(problem);
    if (!step) {
        if (!abandoned) Tell(problem + "; nothing to put back");
        return abandoned ? RestoreResult::NothingHeld : RestoreResult::Failed;
    }
    // Without the holder's entry this is not the display it switched, but one that took its
    // name after it went away (or another copy restored already).
    std::optional<SwitchRecord> record = Recorded(*step);
    if (!record || std::erase_if(record->holders, gone) == 0) {
        if (!abandoned) Tell("no record of this switch " + step->RecordPlace() + "; nothing to put back");
        return abandoned ? RestoreResult::NothingHeld : RestoreResult::Failed;
    }
    const std::string host = HostName();
    std::erase_if(record->holders, [&](const Holder& h) { return !IsRunning(h, host); });
    if (!record->holders.empty()) {
        // Another copy still runs on the switched display; the last one to end restores.
        if (!step->WriteRecord(FormatRecord(*record), problem)) Tell("cannot write " + problem);
        return RestoreResult::LeftToOtherCopies;
    }
    const std::optional<OutputLayout> now = step->Read(problem);
    if (!now) {
        Tell(problem + "; the mode was not put back");
        return RestoreResult::Failed;
    }
    if (!PutBack(*step, record->original, *now)) return RestoreResult::Failed;
    step->RemoveRecord();
    if (abandoned) Tell("put the display back after the program ended without doing so");
    return RestoreResult::Restored;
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
            if (!ParseHolder(line, record.holders.emplace_back())) {
                why = "a holder line does not read";
                return std::nullopt;
            }
        } else {
            layout.push_back(line);
        }
    }
    std::optional<OutputLayout> original = ParseLayout(layout, &why);
    if (!original) return std::nullopt;
    record.original = std::move(*original);
    return record;
}

std::unique_ptr<DisplayModeSwitch> MakeLayoutSwitch(std::unique_ptr<DisplayOutputs> outputs,
                                                    DisplayModeDiagnostics diagnostics) {
    return std::make_unique<LayoutSwitch>(std::move(outputs), std::move(diagnostics));
}
