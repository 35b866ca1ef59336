// SPDX-License-Identifier: GPL-3.0-or-later
#include "system_colours.h"

#include <QGuiApplication>
#include <QPalette>

#ifdef _WIN32
#include <windows.h>
#endif

QColor WindowColour() { return QGuiApplication::palette().color(QPalette::Base); }

QColor MenuBarColour() {
#ifdef _WIN32
    // Windows packs red into the lowest byte (0x00BBGGRR), while QColor's packed form has blue
    // there; handing the number over whole would swap red and blue, so each channel is taken out
    // by itself.
    const DWORD bgr = GetSysColor(COLOR_MENUBAR);
    return QColor(GetRValue(bgr), GetGValue(bgr), GetBValue(bgr));
#else
    return QGuiApplication::palette().color(QPalette::Window);
#endif
}

QColor ResolveColour(DesignColour colour) {
    switch (colour) {
    case DesignColour::Inherited: return {};
    case DesignColour::WindowText: return QGuiApplication::palette().color(QPalette::WindowText);
    case DesignColour::MenuBar: return MenuBarColour();
    case DesignColour::White: return QColor(255, 255, 255);
    case DesignColour::AnswerBlue: return QColor(240, 251, 255);
    case DesignColour::RevealPeach: return QColor(240, 202, 166);
    case DesignColour::Green: return QColor(0, 128, 0);
    }
    // A value without a case gets the same invalid colour as Inherited.
    return {};
}
