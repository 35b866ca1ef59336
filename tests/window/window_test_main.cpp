// SPDX-License-Identifier: GPL-3.0-or-later
#include <QApplication>

#include <gtest/gtest.h>

#include "offscreen_screen.h"
#include "test_fonts.h"

// Every widget test runs on Qt's offscreen platform, on one 1920 x 1080 screen at 96 dpi:
// the mode the real tests start from, so a window centred for 1600 x 900 stands out.
int main(int argc, char** argv) {
    const OffscreenScreen screen(QStringLiteral(NATURAL_CHAINS_OFFSCREEN_CONFIG));
    QApplication application(argc, argv);
    screen.Apply();
    UseLiberationSansForArial();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
