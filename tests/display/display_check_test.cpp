/*
 * Puts XDisplayForQt through starts of the program, each a command line with DISPLAY,
 * QT_QPA_PLATFORM and WAYLAND_DISPLAY set or unset beforehand, and compares the X display it
 * names. A result of nullopt means that Qt is not certain to use xcb; an empty string means xcb
 * with no display named. The variables belong to the whole process and are not put back, so a test
 * sets or unsets each one it depends on before the call.
 */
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
    std::optional<std::string> expected;
};

void SetOrUnset(const char* variable, const char* value) {
    if (value != nullptr) setenv(variable, value, 1);
    else unsetenv(variable);
}

class XDisplayForQtTest : public testing::TestWithParam<Start> {};

TEST_P(XDisplayForQtTest, NamesTheDisplayOnlyWhenQtWillUseXcb) {
    const Start& start = GetParam();
    setenv("DISPLAY", ":7", 1);
    SetOrUnset("QT_QPA_PLATFORM", start.qpaPlatform);
    SetOrUnset("WAYLAND_DISPLAY", start.waylandDisplay);
    std::vector<const char*> argv = {"natural-chains"};
    argv.insert(argv.end(), start.argv.begin(), start.argv.end());
    EXPECT_EQ(XDisplayForQt(static_cast<int>(argv.size()), argv.data()), start.expected);
}

// The command line outranks the variables: -platform offscreen beats QT_QPA_PLATFORM=xcb, and
// -display :3 beats DISPLAY=:7. A -platform that ends the line has no value, so the variables
// decide and :7 comes back.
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
        Start{"ArgumentWithoutValueIgnored", {"-platform"}, nullptr, nullptr, ":7"}),
    [](const testing::TestParamInfo<Start>& info) { return std::string(info.param.name); });

TEST(XDisplayForQt, AnUnsetDisplayIsEmpty) {
    unsetenv("DISPLAY");
    unsetenv("QT_QPA_PLATFORM");
    unsetenv("WAYLAND_DISPLAY");
    const char* argv[] = {"natural-chains"};
    EXPECT_EQ(XDisplayForQt(1, argv), "");
}

}  // namespace
