// SPDX-License-Identifier: GPL-3.0-or-later
// Saves a grab of the main window, showing every kind of control, as a PNG at the device
// pixel ratio the platform gives (QT_SCALE_FACTOR): the HiDPI test compares two of them.
//
//   form_grab OUT.png
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QTest>

#include <cstdio>

#include "form_state.h"
#include "test_fonts.h"

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    UseLiberationSansForArial();
    if (argc != 2) {
        std::fprintf(stderr, "usage: form_grab OUT.png\n");
        return 2;
    }
    TmainForm form;
    form.show();
    if (!QTest::qWaitForWindowExposed(&form)) return 1;
    ShowEveryKindOfControl(form);
    const QImage grab = form.grab().toImage();
    std::printf("%s: %d x %d at device pixel ratio %g\n", argv[1], grab.width(), grab.height(),
                grab.devicePixelRatio());
    const QString out = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(QFileInfo(out).absolutePath());
    return grab.save(out) ? 0 : 1;
}
