// SPDX-License-Identifier: GPL-3.0-or-later
// The plans of the switch and the restore over a display's outputs, on layouts a classroom has:
// as a compositor tells of them, and as RandR does (its CRTCs the outputs' sources, the screen
// sized around them).
#include "display_layout.h"

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The id is spelled from the numbers, as in "1600x900@60000", so two calls with the same arguments
// give equal modes. The refresh is in millihertz: 59950 is 59.95 Hz. The list of scales stays
// empty; a test of scaling fills it in.
OutputMode M(int w, int h, int refresh = 60000) {
    return {std::to_string(w) + "x" + std::to_string(h) + "@" + std::to_string(refresh), w, h, refresh, {}};
}

// Scale, turns and reflections keep the defaults of Output, and a test that needs others sets them
// afterwards. The current mode need not be among the listed modes: nothing here adds it.
Output Screen(const char* name, OutputMode mode, int x, int y, std::vector<OutputMode> modes, bool primary = false,
              const char* source = "") {
    Output o;
    o.name = name;
    o.mode = mode;
    o.modes = std::move(modes);
    o.x = x;
    o.y = y;
    o.primary = primary;
    o.source = source;
    return o;
}

// Leaves the screen unset and the dark list empty, as for a compositor's layout. With logical set,
// places count in scaled pixels rather than in those of the mode.
OutputLayout Layout(std::vector<Output> outputs, bool logical = false) {
    OutputLayout layout;
    layout.outputs = std::move(outputs);
    layout.logical = logical;
    return layout;
}

// As RandR reads it: physical pixels, and the screen around the outputs.
OutputLayout X11(std::vector<Output> outputs, ScreenSize screen, std::vector<std::string> dark = {}) {
    OutputLayout layout = Layout(std::move(outputs));
    layout.screen = screen;
    layout.dark = std::move(dark);
    return layout;
}

// The two 1600x900 modes differ only in refresh, 59.95 and 75 Hz, so that a plan has to choose
// between them by the current refresh.
const std::vector<OutputMode> kTeacherModes = {M(1920, 1080), M(1600, 900, 59950), M(1600, 900, 75000), M(1024, 768)};
const std::vector<OutputMode> kProjectorModes = {M(1280, 1024), M(1024, 768), M(1600, 900)};
// Has no 1600x900, so a screen or a mirror with this list cannot be switched without custom modes.
const std::vector<OutputMode> kOldProjectorModes = {M(1024, 768), M(800, 600)};
// Xorg's dummy driver: every output the same, 1920 x 1080 and 1600 x 900 among them.
const std::vector<OutputMode> kDummyModes = {M(1920, 1080), M(1600, 900), M(1280, 1024), M(1280, 720), M(1024, 768)};

// "NAME WxH+X+Y" for each output of a plan's target.
std::vector<std::string> Placed(const OutputLayout& layout) {
    // Refresh, scale, mode id and source are left out, so a test that cares for them must compare
    // them itself. The plus sign is written even before a negative place: x = -1920 gives
    // "+-1920".
    std::vector<std::string> placed;
    for (const Output& o : layout.outputs)
        placed.push_back(o.name + " " + std::to_string(o.mode.width) + "x" + std::to_string(o.mode.height) + "+" +
                         std::to_string(o.x) + "+" + std::to_string(o.y));
    return placed;
}

// One layout as found and the whole plan expected for it. When nothing is switched, the area is
// still filled in: it is then the part of the present layout where the window goes.
struct SwitchCase {
    const char* name;
    OutputLayout now;
    CustomModes custom;
    std::vector<std::string> target;  // empty: nothing switched
    std::vector<int> area;            // x, y, width, height where the window goes
    // Whether the plan must give a reason for not switching. It tells "already at 1600x900", which
    // is no problem, from "cannot get there", since both have an empty target.
    bool problem;
};

// GoogleTest finds this by the argument's namespace and prints the case's name on a failure
// instead of the bytes of the struct.
void PrintTo(const SwitchCase& c, std::ostream* os) { *os << c.name; }

class PlanSwitchTest : public testing::TestWithParam<SwitchCase> {};

TEST_P(PlanSwitchTest, SwitchesWhatShowsThePictureAndKeepsNeighboursBeside) {
    const SwitchCase& c = GetParam();
    // Every case asks for 1600x900, so the expected targets and areas below rest on that size.
    const SwitchPlan plan = PlanSwitch(c.now, 1600, 900, c.custom);
    // An absent target becomes an empty list here, which is how a case asks that nothing be
    // switched.
    EXPECT_EQ(plan.target ? Placed(*plan.target) : std::vector<std::string>{}, c.target);
    EXPECT_EQ((std::vector<int>{plan.x, plan.y, plan.width, plan.height}), c.area);
    // Only the presence of a reason is compared; its wording is checked once, in
    // SaysWhyAndWhereItStays.
    EXPECT_EQ(!plan.problem.empty(), c.problem) << plan.problem;
    // A switched layout's screen is sized around its outputs when it is set.
    if (plan.target) {
        // The sizes given in the X11 cases belong to the layout before the switch. Carried over,
        // {1920, 2104} would stay around outputs that now reach only 900 + 1024 = 1924 down.
        EXPECT_FALSE(plan.target->screen);
    }
}

