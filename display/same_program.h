// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What runs in process `pid` (as this process's namespace numbers it): this very program (the
// same file, on the same device, as this process), another program, or nothing this process can
// see (a process of another PID namespace, another user's, another machine's: pid 0). The
// kernel tells it, so no other program can put this one on.
enum class ProcessProgram { This, Other, Unseen };
ProcessProgram ProgramOf(long pid);
