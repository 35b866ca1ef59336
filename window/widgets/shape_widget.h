// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QColor>
#include <QWidget>

#include "paint_cache.h"

enum class ShapeOutline { Rectangle, RoundRect };

// A filled figure with a 1-pixel black outline over its whole rectangle. A rounded rectangle's
// corners follow an ellipse a quarter of the shorter side across, rounded down. Reports the
// press of any mouse button anywhere inside it.
class ShapeWidget : public QWidget {
    Q_OBJECT

public:
    explicit ShapeWidget(ShapeOutline outline, QWidget* parent = nullptr);

    ShapeOutline outline() const { return outline_; }
    QColor fill() const { return fill_; }
    void SetFill(const QColor& fill);

    // Width and height of the corner ellipse; 0 for a plain rectangle.
    int cornerEllipse() const;

    // Whether anything listens to presses: such a shape is a button to assistive technology.
    bool reactsToPresses() const;
    // A press made without the mouse, by assistive technology.
    void Press();

Q_SIGNALS:
    void Pressed();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    ShapeOutline outline_;
    QColor fill_ = Qt::white;
    PaintCache rounded_;
};
