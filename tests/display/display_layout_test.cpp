// SPDX-License-Identifier: GPL-3.0-or-later
// The plans of the Wayland switch over a compositor's outputs, on layouts a classroom has.
#include "display_layout.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

OutputMode M(int w, int h, int refresh = 60000) {
    return {std::to_string(w) + "x" + std::to_string(h) + "@" + std::to_string(refresh), w, h, refresh};
}

Output Screen(const char* name, OutputMode mode, int x, int y, std::vector<OutputMode> modes, bool primary = false) {
    Output o;
    o.name = name;
    o.mode = mode;
    o.modes = std::move(modes);
    o.x = x;
    o.y = y;
    o.primary = primary;
    return o;
}

const std::vector<OutputMode> kTeacherModes = {M(1920, 1080), M(1600, 900, 59950), M(1600, 900, 75000), M(1024, 768)};
const std::vector<OutputMode> kProjectorModes = {M(1280, 1024), M(1024, 768), M(1600, 900)};
const std::vector<OutputMode> kOldProjectorModes = {M(1024, 768), M(800, 600)};

// "NAME WxH+X+Y" for each output of a plan's target.
std::vector<std::string> Placed(const OutputLayout& layout) {
    std::vector<std::string> placed;
    for (const Output& o : layout.outputs)
        placed.push_back(o.name + " " + std::to_string(o.mode.width) + "x" + std::to_string(o.mode.height) + "+" +
                         std::to_string(o.x) + "+" + std::to_string(o.y));
    return placed;
}

struct SwitchCase {
    const char* name;
    OutputLayout now;
    CustomModes custom;
    std::vector<std::string> target;  // empty: nothing switched
    std::vector<int> area;            // x, y, width, height where the window goes
    bool problem;
};

class PlanSwitchTest : public testing::TestWithParam<SwitchCase> {};

TEST_P(PlanSwitchTest, SwitchesWhatShowsThePictureAndKeepsNeighboursBeside) {
    const SwitchCase& c = GetParam();
    const SwitchPlan plan = PlanSwitch(c.now, 1600, 900, c.custom);
    EXPECT_EQ(plan.target ? Placed(*plan.target) : std::vector<std::string>{}, c.target);
    EXPECT_EQ((std::vector<int>{plan.x, plan.y, plan.width, plan.height}), c.area);
    EXPECT_EQ(!plan.problem.empty(), c.problem) << plan.problem;
}

INSTANTIATE_TEST_SUITE_P(
    Classrooms, PlanSwitchTest,
    testing::Values(
        SwitchCase{"OneScreen", {{Screen("DP-1", M(1920, 1080), 0, 0, kTeacherModes)}}, CustomModes::No,
                   {"DP-1 1600x900+0+0"}, {0, 0, 1600, 900}, false},
        SwitchCase{"AlreadyThere", {{Screen("DP-1", M(1600, 900), 0, 0, kTeacherModes)}}, CustomModes::No,
                   {}, {0, 0, 1600, 900}, false},
        SwitchCase{"NoSuchMode", {{Screen("DP-1", M(1024, 768), 0, 0, kOldProjectorModes)}}, CustomModes::No,
                   {}, {0, 0, 1024, 768}, true},
        SwitchCase{"NoListedModeButCustomAllowed", {{Screen("HEADLESS-1", M(1920, 1080), 0, 0, {})}},
                   CustomModes::Allowed, {"HEADLESS-1 1600x900+0+0"}, {0, 0, 1600, 900}, false},
        SwitchCase{"ProjectorRightMovesWithTheEdge",
                   {{Screen("DP-1", M(1920, 1080), 0, 0, kTeacherModes, true),
                     Screen("HDMI-1", M(1280, 1024), 1920, 0, kProjectorModes)}},
                   CustomModes::No, {"DP-1 1600x900+0+0", "HDMI-1 1280x1024+1600+0"}, {0, 0, 1600, 900}, false},
        SwitchCase{"ProjectorLeftStays",
                   {{Screen("HDMI-1", M(1280, 1024), 0, 0, kProjectorModes),
                     Screen("DP-1", M(1920, 1080), 1280, 0, kTeacherModes, true)}},
                   CustomModes::No, {"HDMI-1 1280x1024+0+0", "DP-1 1600x900+1280+0"}, {1280, 0, 1600, 900}, false},
        SwitchCase{"SmallerPrimaryPushesTheNeighbourAway",
                   {{Screen("DP-1", M(1024, 768), 0, 0, kTeacherModes, true),
                     Screen("HDMI-1", M(1280, 1024), 1024, 0, kProjectorModes)}},
                   CustomModes::No, {"DP-1 1600x900+0+0", "HDMI-1 1280x1024+1600+0"}, {0, 0, 1600, 900}, false},
        SwitchCase{"MirrorSwitchedWithIt",
                   {{Screen("DP-1", M(1024, 768), 0, 0, kTeacherModes, true),
                     Screen("HDMI-1", M(1024, 768), 0, 0, kProjectorModes)}},
                   CustomModes::No, {"DP-1 1600x900+0+0", "HDMI-1 1600x900+0+0"}, {0, 0, 1600, 900}, false},
        SwitchCase{"MirrorWithoutTheModeSwitchesNothing",
                   {{Screen("DP-1", M(1280, 1024), 0, 0, kTeacherModes, true),
                     Screen("VGA-1", M(1024, 768), 0, 0, kOldProjectorModes)}},
                   CustomModes::No, {}, {0, 0, 1024, 768}, true}),
    [](const testing::TestParamInfo<SwitchCase>& info) { return std::string(info.param.name); });

