// SPDX-License-Identifier: GPL-3.0-or-later
#include "picture_widget.h"

#include <QPainter>
#include <QtMath>

#include <algorithm>

PictureWidget::PictureWidget(QWidget* parent) : QWidget(parent) {}

void PictureWidget::SetPicture(const Picture& picture) {
    picture_ = picture;
    if (autoSize_ && !picture_.isNull()) resize(pictureSize());
    update();
}

void PictureWidget::paintEvent(QPaintEvent*) {
    if (picture_.isNull()) return;
    QPainter painter(this);
    // As many pixels as the screen gives it, or the view that draws the window smaller.
    const QTransform toDevice = painter.deviceTransform();
    const qreal scale = std::max(qSqrt(toDevice.m11() * toDevice.m11() + toDevice.m12() * toDevice.m12()),
                                 qSqrt(toDevice.m21() * toDevice.m21() + toDevice.m22() * toDevice.m22()));
    QImage image = picture_.Read(picture_.DeviceSize(scale));
    // Pixel for pixel: at a scale between whole pixels, stretching it to the exact size would
    // blur it.
    image.setDevicePixelRatio(scale);
    painter.drawImage(QPointF(0, 0), image);
}
