// SPDX-License-Identifier: GPL-3.0-or-later
// The switch protocol on a display of plain data: its outputs and its record given as the very
// lines the record holds, copies that start, end, are killed outright or leave it to their
// guard, claims that live, die or are held by a stranger, and a platform that refuses. Each
// case is a short lesson, and ends with what the display shows and whether a record is left.
#include "layout_switch.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

// What a platform keeps: the outputs, the record, whose claims live; shared by every copy.
struct FakeDisplay {
    OutputLayout shown;
    std::vector<std::string> record;
    std::map<std::string, HolderState> claims;
    int refusals = 0;  // the next this many changes are refused
    int applied = 0;
};

class FakeStep final : public OutputsStep {
public:
    explicit FakeStep(FakeDisplay& display) : display_(display) {}
    std::optional<OutputLayout> Read(std::string&) override { return display_.shown; }
    bool Apply(const OutputLayout&, const OutputLayout& to, std::string& problem) override {
        if (display_.refusals > 0) {
            --display_.refusals;
            problem = "refused for the test";
            return false;
        }
        // As a platform does, it lights only outputs it has, in modes they list.
        for (const Output& o : to.outputs) {
            const Output* there = FindOutput(display_.shown, o.name);
            if (there == nullptr || !Listed(*there, o.mode)) {
                problem = "no " + o.name + " here listing that mode";
                return false;
            }
        }
        ++display_.applied;
        // The platform keeps each output's list of modes; the plan says which is in force.
        OutputLayout next = to;
        for (Output& o : next.outputs)
            if (const Output* was = FindOutput(display_.shown, o.name)) o.modes = was->modes;
        display_.shown = next;
        return true;
    }
    RecordText ReadRecord() override { return {display_.record, {}}; }
    bool WriteRecord(const std::vector<std::string>& lines, std::string&) override {
        display_.record = lines;
        return true;
    }
    void RemoveRecord() override { display_.record.clear(); }
    std::string RecordPlace() const override { return "in the test"; }
    HolderState StateOf(const Holder& holder) override {
        const auto found = display_.claims.find(holder.token);
        return found != display_.claims.end() ? found->second : HolderState::Gone;
    }

private:
    FakeDisplay& display_;
};

// One copy's way to the display; a killed copy's reaches it no more.
class FakeOutputs final : public DisplayOutputs {
public:
    FakeOutputs(FakeDisplay& display, const bool& dead) : display_(display), dead_(dead) {}
    std::string Who() const override { return "the test display"; }
    std::unique_ptr<OutputsStep> Begin(std::string& problem) override {
        if (dead_) {
            problem = "the copy is gone";
            return nullptr;
        }
        return std::make_unique<FakeStep>(display_);
    }
    bool Claim(const Holder& holder, std::string&) override {
        token_ = holder.token;
        display_.claims[token_] = HolderState::Running;
        return true;
    }
    void Release() override {
        if (!dead_ && !token_.empty()) display_.claims[token_] = HolderState::Gone;
    }

private:
    FakeDisplay& display_;
    const bool& dead_;
    std::string token_;
};

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) lines.push_back(line);
    return lines;
}

// A classroom's display as the record writes it (DP-1 lists 1920x1080, 1600x900 and 1280x1024;
// any other output its own mode and 1600x900).
const std::string kOneScreen = "layout physical\n"
                               "output DP-1 x=0 y=0 mode=1920x1080@60000 id=a scale=1 turns=0 reflect=none primary=1 source=-\n";
const std::vector<OutputMode> kDp1Modes = {{"a", 1920, 1080, 60000, {}},
                                           {"b", 1600, 900, 60000, {}},
                                           {"c", 1280, 1024, 60000, {}}};
// A projector left of the teacher's screen, at a negative x, as GNOME and KDE place it.
const std::string kProjectorLeft =
    "layout logical\n"
    "output DP-1 x=0 y=0 mode=1920x1080@60000 id=a scale=1 turns=0 reflect=none primary=1 source=-\n"
    "output HDMI-1 x=-1280 y=0 mode=1280x1024@60000 id=p scale=1 turns=0 reflect=none primary=0 source=-\n";

// "NAME WxH+X+Y" of each output shown, by the display's order.
std::string Shown(const OutputLayout& layout) {
    std::string out;
    for (const Output& o : layout.outputs)
        out += (out.empty() ? "" : " ") + o.name + " " + std::to_string(o.mode.width) + "x" + std::to_string(o.mode.height) +
               "+" + std::to_string(o.x) + "+" + std::to_string(o.y);
    return out;
}

