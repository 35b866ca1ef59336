// SPDX-License-Identifier: GPL-3.0-or-later
#include "layout_switch.h"

#include <algorithm>
#include <utility>

#include "display_record_file.h"

namespace {

class LayoutSwitch final : public DisplayModeSwitch {
public:
    LayoutSwitch(std::unique_ptr<CompositorOutputs> outputs, DisplayModeDiagnostics diagnostics)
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
        const std::string host = HostName();
        RestoreFor([&](const Holder& h) { return h.host == host && h.pid == pid; }, true);
    }
    std::optional<Area> SharedArea() const override { return shared_; }

private:
    void Tell(const std::string& message) const {
        if (diagnostics_) diagnostics_("display mode: " + message);
    }
    RestoreResult RestoreFor(const std::function<bool(const Holder&)>& gone, bool abandoned);

    std::unique_ptr<CompositorOutputs> outputs_;
    DisplayModeDiagnostics diagnostics_;
    bool holding_ = false;
    std::optional<Area> shared_;
};

bool LayoutSwitch::SetDisplayMode(std::uint16_t width, std::uint16_t height) {
    if (holding_) return false;
    SwitchRecordFile file(outputs_->Name());
    file.Lock();
    std::string problem;
    const std::optional<OutputLayout> now = outputs_->Read(problem);
    if (!now) {
        Tell(problem + "; mode left as it is");
        return false;
    }
    std::optional<SwitchRecord> record = file.Read();
    std::optional<OutputLayout> original = record ? ParseLayout(record->original) : std::nullopt;
    if (record && original) {
        const std::string host = HostName();
        std::erase_if(record->holders, [&](const Holder& h) { return !IsRunning(h, host); });
        const Output* own = SwitchedOutput(*now);
        // Nobody holds the switch and the display shows another size: it was put back by hand.
        if (record->holders.empty() && !(own != nullptr && own->mode.width == width && own->mode.height == height)) {
            record.reset();
            original.reset();
        }
    } else {
        record.reset();
    }
    // With a record another copy switched and still runs or was killed: the layout to go back
    // to is the one it found, not the one in force now.
    const bool shared = record.has_value();
    const SwitchPlan plan = PlanSwitch(*now, width, height, outputs_->Custom());
    shared_ = Area{plan.x, plan.y, plan.width, plan.height};
    if (!plan.problem.empty()) Tell(plan.problem);
    if (!shared && !plan.target) return false;

    // The record goes first: a copy killed before the switch leaves a record that the next
    // start sees as stale, never a switched display that nobody knows how to put back.
    SwitchRecord next = shared ? *record : SwitchRecord{FormatLayout(*now), {}};
    next.holders.push_back(Self());
    if (!file.Write(next))
        Tell("cannot write " + (file.usable() ? file.path() : std::string("a record (XDG_RUNTIME_DIR is not set)")) +
             "; a copy ended by force cannot be undone by the next");
    holding_ = true;
    if (!plan.target) return false;
    if (outputs_->Apply(*now, *plan.target, problem)) return true;
    Tell("the compositor refused " + Describe(*plan.target) + " (" + problem + "); staying at " + Describe(*now));
    const Output* own = SwitchedOutput(*now);
    shared_ = Area{own->x, own->y, own->Width(now->logical), own->Height(now->logical)};
    if (!shared) {
        file.Remove();
        holding_ = false;
    }
    return false;
}

DisplayModeSwitch::RestoreResult LayoutSwitch::RestoreFor(const std::function<bool(const Holder&)>& gone, bool abandoned) {
    SwitchRecordFile file(outputs_->Name());
    file.Lock();
    std::optional<SwitchRecord> record = file.Read();
    if (!record || std::erase_if(record->holders, gone) == 0) {
        if (!abandoned) Tell("no record of this switch in " + file.path() + "; nothing to put back");
        return abandoned ? RestoreResult::NothingHeld : RestoreResult::Failed;
    }
    const std::string host = HostName();
    std::erase_if(record->holders, [&](const Holder& h) { return !IsRunning(h, host); });
    if (!record->holders.empty()) {
        // Another copy still runs on the switched display; the last one to end restores.
        file.Write(*record);
        return RestoreResult::LeftToOtherCopies;
    }
    const std::optional<OutputLayout> original = ParseLayout(record->original);
    std::string problem;
    const std::optional<OutputLayout> now = outputs_->Read(problem);
    if (!original || !now) {
        Tell(original ? problem + "; the mode was not put back" : "the record " + file.path() + " does not read");
        return RestoreResult::Failed;
    }
    const Output* switched = SwitchedOutput(*original);
    const OutputLayout target = PlanRestore(*original, *now, switched != nullptr ? switched->name : "");
    if (!SameModesAndPlaces(*now, target) && !outputs_->Apply(*now, target, problem)) {
        Tell("the compositor refused to put back " + Describe(target) + " (" + problem + ")");
        return RestoreResult::Failed;
    }
    // Read back: a compositor that said yes and did otherwise has not put the display back.
    const std::optional<OutputLayout> after = outputs_->Read(problem);
    if (!after || !SameModesAndPlaces(*after, target)) {
        Tell("the compositor took " + Describe(target) + " but shows " + (after ? Describe(*after) : problem));
        return RestoreResult::Failed;
    }
    file.Remove();
    if (abandoned) Tell("put the display back after the program ended without doing so");
    return RestoreResult::Restored;
}

}  // namespace

std::unique_ptr<DisplayModeSwitch> MakeLayoutSwitch(std::unique_ptr<CompositorOutputs> outputs,
                                                    DisplayModeDiagnostics diagnostics) {
    return std::make_unique<LayoutSwitch>(std::move(outputs), std::move(diagnostics));
}
