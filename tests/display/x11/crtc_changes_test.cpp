// SPDX-License-Identifier: GPL-3.0-or-later
// The order of RandR requests between two layouts, played on a model of RandR's own rules: a
// CRTC may only take a place inside the screen, the screen may not shrink under a lit CRTC, an
// output is driven by one CRTC at a time. No CRTC that stays lit may go dark, none may be set
// twice, and the end must be the layout asked for.
#include "crtc_changes.h"
#include "output_turn.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

CrtcConfig Crtc(std::uint32_t id, int x, int y, int width, int height, std::vector<std::uint32_t> outputs,
                std::uint32_t mode = 0) {
    // A mode id of its own for each size, unless told.
    return {id, mode != 0 ? mode : static_cast<std::uint32_t>(width * 10000 + height), x, y, width, height, 1,
            std::move(outputs)};
}

ScreenSize Screen(int width, int height) { return {width, height, width * 254 / 960, height * 254 / 960}; }

std::string Show(const CrtcStep& step) {
    std::ostringstream out;
    if (step.kind == CrtcStep::Kind::Screen)
        out << "screen " << step.screen.width << "x" << step.screen.height;
    else if (step.crtc.mode == 0)
        out << "crtc " << step.crtc.crtc << " dark";
    else
        out << "crtc " << step.crtc.crtc << " " << step.crtc.width << "x" << step.crtc.height << "+" << step.crtc.x << "+"
            << step.crtc.y;
    return out.str();
}

struct ChangeCase {
    const char* name;
    std::vector<CrtcConfig> from;
    ScreenSize fromScreen;
    std::vector<CrtcConfig> to;
    ScreenSize toScreen;
    std::vector<std::string> steps;  // as planned, in order
};

void PrintTo(const ChangeCase& c, std::ostream* os) { *os << c.name; }

class PlanCrtcChangesTest : public testing::TestWithParam<ChangeCase> {};

TEST_P(PlanCrtcChangesTest, NeverDarkensALitCrtcAndSetsEachOnce) {
    const ChangeCase& c = GetParam();
    const std::vector<CrtcStep> steps = PlanCrtcChanges(c.from, c.fromScreen, c.to, c.toScreen);
    std::vector<std::string> shown;
    for (const CrtcStep& step : steps) shown.push_back(Show(step));
    EXPECT_EQ(shown, c.steps);

    // Played on RandR's rules.
    std::map<std::uint32_t, CrtcConfig> lit;
    for (const CrtcConfig& crtc : c.from) lit[crtc.crtc] = crtc;
    ScreenSize screen = c.fromScreen;
    std::map<std::uint32_t, int> sets;
    const auto fits = [&](const CrtcConfig& crtc) {
        return crtc.x >= 0 && crtc.y >= 0 && crtc.x + crtc.width <= screen.width && crtc.y + crtc.height <= screen.height;
    };
    const auto staysLit = [&](std::uint32_t id) {
        return std::any_of(c.to.begin(), c.to.end(), [&](const CrtcConfig& t) { return t.crtc == id; });
    };
    for (const CrtcStep& step : steps) {
        if (step.kind == CrtcStep::Kind::Screen) {
            screen = step.screen;
            for (const auto& [id, crtc] : lit) EXPECT_TRUE(fits(crtc)) << Show(step) << " cuts crtc " << id;
            continue;
        }
        const CrtcConfig& crtc = step.crtc;
        ++sets[crtc.crtc];
        if (crtc.mode == 0) {
            EXPECT_FALSE(staysLit(crtc.crtc)) << "crtc " << crtc.crtc << " goes dark, yet it is lit after";
            lit.erase(crtc.crtc);
            continue;
        }
        EXPECT_TRUE(fits(crtc)) << Show(step) << " outside the screen " << screen.width << "x" << screen.height;
        for (const auto& [id, other] : lit) {
            if (id == crtc.crtc) continue;
            for (std::uint32_t output : crtc.outputs) {
                EXPECT_EQ(std::count(other.outputs.begin(), other.outputs.end(), output), 0)
                    << Show(step) << " takes output " << output << " that crtc " << id << " still drives";
            }
        }
        lit[crtc.crtc] = crtc;
    }
    for (const auto& [id, count] : sets) EXPECT_EQ(count, 1) << "crtc " << id << " set " << count << " times";
    std::vector<CrtcConfig> end;
    for (const auto& [id, crtc] : lit) end.push_back(crtc);
    std::vector<CrtcConfig> wanted = c.to;
    std::sort(wanted.begin(), wanted.end(), [](const CrtcConfig& a, const CrtcConfig& b) { return a.crtc < b.crtc; });
    EXPECT_EQ(end, wanted);
    EXPECT_EQ(screen, c.toScreen);
}

