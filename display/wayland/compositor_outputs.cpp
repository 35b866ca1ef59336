// SPDX-License-Identifier: GPL-3.0-or-later
#include "compositor_outputs.h"

#include <utility>

#include "display_record_file.h"
#include "layout_switch.h"

namespace {

// A step holds the record's lock from its start to its end.
class CompositorStep final : public OutputsStep {
public:
    explicit CompositorStep(CompositorOutputs& outputs) : outputs_(outputs), file_(outputs.Name()) { file_.Lock(); }

    std::optional<OutputLayout> Read(std::string& problem) override { return outputs_.Read(problem); }
    bool Apply(const OutputLayout& from, const OutputLayout& to, std::string& problem) override {
        return outputs_.Apply(from, to, problem);
    }
    std::vector<std::string> ReadRecord() override { return file_.Read(); }
    bool WriteRecord(const std::vector<std::string>& lines, std::string& problem) override {
        if (file_.Write(lines)) return true;
        problem = file_.usable() ? file_.path() : "a record (XDG_RUNTIME_DIR is not set)";
        return false;
    }
    void RemoveRecord() override { file_.Remove(); }
    std::string RecordPlace() const override { return "in " + (file_.usable() ? file_.path() : "no file"); }

private:
    CompositorOutputs& outputs_;
    SwitchRecordFile file_;
};

class Compositor final : public DisplayOutputs {
public:
    explicit Compositor(std::unique_ptr<CompositorOutputs> outputs) : outputs_(std::move(outputs)) {}
    std::string Who() const override { return "the compositor"; }
    CustomModes Custom() const override { return outputs_->Custom(); }
    std::unique_ptr<OutputsStep> Begin(std::string&) override { return std::make_unique<CompositorStep>(*outputs_); }

private:
    std::unique_ptr<CompositorOutputs> outputs_;
};

}  // namespace

std::unique_ptr<DisplayModeSwitch> MakeCompositorSwitch(std::unique_ptr<CompositorOutputs> outputs,
                                                        DisplayModeDiagnostics diagnostics) {
    return MakeLayoutSwitch(std::make_unique<Compositor>(std::move(outputs)), std::move(diagnostics));
}
