// SPDX-License-Identifier: GPL-3.0-or-later
#include "picture_widget.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

PictureWidget::PictureWidget(QWidget* parent) : QWidget(parent) {}

void PictureWidget::SetPicture(const Picture& picture) {
    picture_ = picture;
    if (autoSize_ && !picture_.isNull()) resize(pictureSize());
    update();
}

void PictureWidget::paintEvent(QPaintEvent*) {
    if (picture_.isNull()) return;
    QPainter painter(this);
    const QSize size = picture_.size();
    // As many pixels as the screen gives it, or the view that draws the window smaller.
    const QTransform toDevice = painter.deviceTransform();
    const qreal scale = std::max(std::hypot(toDevice.m11(), toDevice.m12()), std::hypot(toDevice.m21(), toDevice.m22()));
    const QImage image = picture_.Read(picture_.DeviceSize(scale));
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRectF(QPointF(0, 0), size), image);
}
