// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QSize>
#include <QString>
#include <QStringView>

#include <memory>

class QPainter;
class QRectF;

// A picture compiled into the program, named as its file in assets/ without ".svg". On Linux
// it is drawn from its SVG at whatever scale the painter has; the Windows build carries no
// SVG renderer and draws it from PNGs rendered at build time at the scales Windows offers
// (100 % to 300 %), taking the nearest one at or above the painter's. Copies share the
// source, and two pictures are equal when they show the same file.
class Picture {
public:
    Picture() = default;
    // A null picture when no such file is compiled in.
    static Picture Load(QStringView name);

    bool isNull() const { return source_ == nullptr; }
    const QString& name() const { return name_; }
    // Its own size in device-independent pixels; empty when null.
    QSize size() const;
    // Draws the whole picture over target, in the painter's coordinates.
    void Render(QPainter& painter, const QRectF& target) const;

    bool operator==(const Picture& other) const { return name_ == other.name_; }

    // The scale steps of the Windows build's PNGs, in per cent.
    static constexpr int kScaleSteps[] = {100, 125, 150, 175, 200, 225, 250, 300};

private:
    struct Source;
    QString name_;
    std::shared_ptr<Source> source_;
};
