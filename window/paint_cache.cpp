// SPDX-License-Identifier: GPL-3.0-or-later
#include "paint_cache.h"

#include <QBrush>
#include <QPainter>

#include <algorithm>
#include <utility>

void PaintCache::Paint(QPainter& painter, QSize size, std::uint64_t key,
                       const std::function<void(QPainter&)>& draw, const QBrush* background) {
    if (size.isEmpty()) return;
    const QRect area(QPoint(0, 0), size);
    const QTransform toDevice = painter.deviceTransform();
    const qreal scale = toDevice.m11();
    if (toDevice.type() > QTransform::TxScale || scale != toDevice.m22() || scale <= 0) {
        if (background != nullptr) painter.fillRect(area, *background);
        draw(painter);
        return;
    }
    auto matches = [&](const Entry& entry) {
        return entry.shown && entry.size == size && entry.scale == scale && entry.key == key;
    };
    // The entries go from the one shown last to the one shown longest ago.
    const auto found = std::find_if(entries_.begin(), entries_.end(), matches);
    if (found != entries_.end()) {
        std::rotate(entries_.begin(), found, found + 1);
    } else {
        // A look shown once may never be shown again (the window's first paint is one): it is
        // drawn straight, and kept only when it comes back, in place of the oldest.
        std::rotate(entries_.begin(), entries_.end() - 1, entries_.end());
        entries_[0] = {QImage(), size, scale, key, true};
        if (background != nullptr) painter.fillRect(area, *background);
        draw(painter);
        return;
    }
    Entry& entry = entries_[0];
    if (entry.image.isNull()) {
        // Sixteen bits a channel keep a translucent edge as exact as drawing it directly
        // onto what lies below; an opaque area needs no more than the window has.
        entry.image = QImage((QSizeF(size) * scale).toSize().expandedTo(QSize(1, 1)),
                             background == nullptr ? QImage::Format_RGBA64_Premultiplied : QImage::Format_RGB32);
        entry.image.setDevicePixelRatio(scale);
        if (background == nullptr) entry.image.fill(Qt::transparent);
        QPainter offscreen(&entry.image);
        if (background != nullptr) offscreen.fillRect(area, *background);
        draw(offscreen);
    }
    painter.drawImage(QPointF(0, 0), entry.image);
}
