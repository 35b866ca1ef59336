// SPDX-License-Identifier: GPL-3.0-or-later
#include "chain_layout.h"

#include <gtest/gtest.h>

#include "fake_measure.h"

namespace {

ChainTexts TextsOf(std::array<std::string, 5> values, std::array<std::string, 4> operations,
                   std::array<std::string, 4> answers = {"a1", "a2", "a3", "a4"}) {
    return {std::move(values), std::move(operations), std::move(answers)};
}

TEST(ChainLayout, WorkedExample) {
    ChainGeometry g;
    FakeMeasure fake{{{"v1", 32}, {"o1", 55}}, 20};
    LayOutChain(g, TextsOf({"v1", "v2", "v3", "v4", "v5"}, {"o1", "o2", "o3", "o4"}), fake.AsMeasure());

    EXPECT_EQ(g.boxLeft[0], 40);
    EXPECT_EQ(g.valueLabelLeft[0], 67);
    EXPECT_EQ(g.operationLabelLeft[0], 129);
    EXPECT_EQ(g.arrowLeft[0], 187);
    EXPECT_EQ(g.boxLeft[1], 204);
    EXPECT_EQ(g.answerBoxLeft[0], 126);
    EXPECT_EQ(g.answerLabelLeft[0], 126 + 30);  // (80 - 20) / 2

    fake.widths["v1"] = 33;
    LayOutChain(g, TextsOf({"v1", "v2", "v3", "v4", "v5"}, {"o1", "o2", "o3", "o4"}), fake.AsMeasure());
    EXPECT_EQ(g.valueLabelLeft[0], 66) << "26.5 rounds to 26";
}

TEST(ChainLayout, WholeRowFollowsFromTheWidths) {
    ChainGeometry g;
    LayOutChain(g, TextsOf({"1", "22", "333", "4444", "55555"}, {"+ 1", "+ 2", "+ 3", "+ 4"}), SixteenPerCharacter);

    int left = 40;
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(g.boxLeft[i], left) << "box " << i + 1;
        EXPECT_EQ(g.boxWidth[i], 86) << "no text reaches 86 px";
        int w = 16 * static_cast<int>(i + 1);
        EXPECT_EQ(g.valueLabelLeft[i], left + HalfRoundedToEven(86 - w));
        if (i == 4) break;
        EXPECT_EQ(g.operationLabelLeft[i], left + 86 + 3);
        EXPECT_EQ(g.arrowLeft[i], left + 86 + 3 + 48 + 3);
        EXPECT_EQ(g.answerBoxLeft[i], left + 86);
        EXPECT_EQ(g.answerLabelLeft[i], left + 86 + 40 - 16);  // "a1" is 32 px wide
        left += 86 + 3 + 48 + 3 + 9 + 8;
    }
}

struct Boundary {
    int textWidth;
    int boxWidth;
    int labelOffset;
};

class BoxWidening : public testing::TestWithParam<Boundary> {};

TEST_P(BoxWidening, WidensOnlyFrom86) {
    const auto [textWidth, boxWidth, labelOffset] = GetParam();
    ChainGeometry g;
    FakeMeasure fake{{{"wide", textWidth}}, 20};
    LayOutChain(g, TextsOf({"x", "wide", "x", "x", "x"}, {"o", "o", "o", "o"}), fake.AsMeasure());
    EXPECT_EQ(g.boxWidth[1], boxWidth);
    EXPECT_EQ(g.valueLabelLeft[1] - g.boxLeft[1], labelOffset);
    EXPECT_EQ(g.operationLabelLeft[1], g.boxLeft[1] + boxWidth + 3) << "the row moves on after the wider box";
    EXPECT_EQ(g.answerBoxLeft[1], g.boxLeft[1] + boxWidth) << "answer box at the right edge";
}

INSTANTIATE_TEST_SUITE_P(Boundaries, BoxWidening,
                         testing::Values(Boundary{85, 86, 0},    // 0.5 rounds to 0
                                         Boundary{86, 92, 3},    // widened, text 3 px inside
                                         Boundary{84, 86, 1},
                                         Boundary{87, 93, 3},
                                         Boundary{150, 156, 3},
                                         Boundary{0, 86, 43}),
                         [](const auto& info) { return "Text" + std::to_string(info.param.textWidth) + "px"; });

