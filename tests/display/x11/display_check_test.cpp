// SPDX-License-Identifier: GPL-3.0-or-later
#include "display_check.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace {

// One start of the program: its command line and the variables that choose Qt's platform.
struct Start {
    const char* name;
    std::vector<const char*> argv;
    const char* qpaPlatform;     // nullptr: unset
    const char* waylandDisplay;  // nullptr: unset
    // nullopt means Qt will not use xcb, so there is no X display to check. An empty string is a
    // different answer: xcb is used, but no display is named.
    std::optional<std::string> expected;
};

// Null removes the variable instead of setting it to an empty string, as the two can mean
// different things to a reader. The environment outlives each test, so every case sets or clears
// the variables it depends on; the 1 makes setenv replace a value left by an earlier case.
void SetOrUnset(const char* variable, const char* value) {
    if (value != nullptr) setenv(variable, value, 1);
    else unsetenv(variable);
}

class XDisplayForQtTest : public testing::TestWithParam<Start> {};

// DISPLAY is ":7" in every case, so an expected ":3" can only have come from the command line.
TEST_P(XDisplayForQtTest, NamesTheDisplayOnlyWhenQtWillUseXcb) {
    const Start& start = GetParam();
    setenv("DISPLAY", ":7", 1);
    SetOrUnset("QT_QPA_PLATFORM", start.qpaPlatform);
    SetOrUnset("WAYLAND_DISPLAY", start.waylandDisplay);
    std::vector<const char*> argv = {"natural-chains"};
    argv.insert(argv.end(), start.argv.begin(), start.argv.end());
    EXPECT_EQ(XDisplayForQt(static_cast<int>(argv.size()), argv.data()), start.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Starts, XDisplayForQtTest,
    testing::Values(
        Start{"NothingNamed", {}, nullptr, nullptr, ":7"},
        Start{"XcbNamed", {}, "xcb", nullptr, ":7"},
        Start{"XcbWithOptions", {}, "xcb:nograb", nullptr, ":7"},
        Start{"XcbEvenWithWayland", {}, "xcb", "wayland-0", ":7"},
        Start{"MaybeWaylandWhenItIsThere", {}, nullptr, "wayland-0", std::nullopt},
        Start{"AnotherPlatform", {}, "offscreen", nullptr, std::nullopt},
        Start{"AListToFallBackAlong", {}, "xcb;offscreen", nullptr, std::nullopt},
        Start{"PlatformArgumentOverVariable", {"-platform", "offscreen"}, "xcb", nullptr, std::nullopt},
        Start{"PlatformArgumentWithTwoDashes", {"--platform", "xcb"}, "offscreen", nullptr, ":7"},
        Start{"DisplayArgumentOverVariable", {"-display", ":3"}, nullptr, nullptr, ":3"},
        Start{"ArgumentWithoutValueIgnored", {"-platform"}, nullptr, nullptr, ":7"},
        // "-platform" is the title here, as Qt reads it: Qt goes to xcb, and so does the check.
        Start{"APlatformOptionAsAnotherOptionsValue", {"-title", "-platform", "offscreen"}, nullptr, nullptr, ":7"},
        Start{"ADisplayOptionAsAnotherOptionsValue", {"-qwindowtitle", "-display", ":3"}, nullptr, nullptr, ":7"}),
    [](const testing::TestParamInfo<Start>& info) { return std::string(info.param.name); });

// With no platform chosen and no Wayland display the answer is still xcb, so the result is an
// empty string and not nullopt. The other two variables are cleared because earlier cases in the
// same process may have left them set.
TEST(XDisplayForQt, AnUnsetDisplayIsEmpty) {
    unsetenv("DISPLAY");
    unsetenv("QT_QPA_PLATFORM");
    unsetenv("WAYLAND_DISPLAY");
    const char* argv[] = {"natural-chains"};
    EXPECT_EQ(XDisplayForQt(1, argv), "");
}

}  // namespace

// Whether a Wayland session's program is sent to XWayland, and what Qt then finds.
struct Session {
    // One start in a session, with the three variables it sees; a null pointer leaves that
    // variable unset.
    const char* name;
    std::vector<const char*> argv;
    const char* qpaPlatform;
    const char* waylandDisplay;
    // Must not be null in a row where toXWayland is true, since the test builds a std::string from
    // it there.
    const char* display;
    bool toXWayland;
};

class PreferXWaylandTest : public testing::TestWithParam<Session> {};

// PreferXWayland answers through its result and also through the environment: when it says yes,
// QT_QPA_PLATFORM must have become "xcb". When it says no, the variable must be as the row set it,
// unset included.
TEST_P(PreferXWaylandTest, OnlyWhenBothAreThereAndNothingIsChosen) {
    const Session& session = GetParam();
    SetOrUnset("QT_QPA_PLATFORM", session.qpaPlatform);
    SetOrUnset("WAYLAND_DISPLAY", session.waylandDisplay);
    SetOrUnset("DISPLAY", session.display);
    std::vector<const char*> argv = {"natural-chains"};
    argv.insert(argv.end(), session.argv.begin(), session.argv.end());
    const int argc = static_cast<int>(argv.size());
    EXPECT_EQ(PreferXWayland(argc, argv.data()), session.toXWayland);
    // Read only after the call, which may have changed the variable.
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    if (session.toXWayland) {
        EXPECT_STREQ(platform, "xcb");
        // The display check that follows then asks the XWayland server.
        EXPECT_EQ(XDisplayForQt(argc, argv.data()), std::string(session.display));
    } else {
        // Comparing the char pointers would compare addresses. As optional strings they compare by
        // text, and an unset variable stays distinct from an empty one.
        auto text = [](const char* value) { return value == nullptr ? std::nullopt : std::optional<std::string>(value); };
        EXPECT_EQ(text(platform), text(session.qpaPlatform));
    }
}

// The first row is the only one to expect XWayland: both displays are there and no platform is
// chosen. Each other row takes away one of those conditions, the last two by naming a platform in
// the variable or on the command line.
INSTANTIATE_TEST_SUITE_P(
    Sessions, PreferXWaylandTest,
    testing::Values(Session{"WaylandWithXWayland", {}, nullptr, "wayland-0", ":1", true},
                    Session{"WaylandAlone", {}, nullptr, "wayland-0", nullptr, false},
                    Session{"X11Alone", {}, nullptr, nullptr, ":0", false},
                    Session{"PlatformChosenByVariable", {}, "wayland", "wayland-0", ":1", false},
                    Session{"PlatformChosenOnTheCommandLine", {"-platform", "wayland"}, nullptr, "wayland-0", ":1", false}),
    [](const testing::TestParamInfo<Session>& info) { return std::string(info.param.name); });
