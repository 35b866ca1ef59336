// SPDX-License-Identifier: GPL-3.0-or-later
#include <QApplication>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#if !defined(_WIN32)
#include "display_check.h"
#include "display_guard.h"
#endif
#include "environment_check.h"
#include "main_form.h"
#include "qt_compat.h"
#if !defined(_WIN32)
#include "quit_on_signal.h"
#endif
#include "shrunk_window.h"

int main(int argc, char* argv[]) {
    // The X display the window goes on, read before Qt takes its options off the command line:
    // the display switch works on that one, not on whatever $DISPLAY says.
    std::string xDisplay;
#if !defined(_WIN32)
    // Started again by itself to guard the display switch (display_guard.h): no Qt at all.
    if (IsDisplayGuard(argc, argv)) return RunDisplayGuard(argc, argv);
#endif
    // Qt aborts with a core dump when none of the platforms it is told to use is there: say so
    // instead. Before PreferXWayland, which names one itself.
    if (const std::string problem = NamedPlatformMissing(argc, argv); !problem.empty()) {
        std::fprintf(stderr, "natural-chains: %s\n", problem.c_str());
        return EXIT_FAILURE;
    }
    // Some scale factors crash Qt or leave the window unmapped: it runs at its own then.
    for (const std::string& line : IgnoreUnusableScaleFactors())
        std::fprintf(stderr, "natural-chains: %s\n", line.c_str());
#if !defined(_WIN32)
    PreferXWayland(argc, argv);
    // Qt aborts with a core dump when its X server is missing or refuses it: say so instead.
    if (const auto display = XDisplayForQt(argc, argv)) {
        if (const std::string problem = XDisplayUnreachable(*display); !problem.empty()) {
            std::fprintf(stderr, "natural-chains: %s\n", problem.c_str());
            return EXIT_FAILURE;
        }
        xDisplay = *display;
    }
#endif
    ScaleForHighDpiScreens();
    KeepWindowsOpenAtSessionEnd();
    QApplication application(argc, argv);
    // The menu entry's file name and its StartupWMClass (app/): the desktop matches the window
    // to the entry by them and groups it there in the taskbar.
    QGuiApplication::setDesktopFileName(QStringLiteral(NATURAL_CHAINS_APP_ID));
    QCoreApplication::setApplicationName(QStringLiteral("natural-chains"));
    // A tool window does not count for quit-on-last-window: closing it quits explicitly.
    QApplication::setQuitOnLastWindowClosed(false);
#if !defined(_WIN32)
    QuitOnSignal quitOnSignal({SIGINT, SIGTERM, SIGHUP});
    QObject::connect(&quitOnSignal, &QuitOnSignal::Caught, &application, &QCoreApplication::quit);
#endif

    int status = 0;
    {
        TmainForm mainForm(SessionDisplaySwitch(xDisplay));
#if !defined(_WIN32)
        // The display switch has taken the check's connection to hold its switch by, or needed
        // none.
        LetGoCheckedConnection();
#endif
        QObject::connect(&mainForm, &TmainForm::Closed, &application, &QCoreApplication::quit);
        // On a screen too small for it, the window is drawn smaller (shrunk_window.h).
        const auto shrunk = ShowWhole(mainForm);
        status = QApplication::exec();
    }  // FormDestroy has put the display mode back.
#if !defined(_WIN32)
    quitOnSignal.ReraiseCaught();
#endif
    return status;
}