// A neighbour beyond the switched output's right or bottom edge moves with that edge: 1920 to 1600
// across, 1080 to 900 down, and 1024 to 1600 when the primary grows. One to the left stays, as the
// primary's origin does not move. Outputs at the same place are mirrors and switch together or not
// at all. In MirrorWithoutTheModeSwitchesNothing, 1280x1024 and 1024x768 share the origin, and the
// area is the 1024x768 that both show.
INSTANTIATE_TEST_SUITE_P(
    Classrooms, PlanSwitchTest,
    testing::Values(
        SwitchCase{"OneScreen", Layout({Screen("DP-1", M(1920, 1080), 0, 0, kTeacherModes)}), CustomModes::No,
                   {"DP-1 1600x900+0+0"}, {0, 0, 1600, 900}, false},
        SwitchCase{"AlreadyThere", Layout({Screen("DP-1", M(1600, 900), 0, 0, kTeacherModes)}), CustomModes::No,
                   {}, {0, 0, 1600, 900}, false},
        SwitchCase{"NoSuchMode", Layout({Screen("DP-1", M(1024, 768), 0, 0, kOldProjectorModes)}), CustomModes::No,
                   {}, {0, 0, 1024, 768}, true},
        SwitchCase{"NoListedModeButCustomAllowed", Layout({Screen("HEADLESS-1", M(1920, 1080), 0, 0, {})}),
                   CustomModes::Allowed, {"HEADLESS-1 1600x900+0+0"}, {0, 0, 1600, 900}, false},
        SwitchCase{"ProjectorRightMovesWithTheEdge",
                   Layout({Screen("DP-1", M(1920, 1080), 0, 0, kTeacherModes, true),
                           Screen("HDMI-1", M(1280, 1024), 1920, 0, kProjectorModes)}),
                   CustomModes::No, {"DP-1 1600x900+0+0", "HDMI-1 1280x1024+1600+0"}, {0, 0, 1600, 900}, false},
        SwitchCase{"ProjectorLeftStays",
                   Layout({Screen("HDMI-1", M(1280, 1024), 0, 0, kProjectorModes),
                           Screen("DP-1", M(1920, 1080), 1280, 0, kTeacherModes, true)}),
                   CustomModes::No, {"HDMI-1 1280x1024+0+0", "DP-1 1600x900+1280+0"}, {1280, 0, 1600, 900}, false},
        SwitchCase{"SmallerPrimaryPushesTheNeighbourAway",
                   Layout({Screen("DP-1", M(1024, 768), 0, 0, kTeacherModes, true),
                           Screen("HDMI-1", M(1280, 1024), 1024, 0, kProjectorModes)}),
                   CustomModes::No, {"DP-1 1600x900+0+0", "HDMI-1 1280x1024+1600+0"}, {0, 0, 1600, 900}, false},
        SwitchCase{"MirrorSwitchedWithIt",
                   Layout({Screen("DP-1", M(1024, 768), 0, 0, kTeacherModes, true),
                           Screen("HDMI-1", M(1024, 768), 0, 0, kProjectorModes)}),
                   CustomModes::No, {"DP-1 1600x900+0+0", "HDMI-1 1600x900+0+0"}, {0, 0, 1600, 900}, false},
        SwitchCase{"MirrorWithoutTheModeSwitchesNothing",
                   Layout({Screen("DP-1", M(1280, 1024), 0, 0, kTeacherModes, true),
                           Screen("VGA-1", M(1024, 768), 0, 0, kOldProjectorModes)}),
                   CustomModes::No, {}, {0, 0, 1024, 768}, true},
        // RandR's layouts, as Xorg's dummy driver and a classroom have them.
        SwitchCase{"X11MirroredOnTwoCrtcs",
                   X11({Screen("DUMMY0", M(1024, 768), 0, 0, kDummyModes, true, "62"),
                        Screen("DUMMY1", M(1024, 768), 0, 0, kDummyModes, false, "63")},
                       {1024, 768, 271, 203}),
                   CustomModes::No, {"DUMMY0 1600x900+0+0", "DUMMY1 1600x900+0+0"}, {0, 0, 1600, 900}, false},
        SwitchCase{"X11ProjectorBelowMovesUpWithTheBottomEdge",
                   X11({Screen("DUMMY0", M(1920, 1080), 0, 0, kDummyModes, true, "62"),
                        Screen("DUMMY1", M(1280, 1024), 0, 1080, kDummyModes, false, "63")},
                       {1920, 2104, 508, 557}),
                   CustomModes::No, {"DUMMY0 1600x900+0+0", "DUMMY1 1280x1024+0+900"}, {0, 0, 1600, 900}, false},
        SwitchCase{"X11PrimaryOnTheSecondOutput",
                   X11({Screen("DUMMY0", M(1280, 1024), 0, 0, kDummyModes, false, "62"),
                        Screen("DUMMY1", M(1920, 1080), 1280, 0, kDummyModes, true, "63")},
                       {3200, 1080, 846, 286}),
                   CustomModes::No, {"DUMMY0 1280x1024+0+0", "DUMMY1 1600x900+1280+0"}, {1280, 0, 1600, 900}, false},
        SwitchCase{"X11Primary1280x720GrowsAndPushesTheProjector",
                   X11({Screen("DUMMY0", M(1280, 720), 0, 0, kDummyModes, true, "62"),
                        Screen("DUMMY1", M(1280, 1024), 1280, 0, kDummyModes, false, "63")},
                       {2560, 1024, 677, 271}),
                   CustomModes::No, {"DUMMY0 1600x900+0+0", "DUMMY1 1280x1024+1600+0"}, {0, 0, 1600, 900}, false},
        SwitchCase{"X11MirrorWithoutTheModeSwitchesNothing",
                   X11({Screen("DUMMY0", M(1024, 768), 0, 0, kDummyModes, true, "62"),
                        Screen("DUMMY1", M(1024, 768), 0, 0, kOldProjectorModes, false, "63")},
                       {1024, 768, 271, 203}),
                   CustomModes::No, {}, {0, 0, 1024, 768}, true}),
    [](const testing::TestParamInfo<SwitchCase>& info) { return std::string(info.param.name); });

