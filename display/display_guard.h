// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <memory>

#include "display_mode.h"

// A display switch that cannot be left behind: before the switch it starts a guard, a small
// program of its own (app/display_guard_main.cpp; where it is missing, the program itself run
// again in the guard role), which blocks on a pipe. The program
// tells the guard once it has restored; should the pipe close without that (a crash, SIGKILL),
// the guard puts the display back at once through the same backend, on behalf of the copy
// that went. The backend's own record (the root window, or $XDG_RUNTIME_DIR) stays the second
// line: a guard killed with the program leaves the next start to restore. POSIX only.
std::unique_ptr<DisplayModeSwitch> Guarded(std::unique_ptr<DisplayModeSwitch> inner, DisplayBackend backend);

// main() hands over to the guard when the program was started as one; returns whether it was.
bool IsDisplayGuard(int argc, char** argv);
// The guard's whole life; returns the exit status.
int RunDisplayGuard(int argc, char** argv);
