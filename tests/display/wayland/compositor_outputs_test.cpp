// SPDX-License-Identifier: GPL-3.0-or-later
// An output's turn and mirroring as Wayland compositors number them (a ceiling-mounted projector
// is mirrored, a display on a stand may be turned, and each must come back so).
#include "compositor_outputs.h"
#include "output_turn.h"

#include <gtest/gtest.h>

#include <string>

namespace {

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
