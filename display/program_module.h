// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

// Parts of the program that a start need not pay for come as modules of its own, loaded when
// first wanted: the Wayland display backends (an X11 desktop never loads libwayland-client).
// A module lies in the program's own
// folder under the library directory when installed (NATURAL_CHAINS_MODULE_FOLDER, relative to
// the program's folder, or NATURAL_CHAINS_MODULE_FOLDER_FROM_GUARD to the guard's), or beside
// the program in its build tree. POSIX.

// The folder of the running executable, ending in '/'; empty when /proc cannot tell.
std::string ProgramFolder();

// The address of the C symbol `symbol` in the module file `file` ("natural-chains-wayland.so"),
// loading it the first time; modules stay loaded. Null when neither the module nor the symbol
// is found, with `problem` saying which and why, for a line on stderr.
void* ProgramModuleSymbol(const char* file, const char* symbol, std::string& problem);
