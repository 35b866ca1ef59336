/*
 * Draws a black-outlined rectangle or rounded rectangle in one fill colour and reports a press on
 * it as a signal. SetFill only schedules a repaint; paintEvent then works from the stored fill and
 * the widget's current size, so the corners follow a resize.
 */
#include "shape_widget.h"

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

void ShapeWidget::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (width() <= 2 || height() <= 2) {
        painter.fillRect(rect(), Qt::black);  // a rule: all outline
        return;
    }
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::black, 1));
    painter.setBrush(fill_);
    // The outline covers the outermost pixels, so its centre line runs half a pixel in.
    const QRectF outline = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // The ellipse is a diameter: 100 x 40 gives 40 / 4 = 10, so a radius of 5.
    const qreal radius = cornerEllipse() / 2.0;
    if (radius > 0) {
        painter.drawRoundedRect(outline, radius, radius);
    } else {
        painter.drawRect(outline);
    }
}

void ShapeWidget::mousePressEvent(QMouseEvent* event) {
    event->accept();
    Q_EMIT Pressed();
}
