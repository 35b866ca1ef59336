// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QImage>
#include <QSize>
#include <QSizeF>
#include <QString>
#include <QStringView>

#include <memory>

// A picture compiled into the program, named as its file in assets/ without ".svg", read as
// pixels at the size a screen shows it. Both builds carry it as PNGs rendered from the SVG at
// build time at the scales Windows offers (100 % to 300 %), the scales nearly every screen
// has: one of them is decoded, with no SVG renderer loaded. At any other scale Linux reads the
// SVG itself through Qt's SVG image plugin; Windows, which carries no SVG renderer, reads the
// nearest step above and scales it down. Copies share what was read, and two pictures are
// equal when they show the same file.
class Picture {
public:
    Picture() = default;
    // A null picture, said on standard error, when no such file is compiled in.
    static Picture Load(QStringView name);

    bool isNull() const { return source_ == nullptr; }
    const QString& name() const { return name_; }
    // Its own size in device-independent pixels; empty when null.
    QSize size() const;
    // The pixels it covers at scale device pixels to each of its own.
    QSize DeviceSize(qreal scale) const { return (QSizeF(size()) * scale).toSize(); }
    // The whole picture as deviceSize pixels over transparency (the last size asked for is
    // kept); a null image when null or when it cannot be read at that size here (an SVG
    // without Qt's SVG image plugin), said on standard error.
    QImage Read(QSize deviceSize) const;

    bool operator==(const Picture& other) const { return name_ == other.name_; }

    // The scale steps of the Windows build's PNGs, in per cent.
    static constexpr int kScaleSteps[] = {100, 125, 150, 175, 200, 225, 250, 300};

private:
    struct Source;
    QString name_;
    std::shared_ptr<Source> source_;
};

// The PNG of a picture rendered at build time at a scale step, in per cent.
QString PictureStepFile(const QString& name, int percent);

// The resource a picture is read from for deviceSize pixels, its own size being ownSize, and
// that file's image format: a file of each platform's (picture_svg.cpp, picture_png.cpp).
struct PictureFile {
    QString path;
    const char* format;
};
PictureFile PictureFileFor(const QString& name, QSize ownSize, QSize deviceSize);
