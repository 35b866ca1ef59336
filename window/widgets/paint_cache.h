// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QColor>
#include <QImage>
#include <QRect>

#include <algorithm>
#include <vector>
#include <cstdint>
#include <functional>

class QBrush;
class QPainter;

// A widget's own drawing kept as pixmaps for the size and scale they were made at, so a
// repaint is a blit (and a fill, for an opaque look's one-colour middle). Holds the looks last
// shown, two unless told more, told apart by a key of the owner's (a box that goes back and
// forth between two fills draws each twice, then blits); the owner clears it when anything
// else it draws changes. A look is drawn straight the first time and kept from its second
// showing: the window's first paint makes no pixmaps.
class PaintCache {
public:
    explicit PaintCache(std::size_t looks = 2) : entries_(looks) {}
    void Clear() { std::fill(entries_.begin(), entries_.end(), Entry{}); }

    // Paints an area of size (logical pixels) at the painter's origin: from the pixmap made
    // for this size, scale and key, else by drawing it with draw, into a new pixmap when the
    // look was shown just before. With a background the area is filled with it first and the
    // pixmap is opaque; without one it is transparent. A painter that rotates or scales
    // unevenly gets draw itself.
    void Paint(QPainter& painter, QSize size, std::uint64_t key,
               const std::function<void(QPainter&)>& draw, const QBrush* background = nullptr);

private:
    // A part of a look's pixmap, in its device pixels.
    struct Piece {
        QRect where;
        QImage pixels;
    };
    struct Entry {
        QImage image;  // the whole look, where it has no one-colour middle
        QSize size;
        qreal scale = 0;
        std::uint64_t key = 0;
        bool shown = false;
        bool made = false;
        // Where an opaque image is one colour all over (the inside of a frame), in its own
        // pixels: that part is filled, not copied, which halves the memory a repaint moves, and
        // only what lies around it is kept (a frame's edges: a tenth of the group's pixels).
        QRect solid;
        QColor solidColour;
        std::vector<Piece> around;
    };
    std::vector<Entry> entries_;  // the one shown last first
};
