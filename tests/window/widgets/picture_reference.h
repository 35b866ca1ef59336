// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QImage>
#include <QPainter>
#include <QString>
#if !defined(_WIN32)
#include <QSvgRenderer>
#endif

#include <cmath>

#include "picture.h"
#include "qt_compat.h"

// What a picture is at a size in device pixels, over transparency, independent of the code
// under test: its SVG rendered at that size, or in the Windows build the PNG that the build
// rendered from it for that scale step.
inline QImage ReferencePicture(const Picture& picture, QSize deviceSize) {
    using namespace Qt::StringLiterals;
    QImage image(deviceSize, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
#if defined(_WIN32)
    const long percent = std::lround(100.0 * deviceSize.width() / picture.size().width());
    painter.drawImage(QRect(QPoint(0, 0), deviceSize),
                      QImage(u":/pictures/"_s + picture.name() + u'@' + QString::number(percent) + u".png"_s));
#else
    QSvgRenderer(u":/pictures/"_s + picture.name() + u".svg"_s).render(&painter, QRectF(QPointF(0, 0), deviceSize));
#endif
    return image;
}
