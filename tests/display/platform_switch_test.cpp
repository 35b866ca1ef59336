// SPDX-License-Identifier: GPL-3.0-or-later
// Which backend switches a session, from the platform's name and the environment alone.
#include "platform_switch.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Each row pairs a session with the backend BackendOfSession must choose for it and with whether
// it must report a line. The session is built from three strings: the platform name, then the
// Wayland and X11 display names, where an empty string stands for a display that is not there.
struct SessionCase {
    const char* name;
    DisplaySession session;
    DisplayBackend backend;
    bool told;  // a line on stderr says why nothing switches
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the same namespace as
// SessionCase. A failure then prints the row's name.
void PrintTo(const SessionCase& c, std::ostream* os) { *os << c.name; }

class BackendOfSessionTest : public testing::TestWithParam<SessionCase> {};

TEST_P(BackendOfSessionTest, PicksTheBackendTheSessionOffers) {
    const SessionCase& c = GetParam();
    // The callback gets a string_view, so each line is copied into a string that is still valid
    // once the call has returned.
    std::vector<std::string> lines;
    EXPECT_EQ(BackendOfSession(c.session, [&](std::string_view line) { lines.emplace_back(line); }), c.backend);
    // front() on an empty vector is undefined, hence the check before the reported line is added
    // to the failure message.
    EXPECT_EQ(!lines.empty(), c.told) << (lines.empty() ? "" : lines.front());
    EXPECT_LE(lines.size(), 1u);
}

// The row names become part of the test names, so each must be unique and made of letters and
// digits, without spaces.
INSTANTIATE_TEST_SUITE_P(
    Sessions, BackendOfSessionTest,
    testing::Values(SessionCase{"X11", {"xcb", "", ":0"}, DisplayBackend::X11, false},
                    SessionCase{"Offscreen", {"offscreen", "", ""}, DisplayBackend::None, false},
                    SessionCase{"OffscreenInAWaylandSession", {"offscreen", "wayland-0", ""}, DisplayBackend::None, false},
                    SessionCase{"Minimal", {"minimal", "", ""}, DisplayBackend::None, false},
                    SessionCase{"WaylandPlatformWithoutACompositor", {"wayland", "", ""}, DisplayBackend::None, false},
                    // XWayland's modes are make-believe: a Wayland session is asked, and here none
                    // answers.
                    SessionCase{"XWaylandWithNoCompositorThere", {"xcb", "wayland-none-here", ":0"}, DisplayBackend::None,
                                true},
                    SessionCase{"WaylandWithNoCompositorThere", {"wayland", "wayland-none-here", ""},
                                DisplayBackend::None, true}),
    [](const testing::TestParamInfo<SessionCase>& info) { return std::string(info.param.name); });

// ASSERT_NE ends the test on a null pointer, before the calls below would go through it. Restore
// comes after the refused SetDisplayMode, so it also shows that a refusal leaves nothing to put
// back.
TEST(MakeSessionSwitch, IsNeverNullAndChangesNothingWhereNothingSwitches) {
    auto display = MakeSessionSwitch({"offscreen", "", ""}, {});
    ASSERT_NE(display, nullptr);
    EXPECT_FALSE(display->SetDisplayMode(1600, 900));
    EXPECT_EQ(display->Restore(), DisplayModeSwitch::RestoreResult::NothingHeld);
}

}  // namespace
