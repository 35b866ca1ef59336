// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QColor>

#include "main_form_design.h"

// The system's window colour: the palette's Base role (white in the standard schemes).
QColor WindowColour();

// The system's menu-bar colour: COLOR_MENUBAR on Windows, the palette's Window role elsewhere.
QColor MenuBarColour();

// The colour a design names; Inherited gives an invalid colour.
QColor ResolveColour(DesignColour colour);
