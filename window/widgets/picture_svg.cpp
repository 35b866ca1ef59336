// SPDX-License-Identifier: GPL-3.0-or-later
// A picture at a scale step is its PNG; at any other scale Qt's SVG image plugin reads its SVG
// at the size asked for.

#include "picture.h"
#include "qt_compat.h"

using namespace Qt::StringLiterals;

PictureFile PictureFileFor(const QString& name, QSize ownSize, QSize deviceSize) {
    for (int percent : Picture::kScaleSteps) {
        const QSize step(qRound(ownSize.width() * percent / 100.0), qRound(ownSize.height() * percent / 100.0));
        if (step == deviceSize) return {PictureStepFile(name, percent), "png"};
    }
    return {u":/pictures/"_s + name + u".svg"_s, "svg"};
}
