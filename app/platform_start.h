// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>

#include <memory>
#include <optional>
#include <string>
#include <string_view>

class QCoreApplication;

// What starting and ending differ in between the platforms, a file each, chosen by the build:
// platform_start_posix.cpp (the display guard, the X display, termination signals) and
// platform_start_windows.cpp.

// The program started again in another of its roles, the display switch's guard
// (display_guard.h), with no Qt at all: that role's exit status. Nothing for the program.
std::optional<int> RunAnotherRole(int argc, char* argv[]);

// Writes `text` (UTF-8) on standard output, or where the program has none of its own (a Windows
// program of the window subsystem started from a console) on the console it was started from.
// False when it could not be written whole.
bool WriteToCaller(std::string_view text);

// Readies the window system for Qt and reads, before Qt takes its options off the command line,
// the X display it is going to connect to (empty where there is none): the display switch works
// on that one, not on whatever $DISPLAY says. `problem` says why Qt would abort instead.
struct WindowSystemBeforeQt {
    std::string xDisplay;
    std::string problem;
};
WindowSystemBeforeQt PrepareWindowSystem(int argc, char* argv[]);

// The display switch holds what it needs of the start-up check of the display, or needed none:
// the rest is let go.
void DisplayCheckDone();

// Termination signals (SIGINT, SIGTERM, SIGHUP) quit the event loop, so that the display goes
// back; once everything is put back, Finish ends the process by the signal that came, as its
// sender asked. Windows ends a program by its messages, which Qt turns into the same quit.
class OrderlyEnd {
public:
    explicit OrderlyEnd(QCoreApplication& application);
    ~OrderlyEnd();
    OrderlyEnd(const OrderlyEnd&) = delete;
    OrderlyEnd& operator=(const OrderlyEnd&) = delete;
    void Finish();

private:
    std::unique_ptr<QObject> watch_;
};
