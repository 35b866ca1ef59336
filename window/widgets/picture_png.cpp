// SPDX-License-Identifier: GPL-3.0-or-later
// No SVG renderer on Windows: a picture is read from the PNG of the nearest scale step at or
// above the size asked for, scaled down to it.

#include "picture.h"
#include "qt_compat.h"

#include <algorithm>
#include <iterator>

PictureFile PictureFileFor(const QString& name, QSize ownSize, QSize deviceSize) {
    const double scale = std::max(double(deviceSize.width()) / ownSize.width(), double(deviceSize.height()) / ownSize.height());
    int step = Picture::kScaleSteps[std::size(Picture::kScaleSteps) - 1];
    for (int candidate : Picture::kScaleSteps) {
        if (candidate >= qRound(scale * 100)) {
            step = candidate;
            break;
        }
    }
    return {PictureStepFile(name, step), "png"};
}
