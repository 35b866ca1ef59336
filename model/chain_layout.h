// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <functional>
#include <string>
#include <string_view>

// Width in pixels of a whole text drawn in the chain font (Arial, 29 px). The board's owner
// supplies it, so the model never needs a font engine.
using TextMeasure = std::function<int(std::string_view)>;

// Horizontal geometry of the chain row, in the exercise group's coordinates. Element k-1
// belongs to slot k. Tops and heights never change and are not held here.
struct ChainGeometry {
    static constexpr int kDesignBoxWidth = 86;
    static constexpr int kArrowWidth = 9;
    static constexpr int kAnswerBoxWidth = 80;

    std::array<int, 5> boxLeft{40, 208, 376, 520, 664};
    std::array<int, 5> boxWidth{86, 86, 86, 86, 86};
    std::array<int, 5> valueLabelLeft{40, 203, 373, 523, 683};
    std::array<int, 4> operationLabelLeft{130, 290, 450, 610};
    std::array<int, 4> arrowLeft{190, 360, 510, 670};
    std::array<int, 4> answerBoxLeft{128, 296, 456, 608};
    std::array<int, 4> answerLabelLeft{130, 290, 450, 610};

    bool operator==(const ChainGeometry&) const = default;
};

struct ChainTexts {
    std::array<std::string, 5> values;
    std::array<std::string, 4> operations;
    std::array<std::string, 4> answers;
};

// Lays the row out again from the texts' widths. Box 1 never moves. A box whose text is 86 px
// or wider becomes exactly that width + 6 (narrower than before, too, when an earlier text
// was wider still); a narrower text leaves the box as it is, so a box widened by one exercise
// keeps its width in later exercises whose texts fit in 86 px. Every other left follows.
void LayOutChain(ChainGeometry& geometry, const ChainTexts& texts, const TextMeasure& measure);

// Half of d rounded to the nearest integer, halves to the even neighbour (26.5 -> 26).
int HalfRoundedToEven(int d);
