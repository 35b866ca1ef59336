// SPDX-License-Identifier: GPL-3.0-or-later
// An output's turn and mirroring as each platform numbers them, both ways: a ceiling-mounted
// projector is mirrored, a display on a stand may be turned, and each must come back so.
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

}  // namespace
