// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <memory>

#include "display_mode.h"

// The switch protocol over Windows' primary display (win32_outputs.cpp).
std::unique_ptr<DisplayModeSwitch> MakeWin32Switch(DisplayModeDiagnostics diagnostics);
