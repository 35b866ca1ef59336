// SPDX-License-Identifier: GPL-3.0-or-later
// Saves a grab of the main window, showing every kind of control, as a PNG at the device
// pixel ratio the platform gives (QT_SCALE_FACTOR), on the offscreen screen CONFIG describes:
// the HiDPI test compares two of them.
//
//   form_grab CONFIG OUT.png
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QTest>

#include <cstdio>

#include "form_state.h"
#include "offscreen_screen.h"
#include "test_fonts.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: form_grab CONFIG OUT.png\n");
        return 2;
    }
    const OffscreenScreen screen(QString::fromLocal8Bit(argv[1]));
    QApplication application(argc, argv);
    screen.Apply();
    UseLiberationSansForArial();
    TmainForm form;
    form.show();
    if (!QTest::qWaitForWindowExposed(&form)) return 1;
    ShowEveryKindOfControl(form);
    const QImage grab = form.grab().toImage();
    std::printf("%s: %d x %d at device pixel ratio %g\n", argv[2], grab.width(), grab.height(),
                grab.devicePixelRatio());
    const QString out = QString::fromLocal8Bit(argv[2]);
    QDir().mkpath(QFileInfo(out).absolutePath());
    return grab.save(out) ? 0 : 1;
}
