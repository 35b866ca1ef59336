// SPDX-License-Identifier: GPL-3.0-or-later
// The display switch's guard (display_guard.h) as a program of its own: it links no Qt, so
// it starts in a fraction of the time the whole program would take to load.
#include "display_guard.h"

int main(int argc, char* argv[]) { return RunDisplayGuard(argc, argv); }