struct Lesson {
    const char* name;
    std::string layout;             // the display at the start, as record lines
    std::string record;             // a record found at the start, as its lines ("" for none)
    std::vector<std::string> steps;  // see Play
    std::vector<std::string> said;   // what each step gave
    std::string end;                 // what the display shows at the end
    bool recordLeft = false;
    const char* told = "";           // part of a line the switch says on stderr
};
void PrintTo(const Lesson& l, std::ostream* os) { *os << l.name; }

// The copies of one lesson, by letter, and the display they share.
class Classroom {
public:
    explicit Classroom(const Lesson& lesson) {
        const auto layout = ParseLayout(Lines(lesson.layout));
        EXPECT_TRUE(layout) << "the lesson's layout does not read";
        if (layout) display_.shown = *layout;
        for (Output& o : display_.shown.outputs)
            o.modes = o.name == "DP-1" ? kDp1Modes : std::vector<OutputMode>{o.mode, {"q", 1600, 900, 60000, {}}};
        display_.record = Lines(lesson.record);
        // A holder found in a record: a token beginning with 5 is claimed by another program, one
        // with 6 by a process unseen from here (another PID namespace's); any other is gone.
        for (const std::string& line : display_.record)
            if (line.starts_with("holder ")) {
                const std::string token = line.substr(7);
                display_.claims[token] = token.starts_with("5") ? HolderState::Stranger
                                         : token.starts_with("6") ? HolderState::Unseen
                                                                  : HolderState::Gone;
            }
    }

    // "start A", "end A", "kill A" (no restore of its own), "guard A" (its guard, once A is
    // gone), "refuse" (the next change), "by hand WxH" (the primary set so, as in the display
    // settings), "wipe" (another client removes the record).
    std::string Play(const std::string& step) {
        const std::string what = step.substr(0, step.rfind(' '));
        const std::string who = step.substr(step.rfind(' ') + 1);
        if (step == "refuse") {
            ++display_.refusals;
            return "-";
        }
        if (step == "wipe") {
            display_.record.clear();
            return "-";
        }
        if (what == "by hand") {
            Output& o = display_.shown.outputs.front();
            for (const OutputMode& m : o.modes)
                if (std::to_string(m.width) + "x" + std::to_string(m.height) == who) o.mode = m;
            return "-";
        }
        Copy& copy = copies_[who];
        if (what == "start") {
            copy.dead = std::make_unique<bool>(false);
            copy.modes = MakeLayoutSwitch(std::make_unique<FakeOutputs>(display_, *copy.dead),
                                          [this](std::string_view line) { said_.emplace_back(line); });
            const bool switched = copy.modes->SetDisplayMode(1600, 900);
            copy.token = copy.modes->HolderToken();
            copy.found = copy.modes->FoundLayout();
            return switched ? "switched" : "unchanged";
        }
        if (what == "end") return Result(copy.modes->Restore());
        if (what == "kill") {
            *copy.dead = true;
            display_.claims[copy.token] = HolderState::Gone;
            copy.modes.reset();
            return "-";
        }
        if (what == "guard") {
            const bool guardDead = false;
            return Result(MakeLayoutSwitch(std::make_unique<FakeOutputs>(display_, guardDead),
                                           [this](std::string_view line) { said_.emplace_back(line); })
                              ->RestoreAbandoned(copy.token, copy.found));
        }
        ADD_FAILURE() << "no such step: " << step;
        return "?";
    }

    const FakeDisplay& display() const { return display_; }
    const std::vector<std::string>& said() const { return said_; }

private:
    struct Copy {
        std::unique_ptr<bool> dead;
        std::unique_ptr<DisplayModeSwitch> modes;
        std::string token;
        std::vector<std::string> found;
    };
    static std::string Result(DisplayModeSwitch::RestoreResult result) {
        switch (result) {
        case DisplayModeSwitch::RestoreResult::NothingHeld: return "nothing";
        case DisplayModeSwitch::RestoreResult::Restored: return "restored";
        case DisplayModeSwitch::RestoreResult::LeftToOtherCopies: return "left";
        case DisplayModeSwitch::RestoreResult::Failed: return "failed";
        }
        return "?";
    }

    FakeDisplay display_;
    std::map<std::string, Copy> copies_;
    std::vector<std::string> said_;
};

class LayoutSwitchTest : public testing::TestWithParam<Lesson> {};