// From 74 Hz, the listed 75 Hz is 1 Hz away and 59.95 Hz is 14.05 Hz away, so 75000 is expected
// although it comes second in the list.
TEST(PlanSwitch, PicksTheListedRefreshNearestTheCurrent) {
    OutputLayout now = Layout({Screen("DP-1", M(1920, 1080, 74000), 0, 0, kTeacherModes)});
    const SwitchPlan plan = PlanSwitch(now, 1600, 900, CustomModes::No);
    ASSERT_TRUE(plan.target);
    EXPECT_EQ(plan.target->outputs[0].mode.refreshMilliHz, 75000);
}

// With a logical layout, an output takes up its mode's size divided by its scale, and both the
// neighbour's place and the window's area must be worked out from that.
TEST(PlanSwitch, ScaledLayoutsMeasureInLogicalPixels) {
    OutputLayout now = Layout({Screen("DP-1", M(1920, 1080), 0, 0, kTeacherModes, true),
                               Screen("HDMI-1", M(1280, 1024), 960, 0, kProjectorModes)},
                              true);
    // Set after the layout is built, as Screen takes no scale. The projector keeps its own, so
    // only the primary's width is halved.
    now.outputs[0].scale = 2;
    const SwitchPlan plan = PlanSwitch(now, 1600, 900, CustomModes::No);
    ASSERT_TRUE(plan.target);
    // 1920 / 2 = 960 wide before, 1600 / 2 = 800 after: the projector follows by 160.
    EXPECT_EQ(Placed(*plan.target), (std::vector<std::string>{"DP-1 1600x900+0+0", "HDMI-1 1280x1024+800+0"}));
    // The window's area is logical too: 1600 / 2 = 800 by 900 / 2 = 450. The mode in the target
    // stays in physical pixels.
    EXPECT_EQ((std::vector<int>{plan.x, plan.y, plan.width, plan.height}), (std::vector<int>{0, 0, 800, 450}));
}

