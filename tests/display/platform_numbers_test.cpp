// SPDX-License-Identifier: GPL-3.0-or-later
// An output's turn and mirroring as each platform numbers them, both ways (a ceiling-mounted
// projector is mirrored, a display on a stand may be turned, and each must come back so), and a
// mode's refresh from its timings.
#include "compositor_outputs.h"
#include "crtc_changes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

std::string Turn(const Output& o) {
    return std::to_string(o.quarterTurns * 90) + (o.reflectX ? " mirrored left to right" : "") +
           (o.reflectY ? " mirrored top to bottom" : "");
}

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

// wl_output's transforms, from its protocol: normal, 90, 180, 270 (counter-clockwise), then
// flipped (mirrored about the vertical axis), flipped_90, flipped_180, flipped_270.
TEST(OutputTurns, EveryWaylandTransformReadsAsItsTurnAndMirror) {
    const char* expected[] = {"0",
                              "90",
                              "180",
                              "270",
                              "0 mirrored left to right",
                              "90 mirrored left to right",
                              "180 mirrored left to right",
                              "270 mirrored left to right"};
    for (int transform = 0; transform < 8; ++transform) {
        Output read;
        FromTransform(transform, read);
        EXPECT_EQ(Turn(read), expected[transform]) << "transform " << transform;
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
