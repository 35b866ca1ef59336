// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <memory>
#include <string>

#include "display_mode.h"

// The switch protocol over RandR on the X display `xDisplay` (x11_outputs.cpp).
std::unique_ptr<DisplayModeSwitch> MakeX11Switch(const std::string& xDisplay, DisplayModeDiagnostics diagnostics);
