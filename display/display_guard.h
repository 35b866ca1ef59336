// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <memory>
#include <string>

#include "display_mode.h"

// A display switch that cannot be left behind: before the switch it starts a guard, a small
// program of its own (app/display_guard_main.cpp; where it is missing, the program itself run
// again in the guard role), which blocks on a pipe. Over it the program hands the guard the
// layout it found, once it has switched, and tells it once it has restored; should the pipe
// close without that (a crash, SIGKILL), the guard waits until the copy's claim on the display
// is seen to be gone and puts the display back through the same backend, on behalf of the copy
// that went: what the record says, or what it was handed where the record is gone. A copy whose own restore failed (the connection
// that held its claim closed from outside, a refusal) closes the pipe without a word too, so that
// the guard tries over a connection of its own, and takes the guard's status as what became of
// the display. The program waits for its guard a few seconds at most. The backend's own record (the root window, or
// $XDG_RUNTIME_DIR) stays the second line: a guard killed with the program leaves the next start
// to restore. POSIX only.
std::unique_ptr<DisplayModeSwitch> Guarded(std::unique_ptr<DisplayModeSwitch> inner, DisplayBackend backend,
                                           const std::string& xDisplay);

// Whether the program was started in the guard's role: main() then hands over to the guard,
// whatever else the call says (a call the guard does not take is refused there, never taken
// for a start of the window).
bool IsDisplayGuard(int argc, char** argv);
// The guard's whole life; returns the exit status: 0 when the copy said the display is back or
// the guard put it back, 3 when it left it to other copies, 4 when it found nothing to put
// back, 1 when putting it back failed, and 2 for a call it refuses, with a line on stderr saying
// why. It serves only the copy that started it: its parent, with the pipe that copy holds the
// other end of.
int RunDisplayGuard(int argc, char** argv);
