// SPDX-License-Identifier: GPL-3.0-or-later
#include "picture_widget.h"

#include <QPainter>

PictureWidget::PictureWidget(QWidget* parent) : QWidget(parent) {}

void PictureWidget::SetPicture(const Picture& picture) {
    picture_ = picture;
    rendered_.Clear();
    if (autoSize_ && !picture_.isNull()) resize(pictureSize());
    update();
}

void PictureWidget::paintEvent(QPaintEvent*) {
    if (picture_.isNull()) return;
    QPainter painter(this);
    const QSize size = picture_.size();
    // Drawing the picture costs far more than a blit, and every repaint of the group asks again.
    rendered_.Paint(painter, size, 0, [this, size](QPainter& target) {
        picture_.Render(target, QRectF(QPointF(0, 0), size));
    });
}