TEST_P(LayoutSwitchTest, EndsWithTheDisplayAsFound) {
    const Lesson& lesson = GetParam();
    Classroom room(lesson);
    std::vector<std::string> said;
    for (const std::string& step : lesson.steps) {
        const std::string result = room.Play(step);
        if (result != "-") said.push_back(step + ": " + result);
    }
    std::string lines;
    for (const std::string& line : room.said()) lines += "\n  " + line;
    EXPECT_EQ(said, lesson.said) << "the switch said:" << lines;
    EXPECT_EQ(Shown(room.display().shown), lesson.end) << "the switch said:" << lines;
    EXPECT_EQ(!room.display().record.empty(), lesson.recordLeft) << "the switch said:" << lines;
    EXPECT_NE(lines.find(lesson.told), std::string::npos) << "nothing said of '" << lesson.told << "':" << lines;
}

const std::string kFound = "DP-1 1920x1080+0+0";
const std::string kSwitched = "DP-1 1600x900+0+0";
// A record a copy killed outright left, its holder gone, the display still switched to 1600x900
// from 1920x1080.
const std::string kLeftByAKilledCopy =
    kOneScreen + "holder 0123456789abcdef0123456789abcdef\n";
const std::string kHeldByAStranger = kOneScreen + "holder 5123456789abcdef0123456789abcdef\n";
const std::string kHeldUnseen = kOneScreen + "holder 6123456789abcdef0123456789abcdef\n";
const std::string kAtSwitched =
    "layout physical\n"
    "output DP-1 x=0 y=0 mode=1600x900@60000 id=b scale=1 turns=0 reflect=none primary=1 source=-\n";
const std::string kAnotherDisplays =
    "layout physical\n"
    "output HDMI-9 x=0 y=0 mode=1280x1024@60000 id=z scale=1 turns=0 reflect=none primary=1 source=-\n"
    "holder 0123456789abcdef0123456789abcdef\n";

const std::string kMadeUpMode =
    "layout physical\n"
    "output DP-1 x=0 y=0 mode=1366x768@60000 id=m scale=1 turns=0 reflect=none primary=1 source=-\n"
    "holder 0123456789abcdef0123456789abcdef\n";

