// SPDX-License-Identifier: GPL-3.0-or-later
#include <QApplication>

#include <gtest/gtest.h>

#include "test_fonts.h"

// Every widget test runs on Qt's offscreen platform, on one 1920 x 1080 screen at 96 dpi:
// the mode the real tests start from, so a window centred for 1600 x 900 stands out.
int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" NATURAL_CHAINS_OFFSCREEN_CONFIG);
    QApplication application(argc, argv);
    UseLiberationSansForArial();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
