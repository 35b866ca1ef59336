// SPDX-License-Identifier: GPL-3.0-or-later
#include "display_mode.h"

namespace {

// Refuses each switch and has nothing to restore; for the rest it keeps the base class's empty
// answers.
class UnswitchedDisplay final : public DisplayModeSwitch {
public:
    bool SetDisplayMode(std::uint16_t, std::uint16_t) override { return false; }
    RestoreResult Restore() override { return RestoreResult::NothingHeld; }
};

}  // namespace

std::unique_ptr<DisplayModeSwitch> MakeUnswitchedDisplay() { return std::make_unique<UnswitchedDisplay>(); }
