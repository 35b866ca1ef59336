// SPDX-License-Identifier: GPL-3.0-or-later
#include "offscreen_screen.h"

#include <QtGlobal>

#include "qt_compat.h"

// Qt 6's offscreen platform reads the file itself.
OffscreenScreen::OffscreenScreen(const QString& configFile) {
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + configFile.toLocal8Bit());
    ScaleForHighDpiScreens();
}

void OffscreenScreen::Apply() const {}
