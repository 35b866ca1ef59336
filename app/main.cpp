// SPDX-License-Identifier: GPL-3.0-or-later
#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "environment_check.h"
#include "main_form.h"
#include "platform_start.h"
#include "platform_switch.h"
#include "qt_compat.h"
#include "shrunk_window.h"

int main(int argc, char* argv[]) {
    if (const auto status = RunAnotherRole(argc, argv)) return *status;
    // Asking what the program is must not open a window, nor switch a classroom's screen.
    if (const CommandLineRequest request = RequestOnCommandLine(argc, argv); request != CommandLineRequest::Window) {
        const std::string text = request == CommandLineRequest::Usage ? UsageText() : VersionText();
        if (WriteToCaller(text)) return EXIT_SUCCESS;
        std::fprintf(stderr, "natural-chains: cannot write on standard output\n");
        return EXIT_FAILURE;
    }
    // Qt aborts with a core dump when none of the platforms it is told to use is there: say so
    // instead. Before the window system is readied, which may name one itself.
    if (const std::string problem = NamedPlatformMissing(argc, argv); !problem.empty()) {
        std::fprintf(stderr, "natural-chains: %s\n", problem.c_str());
        return EXIT_FAILURE;
    }
    // Some scale factors crash Qt or leave the window unmapped: it runs at its own then.
    for (const std::string& line : IgnoreUnusableScaleFactors())
        std::fprintf(stderr, "natural-chains: %s\n", line.c_str());
    const WindowSystemBeforeQt windowSystem = PrepareWindowSystem(argc, argv);
    if (!windowSystem.problem.empty()) {
        std::fprintf(stderr, "natural-chains: %s\n", windowSystem.problem.c_str());
        return EXIT_FAILURE;
    }
    ScaleForHighDpiScreens();
    KeepWindowsOpenAtSessionEnd();
    QApplication application(argc, argv);
    // The menu entry's file name and its StartupWMClass (app/): the desktop matches the window
    // to the entry by them and groups it there in the taskbar.
    QGuiApplication::setDesktopFileName(QStringLiteral(NATURAL_CHAINS_APP_ID));
    QCoreApplication::setApplicationName(QStringLiteral("natural-chains"));
    // A tool window does not count for quit-on-last-window: closing it quits explicitly.
    QApplication::setQuitOnLastWindowClosed(false);
    OrderlyEnd orderlyEnd(application);

    int status = 0;
    {
        // The switch of the session Qt now runs in, on the X display Qt connected to.
        TmainForm mainForm(MakeSessionSwitch({QGuiApplication::platformName().toStdString(),
                                              qEnvironmentVariable("WAYLAND_DISPLAY").toStdString(), windowSystem.xDisplay},
                                             [](std::string_view line) {
                                                 std::fprintf(stderr, "natural-chains: %.*s\n", static_cast<int>(line.size()),
                                                              line.data());
                                             }));
        DisplayCheckDone();
        QObject::connect(&mainForm, &TmainForm::Closed, &application, &QCoreApplication::quit);
        // On a screen too small for it, the window is drawn smaller (shrunk_window.h).
        const auto shrunk = ShowWhole(mainForm, mainForm.screenArea());
        status = QApplication::exec();
        // FormDestroy has put the display mode back (Qt's aboutToQuit), or said why not.
        if (status == 0 && mainForm.LeftSwitched()) status = EXIT_FAILURE;
    }
    orderlyEnd.Finish();
    return status;
}
