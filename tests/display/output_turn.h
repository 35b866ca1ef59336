// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

#include "display_layout.h"

// An output's turn and mirroring in words, for comparing with what a platform's numbers mean.
inline std::string Turn(const Output& o) {
    return std::to_string(o.quarterTurns * 90) + (o.reflectX ? " mirrored left to right" : "") +
           (o.reflectY ? " mirrored top to bottom" : "");
}