INSTANTIATE_TEST_SUITE_P(
    Classrooms, PlanCrtcChangesTest,
    testing::Values(
        // Shrinking: the CRTC takes its mode inside the screen it has, then the screen shrinks.
        ChangeCase{"OneScreenSwitched", {Crtc(58, 0, 0, 1920, 1080, {59})}, Screen(1920, 1080),
                   {Crtc(58, 0, 0, 1600, 900, {59})}, Screen(1600, 900), {"crtc 58 1600x900+0+0", "screen 1600x900"}},
        // Growing: the screen grows first.
        ChangeCase{"OneScreenPutBack", {Crtc(58, 0, 0, 1600, 900, {59})}, Screen(1600, 900),
                   {Crtc(58, 0, 0, 1920, 1080, {59})}, Screen(1920, 1080), {"screen 1920x1080", "crtc 58 1920x1080+0+0"}},
        ChangeCase{"ALargerScreenPutBack", {Crtc(58, 0, 0, 1600, 900, {59})}, Screen(1600, 900),
                   {Crtc(58, 0, 0, 1920, 1080, {59})}, Screen(2020, 1130), {"screen 2020x1130", "crtc 58 1920x1080+0+0"}},
        ChangeCase{"SideBySideSwitched",
                   {Crtc(62, 0, 0, 1920, 1080, {65}), Crtc(63, 1920, 0, 1280, 1024, {66})}, Screen(3200, 1080),
                   {Crtc(62, 0, 0, 1600, 900, {65}), Crtc(63, 1600, 0, 1280, 1024, {66})}, Screen(2880, 1024),
                   {"crtc 62 1600x900+0+0", "crtc 63 1280x1024+1600+0", "screen 2880x1024"}},
        ChangeCase{"SideBySidePutBack",
                   {Crtc(62, 0, 0, 1600, 900, {65}), Crtc(63, 1600, 0, 1280, 1024, {66})}, Screen(2880, 1024),
                   {Crtc(62, 0, 0, 1920, 1080, {65}), Crtc(63, 1920, 0, 1280, 1024, {66})}, Screen(3200, 1080),
                   {"screen 3200x1080", "crtc 62 1920x1080+0+0", "crtc 63 1280x1024+1920+0"}},
        ChangeCase{"MirroredOnTwoCrtcs",
                   {Crtc(62, 0, 0, 1024, 768, {65}), Crtc(63, 0, 0, 1024, 768, {66})}, Screen(1024, 768),
                   {Crtc(62, 0, 0, 1600, 900, {65}), Crtc(63, 0, 0, 1600, 900, {66})}, Screen(1600, 900),
                   {"screen 1600x900", "crtc 62 1600x900+0+0", "crtc 63 1600x900+0+0"}},
        ChangeCase{"MirroredOnOneCrtc", {Crtc(62, 0, 0, 1024, 768, {65, 66})}, Screen(1024, 768),
                   {Crtc(62, 0, 0, 1600, 900, {65, 66})}, Screen(1600, 900), {"screen 1600x900", "crtc 62 1600x900+0+0"}},
        // Wider but lower: the screen holds both for a moment, then takes its size.
        ChangeCase{"WiderAndLower", {Crtc(58, 0, 0, 1280, 1024, {59})}, Screen(1280, 1024),
                   {Crtc(58, 0, 0, 1600, 900, {59})}, Screen(1600, 900),
                   {"screen 1600x1024", "crtc 58 1600x900+0+0", "screen 1600x900"}},
        ChangeCase{"ProjectorBelowMovesUp",
                   {Crtc(62, 0, 0, 1920, 1080, {65}), Crtc(63, 0, 1080, 1280, 1024, {66})}, Screen(1920, 2104),
                   {Crtc(62, 0, 0, 1600, 900, {65}), Crtc(63, 0, 900, 1280, 1024, {66})}, Screen(1600, 1924),
                   {"crtc 62 1600x900+0+0", "crtc 63 1280x1024+0+900", "screen 1600x1924"}},
        // A CRTC that does not change gets no request.
        ChangeCase{"ProjectorLeftIsLeftAlone",
                   {Crtc(62, 0, 0, 1280, 1024, {65}), Crtc(63, 1280, 0, 1920, 1080, {66})}, Screen(3200, 1080),
                   {Crtc(62, 0, 0, 1280, 1024, {65}), Crtc(63, 1280, 0, 1600, 900, {66})}, Screen(2880, 1024),
                   {"crtc 63 1600x900+1280+0", "screen 2880x1024"}},
        // Only a CRTC that leaves goes dark, and first.
        ChangeCase{"AProjectorThatLeaves",
                   {Crtc(62, 0, 0, 1600, 900, {65}), Crtc(63, 1600, 0, 1280, 1024, {66})}, Screen(2880, 1024),
                   {Crtc(62, 0, 0, 1920, 1080, {65})}, Screen(1920, 1080),
                   {"crtc 63 dark", "screen 2880x1080", "crtc 62 1920x1080+0+0", "screen 1920x1080"}},
        // An output moving to a CRTC of its own: the one giving it up goes first.
        ChangeCase{"AnOutputMovesToItsOwnCrtc", {Crtc(62, 0, 0, 1024, 768, {65, 66})}, Screen(1024, 768),
                   {Crtc(63, 0, 0, 1024, 768, {66}), Crtc(62, 0, 0, 1024, 768, {65})}, Screen(1024, 768),
                   {"crtc 62 1024x768+0+0", "crtc 63 1024x768+0+0"}},
        ChangeCase{"NothingToDo", {Crtc(58, 0, 0, 1920, 1080, {59})}, Screen(1920, 1080),
                   {Crtc(58, 0, 0, 1920, 1080, {59})}, Screen(1920, 1080), {}}),
    [](const testing::TestParamInfo<ChangeCase>& info) { return std::string(info.param.name); });

