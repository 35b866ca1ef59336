// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QFont>
#include "qt_compat.h"

// Arial is Liberation Sans in the tests, its metric twin: fontconfig says so on Linux, while
// the font database of Qt's offscreen platform on Windows (FreeType over QT_QPA_FONTDIR,
// under Wine) knows no aliases and must be told.
inline void UseLiberationSansForArial() {
#if defined(_WIN32)
    using namespace Qt::StringLiterals;
    QFont::insertSubstitution(u"Arial"_s, u"Liberation Sans"_s);
#endif
}
