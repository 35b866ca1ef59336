// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QSize>

#include <memory>

class QByteArray;
class QPainter;
class QRectF;

// One SVG document, ready to draw at any size: Qt Svg behind a plain interface, so that the
// program can load Qt Svg as the module natural-chains-svg.so once its window is on screen
// (program_module.h) instead of at every start before it.
class SvgDrawing {
public:
    virtual ~SvgDrawing() = default;
    // Its own size in device-independent pixels.
    virtual QSize size() const = 0;
    virtual void Render(QPainter& painter, const QRectF& target) = 0;
};

// Qt Svg's reading of document; null when it is no SVG Qt can draw (svg_drawing.cpp, in the
// module and in the tests).
std::unique_ptr<SvgDrawing> ReadSvgWithQt(const QByteArray& document);

// The module's entry point, SvgDrawing* NaturalChainsReadSvg(const QByteArray& document): the
// same reading, the drawing owned by the caller.
using SvgReader = SvgDrawing*(const QByteArray& document);
inline constexpr char kSvgModule[] = "natural-chains-svg.so";
inline constexpr char kSvgReaderSymbol[] = "NaturalChainsReadSvg";

// The reader: the module's, loaded the first time (svg_reader_loaded.cpp, the program), or
// linked in (svg_reader_linked.cpp, the tests). Null, after one line on stderr, when the
// module cannot be loaded: the pictures are then left out.
SvgReader* FindSvgReader();
