// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "main_form.h"

// Exercise 10 with every operation uncovered and checked: the chain, all four answer boxes
// and reveal squares, the green message and the marker beside "10" are all on show.
inline void ShowEveryKindOfControl(TmainForm& form) {
    form.Button7Click();
    form.pup_1MouseDown();
    form.pup_2MouseDown();
    form.pup_3MouseDown();
    form.pup_4MouseDown();
    form.SpeedButton1Click();
}