// A compositor may accept a scale for one mode and refuse it for another, so the scale has to be
// chosen again with the mode. The original is kept in the layout as found, not computed back from
// the replacement.
TEST(PlanSwitch, AScaleTheNewModeDoesNotTakeGivesWayToTheNearestItDoesAndComesBackExactly) {
    // Mutter at 150 %: 1600x900 takes 1.49254 but not 1.5.
    OutputLayout now = Layout({Screen("LVDS1", M(1920, 1080), 0, 0, kTeacherModes, true)}, true);
    now.outputs[0].scale = 1.5;
    // Each listed mode carries the scales it accepts. The 1600-wide ones lack 1.5; their nearest
    // is 1.49254, off by 0.00746, while 1.75439 is off by 0.25439 and 1.25 by 0.25.
    for (OutputMode& m : now.outputs[0].modes)
        m.scales = m.width == 1600 ? std::vector<double>{1, 1.25, 1.49254, 1.75439} : std::vector<double>{1, 1.5, 2};
    const SwitchPlan plan = PlanSwitch(now, 1600, 900, CustomModes::No);
    ASSERT_TRUE(plan.target);
    EXPECT_DOUBLE_EQ(plan.target->outputs[0].scale, 1.49254);
    // 1600 / 1.49254 = 1072.0, 900 / 1.49254 = 603.0: the area the window is placed in.
    EXPECT_EQ((std::vector<int>{plan.width, plan.height}), (std::vector<int>{1072, 603}));
    // The layout before the switch serves as the original and the plan's target as the present
    // one, as if the switch had gone through. The scale must come back as 1.5, not as the 1.49254
    // now in use.
    const OutputLayout back = PlanRestore(now, *plan.target, "LVDS1");
    ASSERT_EQ(back.outputs.size(), 1U);
    EXPECT_DOUBLE_EQ(back.outputs[0].scale, 1.5);
    EXPECT_EQ(back.outputs[0].mode.width, 1920);
    // A scale the new mode takes stays as it is.
    now.outputs[0].scale = 1.25;
    // 1.25 is in the 1600-wide modes' list, so it is kept exactly rather than moved to a
    // neighbouring value.
    EXPECT_DOUBLE_EQ(PlanSwitch(now, 1600, 900, CustomModes::No).target->outputs[0].scale, 1.25);
}

// Outputs with the same source are fed by one CRTC, which shows a single mode at a time. Their
// plans must therefore agree in refresh and id as well as in size.
TEST(PlanSwitch, AMirrorOnOneCrtcTakesTheSameModeAndKeepsItsSource) {
    // Two outputs of one CRTC list only the modes both can show (as RandR is read).
    const std::vector<OutputMode> shared = {M(1024, 768), M(1600, 900, 60000), M(1600, 900, 50000)};
    // The shared source "62" is what sets this apart from X11MirroredOnTwoCrtcs, where the mirrors
    // have sources of their own.
    OutputLayout now = X11({Screen("VGA-1", M(1024, 768), 0, 0, shared, true, "62"),
                            Screen("HDMI-1", M(1024, 768), 0, 0, shared, false, "62")},
                           {1024, 768, 271, 203});
    const SwitchPlan plan = PlanSwitch(now, 1600, 900, CustomModes::No);
    ASSERT_TRUE(plan.target);
    ASSERT_EQ(plan.target->outputs.size(), 2u);
    // The current mode runs at 60 Hz, so the 60 Hz entry wins over the 50 Hz one of the same size.
    EXPECT_EQ(plan.target->outputs[0].mode, M(1600, 900, 60000));
    EXPECT_EQ(plan.target->outputs[1].mode, plan.target->outputs[0].mode);
    EXPECT_EQ(plan.target->outputs[1].source, "62");
}

// The message names the output, the size that was wanted, and the mode and place it keeps. The
// refresh of 60000 millihertz is written as 60Hz.
TEST(PlanSwitch, SaysWhyAndWhereItStays) {
    const SwitchPlan plan =
        PlanSwitch(Layout({Screen("VNC-0", M(1920, 1080), 0, 0, {M(1920, 1080)})}), 1600, 900, CustomModes::No);
    EXPECT_EQ(plan.problem, "the display VNC-0 lists no 1600x900 mode; staying at 1920x1080@60Hz at 0,0");
}

// A mode recorded before the switch may no longer exist at the restore. The recorded one is
// preferred while it is listed; otherwise the size is kept and the refresh nearest the old one is
// taken.
TEST(PlanRestore, AFirstModeDeletedMeanwhileGivesWayToAListedOneOfItsSize) {
    // Found at a mode added by hand, 1920 x 1080 at 50 Hz (id 90), deleted while switched:
    // what is listed now of that size is 60 and 75 Hz, and 60 is nearer.
    OutputMode added = M(1920, 1080, 50000);
    // An id unlike the spelled-out ones of M, so that the mode stands for one of its own, not for
    // one that the helper would make again.
    added.id = "90";
    const OutputLayout original = Layout({Screen("DP-1", added, 0, 0, {M(1920, 1080), added}, true)});
    // The list of the present layout decides, not the original's. From 50 Hz, 60 is 10 away and 75
    // is 25 away.
    const OutputLayout now =
        Layout({Screen("DP-1", M(1600, 900), 0, 0, {M(1920, 1080, 60000), M(1920, 1080, 75000), M(1600, 900)}, true)});
    const OutputLayout target = PlanRestore(original, now, "DP-1");
    ASSERT_EQ(target.outputs.size(), 1u);
    EXPECT_EQ(target.outputs[0].mode, M(1920, 1080, 60000));
    // Still listed, it is the one put back.
    const OutputLayout kept = Layout({Screen("DP-1", M(1600, 900), 0, 0, {M(1920, 1080), added, M(1600, 900)}, true)});
    // Here the 60 Hz mode is listed first, yet the added one comes back because it can still be
    // found.
    EXPECT_EQ(PlanRestore(original, kept, "DP-1").outputs[0].mode, added);
}

