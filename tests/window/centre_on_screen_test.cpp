// SPDX-License-Identifier: GPL-3.0-or-later
#include <QApplication>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <optional>

#include "form_fixture.h"
#include "qt_compat.h"

using namespace Qt::StringLiterals;

// Where the window goes on a screen whose device pixel ratio is no number to divide by: one
// that says so itself (the offscreen platform's "dpr") or one that Qt was given a scale factor
// it could not use. Qt fixes both when it starts, so each case runs in a process of its own.

namespace {

struct Screen {
    const char* name;
    const char* dpr;           // the platform's own ratio, in the offscreen platform's JSON
    const char* scaleFactor;   // QT_SCALE_FACTOR, or none
};

struct Case {
    Screen screen;
    bool switches;
    QRect area;
    std::optional<QRect> window;  // the client area; none when it stays where it is
};

// The mode switched to is 1600 x 900, the screen 1920 x 1080; the client area is 1084 x 380.
const QRect kSwitched(0, 0, 1600, 900);
const QRect kCentredInSwitched(258, 260, 1084, 380);
const QRect kScreen(0, 0, 1920, 1080);

// Without a ratio the screen's own size is not trusted: Qt derives it from the same factor.
const Case kCases[] = {
    {{"no ratio", "0", nullptr}, true, kSwitched, kCentredInSwitched},
    {{"no ratio", "0", nullptr}, false, QRect(), std::nullopt},
    {{"a negative ratio", "-1", nullptr}, true, kSwitched, kCentredInSwitched},
    {{"a negative ratio", "-1", nullptr}, false, QRect(), std::nullopt},
    {{"QT_SCALE_FACTOR=0", "1", "0"}, true, kSwitched, kCentredInSwitched},
    {{"QT_SCALE_FACTOR=0", "1", "0"}, false, QRect(), std::nullopt},
    {{"QT_SCALE_FACTOR=nan", "1", "nan"}, true, kSwitched, kCentredInSwitched},
    {{"QT_SCALE_FACTOR=inf", "1", "inf"}, true, kSwitched, kCentredInSwitched},
    // An ordinary screen, for comparison: the same code centres on it.
    {{"ratio 1", "1", nullptr}, true, kSwitched, kCentredInSwitched},
    {{"ratio 1", "1", nullptr}, false, kScreen, QRect(418, 350, 1084, 380)},
};

QString Text(const QRect& rect) {
    return u"(%1, %2, %3 x %4)"_s.arg(rect.x()).arg(rect.y()).arg(rect.width()).arg(rect.height());
}

// Runs in the child: starts Qt on that screen, makes the window and exits 0 when it lies as
// expected, or says where it is and exits 1.
[[noreturn]] void CentreAndCompare(const Case& c) {
    QTemporaryDir folder;
    const QString config = folder.filePath(u"screen.json"_s);
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly)) std::exit(2);
    file.write(R"({"synchronousWindowSystemEvents": true, "windowFrameMargins": false, "screens": [
                 {"name": "primary", "x": 0, "y": 0, "width": 1920, "height": 1080,
                  "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": )" +
               QByteArray(c.screen.dpr) + "}]}");
    file.close();
    qputenv("QT_QPA_PLATFORM", QByteArray("offscreen:configfile=" + config.toLocal8Bit()));
    if (c.screen.scaleFactor != nullptr) qputenv("QT_SCALE_FACTOR", c.screen.scaleFactor);
    int argc = 1;
    char name[] = "centre_on_screen_tests";
    char* argv[] = {name, nullptr};
    ScaleForHighDpiScreens();
    QApplication application(argc, argv);
    SwitchLog log;
    bool right = false;
    {
        // Destroyed before the exit: the form's start-up thread is to end first.
        TmainForm form(std::make_unique<FakeDisplaySwitch>(log, c.switches));
        const bool areaRight = form.screenArea() == c.area;
        const bool windowRight = !c.window || form.geometry() == *c.window;
        std::fprintf(stderr, "area %s, window %s\n", qPrintable(Text(form.screenArea())), qPrintable(Text(form.geometry())));
        right = areaRight && windowRight;
    }
    std::exit(right ? 0 : 1);
}

TEST(CentreOnScreenDeathTest, WithoutAUsableRatioCentresInTheSwitchedModeOnly) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const Case& c : kCases) {
        SCOPED_TRACE(::testing::Message() << c.screen.name << (c.switches ? ", switched" : ", not switched")
                                          << ": wanted area " << Text(c.area).toStdString() << ", window "
                                          << (c.window ? Text(*c.window).toStdString() : "anywhere"));
        EXPECT_EXIT(CentreAndCompare(c), ::testing::ExitedWithCode(0), "");
    }
}

}  // namespace
