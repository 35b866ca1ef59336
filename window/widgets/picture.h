// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QImage>
#include <QSize>
#include <QSizeF>
#include <QString>
#include <QStringView>

#include <memory>

// A picture compiled into the program, named as its file in assets/ without ".svg", read as
// pixels at the size a screen shows it. On Linux Qt's SVG image plugin reads the SVG itself
// at any size; the Windows build carries PNGs rendered at build time at the scales Windows
// offers (100 % to 300 %) and reads the nearest one at or above the size asked for. Copies
// share what was read, and two pictures are equal when they show the same file.
class Picture {
public:
    Picture() = default;
    // A null picture, said on standard error, when no such file is compiled in or it cannot
    // be read here (no SVG image plugin).
    static Picture Load(QStringView name);

    bool isNull() const { return source_ == nullptr; }
    const QString& name() const { return name_; }
    // Its own size in device-independent pixels; empty when null.
    QSize size() const;
    // The pixels it covers at scale device pixels to each of its own.
    QSize DeviceSize(qreal scale) const { return (QSizeF(size()) * scale).toSize(); }
    // The whole picture as deviceSize pixels over transparency (the last size asked for is
    // kept); a null image when null.
    QImage Read(QSize deviceSize) const;

    bool operator==(const Picture& other) const { return name_ == other.name_; }

    // The scale steps of the Windows build's PNGs, in per cent.
    static constexpr int kScaleSteps[] = {100, 125, 150, 175, 200, 225, 250, 300};

private:
    struct Source;
    QString name_;
    std::shared_ptr<Source> source_;
};

// Where a picture's pixels come from on this platform (picture_svg.cpp, picture_png.cpp): the
// resource to read for `scale` device pixels per picture pixel, and its image format.
QString PictureFile(const QString& name, double scale);
extern const char kPictureFormat[];