// A restore has two inputs: the layout found before the switch, and the one that stands when the
// program puts it back. They may differ in more than the mode, as a projector can be plugged in or
// pulled out between.
struct RestoreCase {
    const char* name;
    OutputLayout original;
    OutputLayout now;
    // Listed in the order of the plan's outputs, which Placed keeps, so the order is part of what
    // is compared.
    std::vector<std::string> target;
    std::optional<ScreenSize> screen;  // of the target: as found, or nothing (just big enough)
};

void PrintTo(const RestoreCase& c, std::ostream* os) { *os << c.name; }

class PlanRestoreTest : public testing::TestWithParam<RestoreCase> {};

// Compares the places and the screen size separately, since Placed says nothing of the screen.
TEST_P(PlanRestoreTest, PutsBackWhatIsThereAndKeepsWhatCame) {
    const RestoreCase& c = GetParam();
    // The switched output is worked out from the original, not from the present layout: in
    // X11TheSwitchedScreenDarkIsLitAgain it is no longer among the present outputs. The result is
    // dereferenced at once, so a case's original needs at least one output.
    const OutputLayout target = PlanRestore(c.original, c.now, SwitchedOutput(c.original)->name);
    EXPECT_EQ(Placed(target), c.target);
    EXPECT_EQ(target.screen, c.screen);
}

// The mode lists are empty in these cases, and the recorded mode is put back even so. A projector
// that came meanwhile is kept and moved by the edge, 1600 to 1920; one at 1500, which the wider
// teacher's screen would cover, goes to 1920 too. A dark output is lit again when it is the
// switched one (DUMMY0 in the last case), but not when it is the projector (DUMMY1 in the case
// before). The recorded screen size returns only where the same outputs are back in place.
INSTANTIATE_TEST_SUITE_P(
    Classrooms, PlanRestoreTest,
    testing::Values(
        RestoreCase{"AsItWas",
                    Layout({Screen("DP-1", M(1920, 1080), 0, 0, {}, true), Screen("HDMI-1", M(1280, 1024), 1920, 0, {})}),
                    Layout({Screen("DP-1", M(1600, 900), 0, 0, {}, true), Screen("HDMI-1", M(1280, 1024), 1600, 0, {})}),
                    {"DP-1 1920x1080+0+0", "HDMI-1 1280x1024+1920+0"}, std::nullopt},
        RestoreCase{"ProjectorPluggedInMeanwhileMovesBack",
                    Layout({Screen("DP-1", M(1920, 1080), 0, 0, {}, true)}),
                    Layout({Screen("DP-1", M(1600, 900), 0, 0, {}, true), Screen("HDMI-1", M(1280, 1024), 1600, 0, {})}),
                    {"DP-1 1920x1080+0+0", "HDMI-1 1280x1024+1920+0"}, std::nullopt},
        RestoreCase{"ProjectorUnpluggedMeanwhileStaysAway",
                    Layout({Screen("DP-1", M(1920, 1080), 0, 0, {}, true), Screen("HDMI-1", M(1280, 1024), 1920, 0, {})}),
                    Layout({Screen("DP-1", M(1600, 900), 0, 0, {}, true)}), {"DP-1 1920x1080+0+0"}, std::nullopt},
        RestoreCase{"ProjectorBelowFollowsTheBottomEdge",
                    Layout({Screen("DP-1", M(1920, 1080), 0, 0, {}, true)}),
                    Layout({Screen("DP-1", M(1600, 900), 0, 0, {}, true), Screen("HDMI-1", M(1280, 1024), 0, 900, {})}),
                    {"DP-1 1920x1080+0+0", "HDMI-1 1280x1024+0+1080"}, std::nullopt},
        RestoreCase{"OneTheTeacherWouldCoverGoesBesideTheRest",
                    Layout({Screen("DP-1", M(1920, 1080), 0, 0, {}, true)}),
                    Layout({Screen("DP-1", M(1600, 900), 0, 0, {}, true), Screen("HDMI-1", M(1280, 1024), 1500, 0, {})}),
                    {"DP-1 1920x1080+0+0", "HDMI-1 1280x1024+1920+0"}, std::nullopt},
        RestoreCase{"X11SideBySideAsFoundTakesTheScreenAsFound",
                    X11({Screen("DUMMY0", M(1920, 1080), 0, 0, {}, true, "62"),
                         Screen("DUMMY1", M(1280, 1024), 1920, 0, {}, false, "63")},
                        {3200, 1080, 846, 286}),
                    X11({Screen("DUMMY0", M(1600, 900), 0, 0, {}, true, "62"),
                         Screen("DUMMY1", M(1280, 1024), 1600, 0, {}, false, "63")},
                        {2880, 1024, 761, 271}),
                    {"DUMMY0 1920x1080+0+0", "DUMMY1 1280x1024+1920+0"}, ScreenSize{3200, 1080, 846, 286}},
        RestoreCase{"X11AScreenLargerThanTheModeComesBack",
                    X11({Screen("VNC-0", M(1920, 1080), 0, 0, {}, true, "58")}, {2020, 1130, 534, 299}),
                    X11({Screen("VNC-0", M(1600, 900), 0, 0, {}, true, "58")}, {1600, 900, 423, 238}),
                    {"VNC-0 1920x1080+0+0"}, ScreenSize{2020, 1130, 534, 299}},
        RestoreCase{"X11ProjectorPluggedInMeanwhileSizesTheScreenAround",
                    X11({Screen("DUMMY0", M(1920, 1080), 0, 0, {}, true, "62")}, {1920, 1080, 508, 286}),
                    X11({Screen("DUMMY0", M(1600, 900), 0, 0, {}, true, "62"),
                         Screen("DUMMY1", M(1280, 1024), 1600, 0, {}, false, "63")},
                        {2880, 1024, 761, 271}),
                    {"DUMMY0 1920x1080+0+0", "DUMMY1 1280x1024+1920+0"}, std::nullopt},
        RestoreCase{"X11ProjectorUnpluggedMeanwhile",
                    X11({Screen("DUMMY0", M(1920, 1080), 0, 0, {}, true, "62"),
                         Screen("DUMMY1", M(1280, 1024), 1920, 0, {}, false, "63")},
                        {3200, 1080, 846, 286}),
                    X11({Screen("DUMMY0", M(1600, 900), 0, 0, {}, true, "62")}, {1600, 900, 423, 238}, {"DUMMY1"}),
                    {"DUMMY0 1920x1080+0+0"}, std::nullopt},
        RestoreCase{"X11TheSwitchedScreenDarkIsLitAgain",
                    X11({Screen("DUMMY0", M(1920, 1080), 0, 0, {}, true, "62")}, {1920, 1080, 508, 286}),
                    X11({Screen("DUMMY1", M(1280, 1024), 0, 0, {}, false, "63")}, {1280, 1024, 339, 271}, {"DUMMY0"}),
                    {"DUMMY0 1920x1080+0+0", "DUMMY1 1280x1024+1920+0"}, std::nullopt}),
    [](const testing::TestParamInfo<RestoreCase>& info) { return std::string(info.param.name); });

