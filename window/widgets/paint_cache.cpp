// SPDX-License-Identifier: GPL-3.0-or-later
#include "paint_cache.h"

#include <QBrush>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// The largest block of one colour around the middle of an opaque image, grown from the middle
// pixel along its row and then row by row; empty when that block is under a quarter of the
// image, as filling it would save too little.
QRect SolidMiddle(const QImage& image) {
    if (image.format() != QImage::Format_RGB32 || image.width() < 8 || image.height() < 8) return {};
    const int middleX = image.width() / 2;
    const int middleY = image.height() / 2;
    auto row = [&image](int y) { return reinterpret_cast<const QRgb*>(image.constScanLine(y)); };
    const QRgb colour = row(middleY)[middleX];
    int left = middleX;
    int right = middleX;
    while (left > 0 && row(middleY)[left - 1] == colour) --left;
    while (right + 1 < image.width() && row(middleY)[right + 1] == colour) ++right;
    auto uniform = [&](int y) { return std::all_of(row(y) + left, row(y) + right + 1, [colour](QRgb p) { return p == colour; }); };
    int top = middleY;
    int bottom = middleY;
    while (top > 0 && uniform(top - 1)) --top;
    while (bottom + 1 < image.height() && uniform(bottom + 1)) ++bottom;
    const QRect solid(QPoint(left, top), QPoint(right, bottom));
    if (4LL * solid.width() * solid.height() < 1LL * image.width() * image.height()) return {};
    return solid;
}

}  // namespace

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
        entries_[0] = {QImage(), size, scale, key, true, false, {}, {}, {}};
        if (background != nullptr) painter.fillRect(area, *background);
        draw(painter);
        return;
    }
    Entry& entry = entries_[0];
    if (!entry.made) {
        entry.made = true;
        // Sixteen bits a channel would keep a translucent edge a little closer to drawing it
        // straight onto what lies below, but Qt fills such images on a pool of threads that come
        // and go; eight are within a level of it. An opaque area needs no more than the window has.
        entry.image = QImage((QSizeF(size) * scale).toSize().expandedTo(QSize(1, 1)),
                             background == nullptr ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
        entry.image.setDevicePixelRatio(scale);
        if (background == nullptr) entry.image.fill(Qt::transparent);
        QPainter offscreen(&entry.image);
        if (background != nullptr) offscreen.fillRect(area, *background);
        draw(offscreen);
        offscreen.end();
        // Only whole device pixels can be filled exactly as they were drawn.
        if (background != nullptr && scale == qreal(qRound(scale))) {
            entry.solid = SolidMiddle(entry.image);
            if (!entry.solid.isEmpty()) {
                entry.solidColour = entry.image.pixelColor(entry.solid.topLeft());
                // What lies around it, in four bands: above, below, left and right.
                const QRect whole = entry.image.rect();
                const QRect& solid = entry.solid;
                for (const QRect& band :
                     {QRect(0, 0, whole.width(), solid.top()),
                      QRect(0, solid.bottom() + 1, whole.width(), whole.bottom() - solid.bottom()),
                      QRect(0, solid.top(), solid.left(), solid.height()),
                      QRect(solid.right() + 1, solid.top(), whole.right() - solid.right(), solid.height())}) {
                    if (!band.isEmpty()) entry.around.push_back({band, entry.image.copy(band)});
                }
                entry.image = QImage();
            }
        }
    }
    if (entry.solid.isEmpty()) {
        painter.drawImage(QPointF(0, 0), entry.image);
        return;
    }
    const QRect& solid = entry.solid;
    painter.fillRect(QRectF(solid.topLeft() / scale, solid.size() / scale), entry.solidColour);
    for (const Piece& piece : entry.around)
        painter.drawImage(QRectF(piece.where.topLeft() / scale, piece.where.size() / scale), piece.pixels);
}
