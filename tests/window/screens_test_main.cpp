// SPDX-License-Identifier: GPL-3.0-or-later
#include <QApplication>

#include <gtest/gtest.h>

#include "offscreen_screen.h"
#include "test_fonts.h"

// The tests' own windows run at device pixel ratio 1 on a 1024 x 600 offscreen screen, or on
// the screen of the configuration NATURAL_CHAINS_TEST_SCREEN names (a 1600 x 900 one at 150 %).
int main(int argc, char** argv) {
    const OffscreenScreen screen(qEnvironmentVariable("NATURAL_CHAINS_TEST_SCREEN",
                                                      QStringLiteral(NATURAL_CHAINS_OFFSCREEN_CONFIG)));
    qunsetenv("QT_SCALE_FACTOR");
    QApplication application(argc, argv);
    screen.Apply();
    UseLiberationSansForArial();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
