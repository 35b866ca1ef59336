// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What a screen reader meets of the main window: one accessible object per thing a pupil
// meets, in reading order (heading, the chain from left to right, the hint, «проверка», the
// message, the exercise buttons 1-10, «выход»), under the window itself. Nothing hidden is
// there, nothing decorative (arrows, the owl, the line, the marker), and no name ever holds a
// withheld value or operation before it is uncovered. The names, roles and places are the ones
// ControlNames (accessible_names.h) gives the controls.

// Gives assistive technology that tree, instead of the one Qt would build from the widgets.
// Installing twice does nothing more.
void InstallAccessibleFactory();