TEST(PlanSwitch, PicksTheListedRefreshNearestTheCurrent) {
    OutputLayout now{{Screen("DP-1", M(1920, 1080, 74000), 0, 0, kTeacherModes)}};
    const SwitchPlan plan = PlanSwitch(now, 1600, 900, CustomModes::No);
    ASSERT_TRUE(plan.target);
    EXPECT_EQ(plan.target->outputs[0].mode.refreshMilliHz, 75000);
}

TEST(PlanSwitch, ScaledLayoutsMeasureInLogicalPixels) {
    OutputLayout now{{Screen("DP-1", M(1920, 1080), 0, 0, kTeacherModes, true),
                      Screen("HDMI-1", M(1280, 1024), 960, 0, kProjectorModes)},
                     true};
    now.outputs[0].scale = 2;
    const SwitchPlan plan = PlanSwitch(now, 1600, 900, CustomModes::No);
    ASSERT_TRUE(plan.target);
    // 1920 / 2 = 960 wide before, 1600 / 2 = 800 after: the projector follows by 160.
    EXPECT_EQ(Placed(*plan.target), (std::vector<std::string>{"DP-1 1600x900+0+0", "HDMI-1 1280x1024+800+0"}));
    EXPECT_EQ((std::vector<int>{plan.x, plan.y, plan.width, plan.height}), (std::vector<int>{0, 0, 800, 450}));
}

struct RestoreCase {
    const char* name;
    OutputLayout original;
    OutputLayout now;
    std::vector<std::string> target;
};

class PlanRestoreTest : public testing::TestWithParam<RestoreCase> {};

TEST_P(PlanRestoreTest, PutsBackWhatIsThereAndKeepsWhatCame) {
    const RestoreCase& c = GetParam();
    EXPECT_EQ(Placed(PlanRestore(c.original, c.now, "DP-1")), c.target);
}

INSTANTIATE_TEST_SUITE_P(
    Classrooms, PlanRestoreTest,
    testing::Values(
        RestoreCase{"AsItWas",
                    {{Screen("DP-1", M(1920, 1080), 0, 0, {}, true), Screen("HDMI-1", M(1280, 1024), 1920, 0, {})}},
                    {{Screen("DP-1", M(1600, 900), 0, 0, {}, true), Screen("HDMI-1", M(1280, 1024), 1600, 0, {})}},
                    {"DP-1 1920x1080+0+0", "HDMI-1 1280x1024+1920+0"}},
        RestoreCase{"ProjectorPluggedInMeanwhileMovesBack",
                    {{Screen("DP-1", M(1920, 1080), 0, 0, {}, true)}},
                    {{Screen("DP-1", M(1600, 900), 0, 0, {}, true), Screen("HDMI-1", M(1280, 1024), 1600, 0, {})}},
                    {"DP-1 1920x1080+0+0", "HDMI-1 1280x1024+1920+0"}},
        RestoreCase{"ProjectorUnpluggedMeanwhileStaysAway",
                    {{Screen("DP-1", M(1920, 1080), 0, 0, {}, true), Screen("HDMI-1", M(1280, 1024), 1920, 0, {})}},
                    {{Screen("DP-1", M(1600, 900), 0, 0, {}, true)}},
                    {"DP-1 1920x1080+0+0"}},
        RestoreCase{"ProjectorBelowFollowsTheBottomEdge",
                    {{Screen("DP-1", M(1920, 1080), 0, 0, {}, true)}},
                    {{Screen("DP-1", M(1600, 900), 0, 0, {}, true), Screen("HDMI-1", M(1280, 1024), 0, 900, {})}},
                    {"DP-1 1920x1080+0+0", "HDMI-1 1280x1024+0+1080"}},
        RestoreCase{"OneTheTeacherWouldCoverGoesBesideTheRest",
                    {{Screen("DP-1", M(1920, 1080), 0, 0, {}, true)}},
                    {{Screen("DP-1", M(1600, 900), 0, 0, {}, true), Screen("HDMI-1", M(1280, 1024), 1500, 0, {})}},
                    {"DP-1 1920x1080+0+0", "HDMI-1 1280x1024+1920+0"}}),
    [](const testing::TestParamInfo<RestoreCase>& info) { return std::string(info.param.name); });

TEST(LayoutRecord, ReadsBackWhatItWrote) {
    OutputLayout layout{{Screen("DP-1", M(1920, 1080), 0, 0, {}, true), Screen("HDMI-1", M(1280, 1024, 75020), 1920, 0, {})},
                        true};
    layout.outputs[1].scale = 1.25;
    layout.outputs[1].sideways = true;
    const auto back = ParseLayout(FormatLayout(layout));
    ASSERT_TRUE(back);
    EXPECT_TRUE(back->logical);
    ASSERT_EQ(back->outputs.size(), 2u);
    EXPECT_EQ(back->outputs[1].mode, layout.outputs[1].mode);
    EXPECT_EQ(back->outputs[1].scale, 1.25);
    EXPECT_TRUE(back->outputs[1].sideways);
    EXPECT_TRUE(back->outputs[0].primary);
    EXPECT_EQ(Placed(*back), Placed(layout));
}

TEST(LayoutRecord, ALineThatDoesNotReadSpoilsTheWholeRecord) {
    for (const std::vector<std::string>& lines :
         {std::vector<std::string>{"layout logical"}, {"output DP-1 0 0 1920x1080@60000 id= 1 0 1"},
          {"layout logical", "output DP-1 0 0 1920by1080 id= 1 0 1"}, {"layout sideways", "output DP-1 0 0 1920x1080@60000 id= 1 0 1"},
          {"layout logical", "screen 1920x1080"}})
        EXPECT_FALSE(ParseLayout(lines)) << lines.back();
}

}  // namespace