TEST(ChainLayout, HalvesGoToTheEvenNeighbour) {
    struct Case {
        int difference;
        int half;
    };
    for (auto [difference, half] : {Case{53, 26}, Case{55, 28}, Case{54, 27}, Case{6, 3}, Case{1, 0}, Case{3, 2},
                                    Case{0, 0}, Case{-1, 0}, Case{-3, -2}, Case{-5, -2}, Case{-4, -2}, Case{-7, -4}})
        EXPECT_EQ(HalfRoundedToEven(difference), half) << difference << " / 2";
}

TEST(ChainLayout, AnswerWiderThanItsBoxStartsLeftOfIt) {
    ChainGeometry g;
    FakeMeasure fake{{{"very wide answer", 93}}, 20};
    LayOutChain(g, TextsOf({"x", "x", "x", "x", "x"}, {"o", "o", "o", "o"}, {"very wide answer", "a", "a", "a"}),
                fake.AsMeasure());
    EXPECT_EQ(g.answerLabelLeft[0], g.answerBoxLeft[0] - 6) << "(80 - 93) / 2 = -6.5 rounds to -6";
}

TEST(ChainLayout, WidenedBoxIsNeverNarrowedAgain) {
    ChainGeometry g;
    FakeMeasure fake{{{"wide", 120}, {"less wide", 100}, {"narrow", 30}}, 20};
    LayOutChain(g, TextsOf({"wide", "wide", "x", "x", "x"}, {"o", "o", "o", "o"}), fake.AsMeasure());
    ASSERT_EQ(g.boxWidth[0], 126);
    ASSERT_EQ(g.boxWidth[1], 126);
    const int widenedThirdBox = g.boxLeft[2];

    LayOutChain(g, TextsOf({"narrow", "narrow", "x", "x", "x"}, {"o", "o", "o", "o"}), fake.AsMeasure());
    EXPECT_EQ(g.boxLeft[0], 40);
    EXPECT_EQ(g.boxWidth[0], 126);
    EXPECT_EQ(g.boxWidth[1], 126);
    EXPECT_EQ(g.valueLabelLeft[1], g.boxLeft[1] + 48) << "centred in the wider box";
    EXPECT_EQ(g.boxLeft[2], widenedThirdBox);

    ChainGeometry fresh;
    LayOutChain(fresh, TextsOf({"narrow", "narrow", "x", "x", "x"}, {"o", "o", "o", "o"}), fake.AsMeasure());
    EXPECT_EQ(g.boxLeft[2] - fresh.boxLeft[2], 2 * 40) << "everything after starts further right";

    // A text wide enough to widen a design box, but narrower than this box already is.
    LayOutChain(g, TextsOf({"x", "less wide", "x", "x", "x"}, {"o", "o", "o", "o"}), fake.AsMeasure());
    EXPECT_EQ(g.boxWidth[1], 126) << "not narrowed to 106";
    EXPECT_EQ(g.valueLabelLeft[1], g.boxLeft[1] + 13);
}

TEST(ChainLayout, MeasuresEveryTextBeforeMovingAnything) {
    ChainGeometry g;
    std::vector<std::string> measured;
    ChainGeometry seenDuringMeasuring;
    TextMeasure recording = [&](std::string_view text) {
        if (measured.size() < 9) seenDuringMeasuring = g;
        measured.emplace_back(text);
        return 20;
    };
    LayOutChain(g, TextsOf({"v1", "v2", "v3", "v4", "v5"}, {"o1", "o2", "o3", "o4"}), recording);
    EXPECT_EQ(seenDuringMeasuring, ChainGeometry{}) << "nothing moved while the chain texts were measured";
    std::vector<std::string> expected{"v1", "v2", "v3", "v4", "v5", "o1", "o2", "o3", "o4", "a1", "a2", "a3", "a4"};
    EXPECT_EQ(measured, expected);
}

TEST(ChainLayout, WithoutAMeasureEveryTextIsEmptyWide) {
    ChainGeometry g;
    LayOutChain(g, TextsOf({"1", "2", "3", "4", "5"}, {"o", "o", "o", "o"}), TextMeasure{});
    EXPECT_EQ(g.valueLabelLeft[0], 40 + 43);
    EXPECT_EQ(g.boxLeft[1], 40 + 86 + 3 + 0 + 3 + 9 + 8);
}

}  // namespace
