// SPDX-License-Identifier: GPL-3.0-or-later
#include "chain_layout.h"

#include <algorithm>

int HalfRoundedToEven(int d) {
    // Floor division keeps negative differences (an answer wider than its box) right too.
    int half = d >= 0 ? d / 2 : -((-d + 1) / 2);
    bool isHalfway = d % 2 != 0;
    if (isHalfway && half % 2 != 0) ++half;
    return half;
}

void LayOutChain(ChainGeometry& g, const ChainTexts& texts, const TextMeasure& measure) {
    auto width = [&](const std::string& text) { return measure ? measure(text) : 0; };

    // Every width is taken before anything moves.
    std::array<int, 5> w{};
    std::array<int, 4> o{};
    for (std::size_t i = 0; i < w.size(); ++i) w[i] = width(texts.values[i]);
    for (std::size_t j = 0; j < o.size(); ++j) o[j] = width(texts.operations[j]);

    for (std::size_t i = 0; i < w.size(); ++i) {
        // A wide text sets its box's width (narrower than before, too); a narrower one leaves the
        // box as it is.
        if (w[i] >= ChainGeometry::kDesignBoxWidth) g.boxWidth[i] = w[i] + 6;
        g.valueLabelLeft[i] = g.boxLeft[i] + HalfRoundedToEven(g.boxWidth[i] - w[i]);
        if (i < o.size()) {
            g.operationLabelLeft[i] = g.boxLeft[i] + g.boxWidth[i] + 3;
            g.arrowLeft[i] = g.operationLabelLeft[i] + o[i] + 3;
            g.boxLeft[i + 1] = g.arrowLeft[i] + ChainGeometry::kArrowWidth + 8;
        }
    }

    for (std::size_t j = 0; j < o.size(); ++j) {
        int a = width(texts.answers[j]);
        g.answerBoxLeft[j] = g.boxLeft[j] + g.boxWidth[j];
        g.answerLabelLeft[j] = g.answerBoxLeft[j] + HalfRoundedToEven(ChainGeometry::kAnswerBoxWidth - a);
    }
}
