// SPDX-License-Identifier: GPL-3.0-or-later
#include "offscreen_screen.h"

#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRect>
#include <QScreen>
#include <qpa/qwindowsysteminterface.h>

#include <cstdio>
#include <cstdlib>

#include "qt_compat.h"

using namespace Qt::StringLiterals;

// Qt 5.15's offscreen platform reads no file: it has one 800 x 600 screen at 100 dpi, and
// delivers window-system events later. The DPI is given to Qt before it starts, as a
// user's setting would be; the screen takes the file's geometry once the application is made.
OffscreenScreen::OffscreenScreen(const QString& configFile) {
    QFile file(configFile);
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read the offscreen screen's file %s\n", qPrintable(configFile));
        std::exit(2);
    }
    screen_ = QJsonDocument::fromJson(file.readAll()).object().value(u"screens"_s).toArray().first().toObject();
    if (!screen_.contains(u"width"_s) || !screen_.contains(u"height"_s)) {
        std::fprintf(stderr, "%s describes no screen\n", qPrintable(configFile));
        std::exit(2);
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_FONT_DPI", QByteArray::number(screen_.value(u"logicalDpi"_s).toInt(96)));
    ScaleForHighDpiScreens();
}

void OffscreenScreen::Apply() const {
    QWindowSystemInterface::setSynchronousWindowSystemEvents(true);
    const QRect geometry(screen_.value(u"x"_s).toInt(), screen_.value(u"y"_s).toInt(), screen_.value(u"width"_s).toInt(),
                         screen_.value(u"height"_s).toInt());
    QWindowSystemInterface::handleScreenGeometryChange(QGuiApplication::primaryScreen(), geometry, geometry);
}
