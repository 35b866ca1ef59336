// SPDX-License-Identifier: GPL-3.0-or-later
// Windows has no other role to start in, no X display to read, and ends a program by its
// messages, which Qt turns into a quit of the event loop by itself.
#include "platform_start.h"

std::optional<int> RunAnotherRole(int, char*[]) { return std::nullopt; }

WindowSystemBeforeQt PrepareWindowSystem(int, char*[]) { return {}; }

void DisplayCheckDone() {}

OrderlyEnd::OrderlyEnd(QCoreApplication&) {}

OrderlyEnd::~OrderlyEnd() = default;

void OrderlyEnd::Finish() {}
