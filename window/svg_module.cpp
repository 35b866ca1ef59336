// SPDX-License-Identifier: GPL-3.0-or-later
// The entry point of natural-chains-svg.so.

#include "svg_drawing.h"

extern "C" __attribute__((visibility("default"))) SvgDrawing* NaturalChainsReadSvg(const QByteArray& document) {
    return ReadSvgWithQt(document).release();
}
