// SPDX-License-Identifier: GPL-3.0-or-later
// The SVG reader linked in, for programs that do not sit beside the module (the tests).

#include "svg_drawing.h"

namespace {

SvgDrawing* ReadLinked(const QByteArray& document) { return ReadSvgWithQt(document).release(); }

}  // namespace

SvgReader* FindSvgReader() { return &ReadLinked; }
