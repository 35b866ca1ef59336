// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <vector>

// The copies of the program that hold a display switch, as the backends' records list them:
// whichever copy ends last puts the display back. The lines are the same everywhere; what
// tells a live copy is the platform's (display_holders_posix.cpp, win32/win32_holders.cpp).

// A copy: its host, process id and start time (the process's creation time on Windows), which
// tells a live copy from an unrelated process that got the same pid later.
struct Holder {
    std::string host;
    long pid = 0;
    unsigned long long started = 0;

    bool operator==(const Holder&) const = default;
};

// This machine's name, with no space or line break in it (records separate fields by spaces).
std::string HostName();
// This process.
Holder Self();
// Whether the copy still runs; one on another machine cannot be asked, so it counts as running,
// and one killed but not yet reaped does not.
bool IsRunning(const Holder& holder, const std::string& localHost);

// "holder host=... pid=... started=..." and back; false for a line that is not one.
std::string FormatHolder(const Holder& holder);
bool ParseHolder(const std::string& line, Holder& holder);
