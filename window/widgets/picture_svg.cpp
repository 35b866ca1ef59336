// SPDX-License-Identifier: GPL-3.0-or-later
// Pictures read from their SVG by Qt's SVG image plugin, at whatever size is asked for.

#include "picture.h"
#include "qt_compat.h"

using namespace Qt::StringLiterals;

const char kPictureFormat[] = "svg";

QString PictureFile(const QString& name, double) { return u":/pictures/"_s + name + u".svg"_s; }
