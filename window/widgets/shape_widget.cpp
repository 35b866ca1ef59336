// SPDX-License-Identifier: GPL-3.0-or-later
#include "shape_widget.h"

#include <QMetaMethod>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

ShapeWidget::ShapeWidget(ShapeOutline outline, QWidget* parent)
    : QWidget(parent), outline_(outline) {}

void ShapeWidget::SetFill(const QColor& fill) {
    if (fill == fill_) return;
    fill_ = fill;
    update();
}

int ShapeWidget::cornerEllipse() const {
    return outline_ == ShapeOutline::RoundRect ? std::min(width(), height()) / 4 : 0;
}

bool ShapeWidget::reactsToPresses() const {
    return isSignalConnected(QMetaMethod::fromSignal(&ShapeWidget::Pressed));
}

void ShapeWidget::Press() { Q_EMIT Pressed(); }

void ShapeWidget::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const int ellipse = cornerEllipse();
    if (ellipse == 0) {
        // Filled edge to edge, so a 1-pixel-high rule is all outline.
        painter.fillRect(rect(), Qt::black);
        const QRect inside = rect().adjusted(1, 1, -1, -1);
        if (inside.isValid()) painter.fillRect(inside, fill_);
        return;
    }
    // An antialiased curve costs many times a blit, and each repaint of the group asks again.
    rounded_.Paint(painter, size(), fill_.rgba64(), [this, ellipse](QPainter& target) {
        target.setRenderHint(QPainter::Antialiasing);
        target.setPen(QPen(Qt::black, 1));
        target.setBrush(fill_);
        // The outline covers the outermost pixels, so its centre line runs half a pixel in.
        const QRectF outline = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        target.drawRoundedRect(outline, ellipse / 2.0, ellipse / 2.0);
    });
}

void ShapeWidget::mousePressEvent(QMouseEvent* event) {
    event->accept();
    Press();
}