std::vector<Lesson> Lessons() {
    std::vector<Lesson> lessons = {
        {"one_copy", kOneScreen, "", {"start A", "end A"}, {"start A: switched", "end A: restored"}, kFound},
        {"two_copies_the_first_ends_first", kOneScreen, "",
         {"start A", "start B", "end A", "end B"},
         {"start A: switched", "start B: unchanged", "end A: left", "end B: restored"}, kFound},
        {"two_copies_the_second_ends_first", kOneScreen, "",
         {"start A", "start B", "end B", "end A"},
         {"start A: switched", "start B: unchanged", "end B: left", "end A: restored"}, kFound},
        // The next start goes back to what the killed copy found, not to the switched mode.
        {"a_killed_copy_then_the_next_start", kOneScreen, "",
         {"start A", "kill A", "start B", "end B"}, {"start A: switched", "start B: unchanged", "end B: restored"}, kFound},
        {"a_killed_copy_then_a_mode_set_by_hand_stays", kOneScreen, "",
         {"start A", "kill A", "by hand 1280x1024", "start B", "end B"},
         {"start A: switched", "start B: switched", "end B: restored"}, "DP-1 1280x1024+0+0"},
        {"a_killed_copy_put_back_by_its_guard", kOneScreen, "",
         {"start A", "kill A", "guard A"}, {"start A: switched", "guard A: restored"}, kFound},
        {"a_guard_leaves_the_display_to_a_copy_still_running", kOneScreen, "",
         {"start A", "start B", "kill A", "guard A", "end B"},
         {"start A: switched", "start B: unchanged", "guard A: left", "end B: restored"}, kFound},
        // The first copy and its guard killed together: the second sees its claim gone.
        {"the_first_and_its_guard_killed_the_second_ends", kOneScreen, "",
         {"start A", "start B", "kill A", "end B"}, {"start A: switched", "start B: unchanged", "end B: restored"}, kFound},
        {"a_guard_after_a_clean_end_has_nothing_to_do", kOneScreen, "",
         {"start A", "end A", "guard A"}, {"start A: switched", "end A: restored", "guard A: nothing"}, kFound},
        // A record whose holder is gone, the display at the switched size: shared, and its first
        // layout put back.
        {"a_record_left_by_a_killed_copy", kAtSwitched, kLeftByAKilledCopy,
         {"start A", "end A"}, {"start A: unchanged", "end A: restored"}, kFound},
        // The same record while the display shows another size: put back by hand, so stale.
        {"a_stale_record", kOneScreen, kLeftByAKilledCopy,
         {"by hand 1280x1024", "start A", "end A"}, {"start A: switched", "end A: restored"}, "DP-1 1280x1024+0+0"},
        {"another_displays_record_is_dropped", kOneScreen, kAnotherDisplays,
         {"start A", "end A"}, {"start A: switched", "end A: restored"}, kFound, false, "does not fit this display"},
        // Already at the size: nothing switched, and the record no copy wrote is left alone.
        {"a_record_naming_a_mode_the_display_does_not_list_is_dropped", kAtSwitched, kMadeUpMode,
         {"start A", "end A"}, {"start A: unchanged", "end A: nothing"}, kSwitched, true, "does not fit this display"},
        {"a_record_that_does_not_read_is_left_out", kOneScreen, "layout physical\noutput DP-1 x=0\n",
         {"start A", "end A"}, {"start A: switched", "end A: restored"}, kFound, false, "does not read"},
        // A holder whose claim another program holds is not waited for.
        {"a_forged_holder", kAtSwitched, kHeldByAStranger,
         {"start A", "end A"}, {"start A: unchanged", "end A: restored"}, kFound, false, "whose claim another program holds"},
        // A copy in another PID namespace: left switched for it, put back at the next start.
        {"a_holder_unseen_from_here", kAtSwitched, kHeldUnseen,
         {"start A", "end A"}, {"start A: unchanged", "end A: left"}, kSwitched, true, "cannot be seen from here"},
        {"a_wiped_record_the_copy_puts_back_what_it_found", kOneScreen, "",
         {"start A", "wipe", "end A"}, {"start A: switched", "end A: restored"}, kFound},
        {"a_wiped_record_the_guard_puts_back_what_it_was_told", kOneScreen, "",
         {"start A", "wipe", "kill A", "guard A"}, {"start A: switched", "guard A: restored"}, kFound, false,
         "putting back what the program told its guard"},
        {"a_wiped_record_and_a_mode_set_by_hand_the_guard_leaves_it", kOneScreen, "",
         {"start A", "wipe", "by hand 1280x1024", "kill A", "guard A"},
         {"start A: switched", "guard A: nothing"}, "DP-1 1280x1024+0+0", false,
         "the display does not show the switch"},
        // Refused at the switch: nothing changed, no record left behind.
        {"a_refused_switch", kOneScreen, "", {"refuse", "start A", "end A"},
         {"start A: unchanged", "end A: nothing"}, kFound},
        // Refused at the restore: the record stays for the guard, which puts it back.
        {"a_refused_restore_left_to_the_guard", kOneScreen, "",
         {"start A", "refuse", "end A", "guard A"}, {"start A: switched", "end A: failed", "guard A: restored"}, kFound},
        {"a_refused_restore_then_the_next_start", kOneScreen, "",
         {"start A", "refuse", "end A", "kill A", "start B", "end B"},
         {"start A: switched", "end A: failed", "start B: unchanged", "end B: restored"}, kFound, false,
         "refused to put back"},
        // The projector left of the teacher's screen keeps its negative place through the record.
        {"a_projector_at_a_negative_place_through_the_guard", kProjectorLeft, "",
         {"start A", "kill A", "guard A"}, {"start A: switched", "guard A: restored"}, "DP-1 1920x1080+0+0 HDMI-1 1280x1024+-1280+0"},
    };
    // Three copies ending in each order: only the last restores.
    const char* orders[] = {"ABC", "ACB", "BAC", "BCA", "CAB", "CBA"};
    static std::vector<std::string> names;
    names.reserve(std::size(orders));
    for (const char* order : orders) {
        names.push_back(std::string("three_copies_ending_") + order);
        Lesson l{names.back().c_str(), kOneScreen, "", {"start A", "start B", "start C"},
                 {"start A: switched", "start B: unchanged", "start C: unchanged"}, kFound};
        for (int k = 0; k < 3; ++k) {
            const std::string step = std::string("end ") + order[k];
            l.steps.push_back(step);
            l.said.push_back(step + (k < 2 ? ": left" : ": restored"));
        }
        lessons.push_back(l);
    }
    return lessons;
}

INSTANTIATE_TEST_SUITE_P(Lessons, LayoutSwitchTest, testing::ValuesIn(Lessons()),
                         [](const testing::TestParamInfo<Lesson>& info) { return std::string(info.param.name); });

}  // namespace