// Each copy below differs from the found layout in one respect only, so a failure points to the
// very field that Shows passed over.
TEST(Shows, TellsApartWhatAPersonWouldSee) {
    const OutputLayout found = X11({Screen("VNC-0", M(1920, 1080), 0, 0, {}, true, "58")}, {1920, 1080, 508, 286});
    EXPECT_TRUE(Shows(found, found));
    // Size, refresh and place all agree here, and the id alone must make the difference.
    OutputLayout twin = found;  // another mode of the same size and refresh: RandR's twin
    twin.outputs[0].mode.id = "1316";
    EXPECT_FALSE(Shows(twin, found));
    OutputLayout slower = found;
    slower.outputs[0].mode.refreshMilliHz = 50000;
    EXPECT_FALSE(Shows(slower, found));
    OutputLayout turned = found;
    turned.outputs[0].quarterTurns = 2;
    EXPECT_FALSE(Shows(turned, found));
    OutputLayout mirrored = found;
    mirrored.outputs[0].reflectY = true;
    EXPECT_FALSE(Shows(mirrored, found));
    OutputLayout wider = found;
    // The screen is optional; it can be reached directly because the found layout was built with
    // one.
    wider.screen->width = 2020;
    EXPECT_FALSE(Shows(wider, found));
    OutputLayout noPrimary = found;
    noPrimary.outputs[0].primary = false;
    EXPECT_FALSE(Shows(noPrimary, found));
    // A plan that leaves the screen to be sized is shown by any screen.
    OutputLayout anyScreen = found;
    anyScreen.screen.reset();
    // The order of the arguments matters: first what the display has, then what was planned. The
    // 2020-wide screen failed against a plan that names 1920, and passes against one that names
    // none.
    EXPECT_TRUE(Shows(wider, anyScreen));
}

