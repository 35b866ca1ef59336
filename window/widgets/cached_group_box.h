// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QFont>
#include <QGroupBox>
#include <QPalette>
#include <QStyle>
#include <QStyleOptionGroupBox>

#include "paint_cache.h"

// A group box that fills its own background and keeps it, with the frame the style draws,
// as one opaque pixmap until either changes; the caption is drawn over it each time. The
// style's frame is a stretched translucent image that would otherwise be blended over the
// whole group on every repaint of anything inside it.
class CachedGroupBox : public QGroupBox {
    Q_OBJECT

public:
    explicit CachedGroupBox(const QString& title, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void DrawFrame(QPainter& painter, const QStyleOptionGroupBox& frameOnly) const;

    // Everything of the style option that the frame depends on.
    struct Look {
        bool captionEmpty = true;
        QRect rect;
        QStyle::State state;
        QStyle::SubControls subControls;
        QStyle::SubControls activeSubControls;
        QStyleOptionFrame::FrameFeatures features;
        int lineWidth = 0;
        int midLineWidth = 0;
        Qt::LayoutDirection direction = Qt::LeftToRight;
        QPalette palette;
        QFont font;
        const QStyle* style = nullptr;
        bool operator==(const Look&) const = default;
    };

    Look look_;
    // One look for each caption width the ten exercises have ("Пример 1" … "Пример 10" are 86,
    // 87 or 96 px wide in the design's font), so going through them in order never redraws
    // the frame: three frames kept as their edges, about 0.1 MB each at a device pixel ratio
    // of 1 (the whole group would be 1.3 MB).
    PaintCache frame_{3};
};