TEST(ScreenAround, HoldsEveryCrtcAtTheDensityGivenAndNoLessThanTheLeast) {
    const ScreenSize density{1920, 1080, 508, 286};
    EXPECT_EQ(ScreenAround({Crtc(62, 0, 0, 1600, 900, {65}), Crtc(63, 1600, 0, 1280, 1024, {66})}, 32, 32, density),
              (ScreenSize{2880, 1024, 762, 271}));
    EXPECT_EQ(ScreenAround({Crtc(62, 0, 0, 16, 16, {65})}, 320, 200, density), (ScreenSize{320, 200, 85, 53}));
    EXPECT_EQ(ScreenAround({Crtc(62, 0, 0, 1600, 900, {65})}, 32, 32, ScreenSize{1920, 1080, 0, 0}),
              (ScreenSize{1600, 900, 0, 0}));
}

// An output's turn and mirroring as RandR numbers them, both ways: a ceiling-mounted projector
// is mirrored, a display on a stand may be turned, and each must come back so.
// RandR's bits, from its protocol: Rotate_0 1, _90 2, _180 4, _270 8, Reflect_X 16, Reflect_Y 32.
TEST(OutputTurns, EveryRandRRotationAndReflectionReadsAndWritesBackExactly) {
    const std::uint16_t rotations[] = {1, 2, 4, 8};
    const std::uint16_t reflections[] = {0, 16, 32, 16 | 32};
    for (int turns = 0; turns < 4; ++turns) {
        for (const std::uint16_t reflection : reflections) {
            const auto bits = static_cast<std::uint16_t>(rotations[turns] | reflection);
            Output read;
            FromRotation(bits, read);
            Output expected;
            expected.quarterTurns = turns;
            expected.reflectX = (reflection & 16) != 0;
            expected.reflectY = (reflection & 32) != 0;
            EXPECT_EQ(Turn(read), Turn(expected)) << "RandR rotation " << bits;
            EXPECT_EQ(ToRotation(expected), bits) << Turn(expected);
        }
    }
}

// The refresh a mode is chosen by (the nearest the current one's), from timings as CVT and the
// HDMI TV modes give them; RandR's flags from its protocol: Interlace 16, DoubleScan 32.
TEST(ModeRefresh, InterlacedAndDoubleScannedModesReadAtTheirRealRefresh) {
    struct Timing {
        const char* name;
        std::uint32_t dotClock, hTotal, vTotal, flags;
        int milliHz;
    };
    for (const Timing& t : {Timing{"1920x1080 at 60 Hz", 148'500'000, 2200, 1125, 0, 60'000},
                            Timing{"1920x1080 interlaced at 60 fields a second", 74'250'000, 2200, 1125, 16, 60'000},
                            Timing{"1920x1080 interlaced at 50 fields a second", 74'250'000, 2640, 1125, 16, 50'000},
                            Timing{"320x240 double-scanned", 12'587'500, 400, 262, 32, 60'055},
                            Timing{"1600x900 at 59.95 Hz, reduced blanking", 97'750'000, 1760, 926, 0, 59'978},
                            Timing{"timings without a line", 148'500'000, 2200, 0, 0, 0},
                            Timing{"timings without a pixel a line", 148'500'000, 0, 1125, 16, 0}}) {
        EXPECT_EQ(RefreshMilliHz(t.dotClock, t.hTotal, t.vTotal, t.flags), t.milliHz) << t.name;
    }
}

}  // namespace
