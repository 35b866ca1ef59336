// SPDX-License-Identifier: GPL-3.0-or-later
// Pictures read from PNGs rendered at build time at each scale step (tools/render-pictures),
// named "<name>@<per cent>.png" in the resources.

#include "picture.h"
#include "qt_compat.h"

#include <cmath>
#include <iterator>

using namespace Qt::StringLiterals;

const char kPictureFormat[] = "png";

QString PictureFile(const QString& name, double scale) {
    // The nearest step at or above the scale: scaled down, never up.
    int step = Picture::kScaleSteps[std::size(Picture::kScaleSteps) - 1];
    for (int candidate : Picture::kScaleSteps) {
        if (candidate >= std::lround(scale * 100)) {
            step = candidate;
            break;
        }
    }
    return u":/pictures/"_s + name + u'@' + QString::number(step) + u".png"_s;
}