// Sends a layout with unusual values in its fields through FormatLayout and ParseLayout, and
// expects each to come back, defaults included.
TEST(LayoutRecord, ReadsBackWhatItWrote) {
    // The second output's name has spaces in it, while a record's line parts its fields by spaces.
    // The name must come back whole all the same.
    OutputLayout layout = X11({Screen("DP-1", M(1920, 1080), 0, 0, {}, true, "62"),
                               Screen("Dell Inc. U2412M", M(1280, 1024, 75020), 1920, 0, {}, false, "63")},
                              {3200, 1080, 846, 286}, {"HDMI-1"});
    layout.logical = true;
    layout.outputs[1].scale = 1.25;
    layout.outputs[1].quarterTurns = 3;
    layout.outputs[1].reflectX = true;
    // A space and a percent sign in one id: both must be carried through the line and restored as
    // they were.
    layout.outputs[1].mode.id = "mode 7 %";
    const auto back = ParseLayout(FormatLayout(layout));
    ASSERT_TRUE(back);
    EXPECT_TRUE(back->logical);
    EXPECT_EQ(back->screen, layout.screen);
    EXPECT_EQ(back->dark, layout.dark);
    ASSERT_EQ(back->outputs.size(), 2u);
    const Output& o = back->outputs[1];
    EXPECT_EQ(o.name, "Dell Inc. U2412M");
    EXPECT_EQ(o.mode, layout.outputs[1].mode);
    // 1.25 is exact in binary, so a plain comparison is enough; 4.0 / 3, which is not, is tried in
    // the locale test.
    EXPECT_EQ(o.scale, 1.25);
    EXPECT_EQ(o.quarterTurns, 3);
    EXPECT_TRUE(o.reflectX);
    EXPECT_FALSE(o.reflectY);
    EXPECT_EQ(o.source, "63");
    EXPECT_TRUE(back->outputs[0].primary);
    // Ties the record to its use: a layout read back must count as the one that was written.
    EXPECT_TRUE(Shows(*back, layout));
}

// Outputs left of or above the primary stand at negative places (GNOME, KDE, RandR's CRTCs
// beside a mirrored pair): the record keeps every place RandR and the compositors can give, and
// refuses only one beyond them.
TEST(LayoutRecord, PlacesOnEitherSideOfTheOriginReadBackUpToTheirRange) {
    // A place for the second output, and whether a record that holds it may be read.
    struct Place {
        int x;
        int y;
        bool reads;
    };
    // The accepted range is -32767 to 32767 on both axes. The values one step outside are tried on
    // each axis and side, with the other axis at 0, so that a single bad coordinate has to be
    // enough for a refusal.
    for (const Place& p : {Place{-1920, 0, true}, Place{0, -1080, true}, Place{-1280, -1024, true},
                           Place{32767, 32767, true}, Place{-32767, -32767, true}, Place{32768, 0, false},
                           Place{-32768, 0, false}, Place{0, 32768, false}, Place{0, -32768, false}}) {
        // Adds the place to any failure message in this round of the loop.
        SCOPED_TRACE(std::to_string(p.x) + "," + std::to_string(p.y));
        OutputLayout layout = Layout({Screen("eDP-1", M(1920, 1080), 0, 0, {}, true),
                                      Screen("HDMI-1", M(1280, 1024), p.x, p.y, {})},
                                     true);
        std::string why;
        const auto back = ParseLayout(FormatLayout(layout), &why);
        // Stops the test on a mismatch, as the lines below read the result only when there is one.
        ASSERT_EQ(back.has_value(), p.reads) << why;
        if (!p.reads) {
            // FormatLayout writes such a place without complaint, and it is the reading that
            // refuses it. The reason must name the output concerned, not merely say that the
            // record is bad.
            EXPECT_NE(why.find("HDMI-1 has a place"), std::string::npos) << why;
            continue;
        }
        // For x = -1920 the expected text is "HDMI-1 1280x1024+-1920+0", matching the way Placed
        // joins its parts.
        EXPECT_EQ(Placed(*back), (std::vector<std::string>{
                                     "eDP-1 1920x1080+0+0",
                                     "HDMI-1 1280x1024+" + std::to_string(p.x) + "+" + std::to_string(p.y)}));
    }
}

