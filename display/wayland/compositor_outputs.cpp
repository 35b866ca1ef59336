// SPDX-License-Identifier: GPL-3.0-or-later
#include "compositor_outputs.h"

#include <utility>

#include "layout_switch.h"
#include "runtime_files.h"
#include "wayland_socket.h"

namespace {

// A step holds the record's lock from its start to its end.
class CompositorStep final : public OutputsStep {
public:
    CompositorStep(CompositorOutputs& outputs, const RuntimeFolder& folder, const std::string& record)
        : outputs_(outputs), folder_(folder), record_(record), lock_(folder, record_ + ".lock") {}

    std::optional<OutputLayout> Read(std::string& problem) override { return outputs_.Read(problem); }
    bool Apply(const OutputLayout& from, const OutputLayout& to, std::string& problem) override {
        return outputs_.Apply(from, to, problem);
    }
    RecordText ReadRecord() override {
        // Without a folder to keep it in there is no record to read: the switch says so when it
        // cannot write one.
        return folder_.usable() ? folder_.Read(record_) : RecordText{};
    }
    bool WriteRecord(const std::vector<std::string>& lines, std::string& problem) override {
        return folder_.Write(record_, lines, problem);
    }
    void RemoveRecord() override { folder_.Remove(record_); }
    std::string RecordPlace() const override {
        return folder_.usable() ? "in " + folder_.Path(record_) : "(" + folder_.problem() + ")";
    }
    HolderState StateOf(const Holder& holder) override { return HolderStateOf(folder_, holder); }

private:
    // Borrowed, like the folder, from the Compositor that began the step, so a step must not
    // outlive it.
    CompositorOutputs& outputs_;
    const RuntimeFolder& folder_;
    std::string record_;
    StepLock lock_;
};

class Compositor final : public DisplayOutputs {
public:
    explicit Compositor(std::unique_ptr<CompositorOutputs> outputs)
        : outputs_(std::move(outputs)), record_("natural-chains-" + outputs_->Name() + CompositorKey() + ".record") {}
    std::string Who() const override { return "the compositor"; }
    CustomModes Custom() const override { return outputs_->Custom(); }
    std::unique_ptr<OutputsStep> Begin(std::string&) override {
        return std::make_unique<CompositorStep>(*outputs_, folder_, record_);
    }
    bool Claim(const Holder& holder, std::string& problem) override { return claim_.Claim(folder_, holder, problem); }
    void Release() override { claim_.Release(); }

private:
    std::unique_ptr<CompositorOutputs> outputs_;
    // One record for each compositor: two sessions of a user share the runtime folder, and
    // their outputs' names often match.
    const std::string record_;
    // Looked at once, when the switch is made.
    RuntimeFolder folder_;
    HolderLock claim_;
};

}  // namespace

std::unique_ptr<DisplayModeSwitch> MakeCompositorSwitch(std::unique_ptr<CompositorOutputs> outputs,
                                                        DisplayModeDiagnostics diagnostics) {
    // Ownership passes down: the layout switch takes the Compositor, which keeps the outputs.
    return MakeLayoutSwitch(std::make_unique<Compositor>(std::move(outputs)), std::move(diagnostics));
}