// A record is taken whole or not at all: a layout read in part could leave out an output or put it
// in the wrong place.
TEST(LayoutRecord, ALineThatDoesNotReadSpoilsTheWholeRecord) {
    const std::string good = "output DP-1 x=0 y=0 mode=1920x1080@60000 id=61 scale=1 turns=0 reflect=none primary=1 source=62";
    // Shows first that the base line reads, so the refusals below come from what each record
    // changes and not from the line itself.
    ASSERT_TRUE(ParseLayout({"layout physical", good}));
    // The first records break the structure: no output, no layout line, two of them, or an unknown
    // kind. Then come a screen without its millimetres or with a height of 0, and the same output
    // twice. The output lines that follow spoil a value (turns run from 0 to 3, and a scale must
    // be a number above 0) or have a field missing, added or repeated. The last ones hold a
    // percent sign with no proper code after it, a dark line without a name and a line of an
    // unknown kind.
    for (const std::vector<std::string>& lines : std::vector<std::vector<std::string>>{
             {"layout logical"},
             {good},
             {"layout physical", "layout physical", good},
             {"layout sideways", good},
             {"layout physical", "screen 1920x1080", good},
             {"layout physical", "screen 1920x0 mm=508x286", good},
             {"layout physical", good, good},
             {"layout physical", "output DP-1 x=0 y=0 mode=1920by1080@60000 id=61 scale=1 turns=0 reflect=none primary=1 source=62"},
             {"layout physical", "output DP-1 x=0 y=0 mode=1920x1080@60000 id=61 scale=1 turns=4 reflect=none primary=1 source=62"},
             {"layout physical", "output DP-1 x=0 y=0 mode=1920x1080@60000 id=61 scale=0 turns=0 reflect=none primary=1 source=62"},
             {"layout physical", "output DP-1 x=0 y=0 mode=1920x1080@60000 id=61 scale=nan turns=0 reflect=none primary=1 source=62"},
             {"layout physical", "output DP-1 x=2147483647 y=0 mode=1920x1080@60000 id=61 scale=1 turns=0 reflect=none primary=1 source=62"},
             {"layout physical", "output DP-1 x=0 y=0 mode=1920x1080@60000 id=61 scale=1 turns=0 reflect=z primary=1 source=62"},
             {"layout physical", "output DP-1 x=0 y=0 mode=1920x1080@60000 id=61 scale=1 turns=0 reflect=none primary=1"},
             {"layout physical", good + " extra=1"},
             {"layout physical", "output DP-1 x=0 x=0 mode=1920x1080@60000 id=61 scale=1 turns=0 reflect=none primary=1"},
             {"layout physical", "output DP%1 x=0 y=0 mode=1920x1080@60000 id=61 scale=1 turns=0 reflect=none primary=1 source=62"},
             {"layout physical", good, "dark"},
             {"layout physical", good, "crtc 63 mode=61 rotation=1 x=0 y=0 outputs=59"},
         }) {
        std::string why;
        // The last line is added to the message because it is the spoiled one in most of the
        // records.
        EXPECT_FALSE(ParseLayout(lines, &why)) << lines.back();
        // A refusal without a reason counts as a failure too.
        EXPECT_FALSE(why.empty()) << lines.back();
    }
}

// The toolkit takes the user's locale, whose decimal point is a comma in Russian: the record
// must read and write its scales the same there.
TEST(LayoutRecord, ItsScalesReadTheSameInARussianLocale) {
    // The process id in the name keeps test runs going on at the same time out of each other's
    // directory.
    const auto locales = std::filesystem::temp_directory_path() / ("natural-chains-locale-" + std::to_string(::getpid()));
    std::filesystem::create_directories(locales);
    const std::string make = "localedef -i ru_RU -f UTF-8 " + (locales / "ru_RU.UTF-8").string() + " 2>/dev/null";
    // The locale is built here because a machine may not have it installed. Without localedef or
    // its source files the test fails rather than passing untried.
    ASSERT_EQ(std::system(make.c_str()), 0) << "localedef could not make ru_RU.UTF-8 (the locales package)";
    ::setenv("LOCPATH", locales.c_str(), 1);
    // LOCPATH has to be set before this call, as the C library looks there for the locale when it
    // is asked for.
    ASSERT_NE(std::setlocale(LC_ALL, "ru_RU.UTF-8"), nullptr);
    // Makes sure that the comma is really in force; with a point, the checks below would pass
    // without proving anything.
    ASSERT_STREQ(std::localeconv()->decimal_point, ",");

    // Under the comma, a reader that follows the locale would stop at the point in "1.25" and get
    // 1.
    const auto read = ParseLayout({"layout logical",
                                   "output DP-1 x=0 y=0 mode=1920x1080@60000 id=61 scale=1.25 turns=0 reflect=none primary=1 source=-"});
    OutputLayout third;
    third.logical = true;
    third.outputs.push_back(Output{});
    third.outputs[0].name = "DP-1";
    third.outputs[0].mode = {"61", 1920, 1080, 60000, {}};
    // A third has no finite expansion in binary or decimal, so this scale also tests whether
    // enough digits are written.
    third.outputs[0].scale = 4.0 / 3;
    third.outputs[0].primary = true;
    const std::vector<std::string> written = FormatLayout(third);
    const auto back = ParseLayout(written);

    // The results are gathered first and the locale is put back before they are checked: a failed
    // ASSERT leaves the function at once, and the tests after it would otherwise run with the
    // comma.
    std::setlocale(LC_ALL, "C");
    ::unsetenv("LOCPATH");
    std::filesystem::remove_all(locales);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->outputs[0].scale, 1.25);
    // One line for the layout and one for its single output; the check also guards the index used
    // next.
    ASSERT_EQ(written.size(), 2u);
    // A scale written with the locale's comma, as "1,3333", would not be found.
    EXPECT_NE(written[1].find(" scale=1.3333"), std::string::npos) << written[1];
    ASSERT_TRUE(back);
    // Exact equality is meant: the digits written must lead back to the very same double, not to
    // one close by.
    EXPECT_EQ(back->outputs[0].scale, 4.0 / 3);
}

}  // namespace
