// SPDX-License-Identifier: GPL-3.0-or-later
#include "chain_board.h"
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

// A narrow text never narrows a box: it keeps the width a wider text gave it.
TEST(ChainLayout, ANarrowTextLeavesAWidenedBoxAsItIs) {
    ChainGeometry g;
    FakeMeasure fake{{{"wide", 120}, {"narrow", 30}}, 20};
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
}

// A wide text sets its box to exactly its width + 6, also when an earlier one made it wider.
TEST(ChainLayout, AWideTextSetsItsBoxToItsWidthPlusSix) {
    ChainGeometry g;
    FakeMeasure fake{{{"wide", 120}, {"less wide", 100}, {"just wide", 86}}, 20};
    LayOutChain(g, TextsOf({"x", "wide", "x", "x", "x"}, {"o", "o", "o", "o"}), fake.AsMeasure());
    ASSERT_EQ(g.boxWidth[1], 126);
    LayOutChain(g, TextsOf({"x", "less wide", "x", "x", "x"}, {"o", "o", "o", "o"}), fake.AsMeasure());
    EXPECT_EQ(g.boxWidth[1], 106);
    EXPECT_EQ(g.valueLabelLeft[1], g.boxLeft[1] + 3);
    LayOutChain(g, TextsOf({"x", "just wide", "x", "x", "x"}, {"o", "o", "o", "o"}), fake.AsMeasure());
    EXPECT_EQ(g.boxWidth[1], 92);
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

// The chain texts of exercises 1-4 as Liberation Sans (Arial's metric twin) measures them at
// 29 px, the widths the window gives; every other text is 32 px, as a two-digit number is.
const FakeMeasure kArialWidths{{{"4 см", 59},   {"1200 см", 107}, {"108 дм", 93}, {"12 дм", 77}, {"420 см", 91},
                                {"* 300", 68},  {"- 12 дм", 95},  {": 9", 32},    {"+ 3 м", 69},  {"8 мин", 76},
                                {"120 мин", 109}, {"4 ч", 39},    {"40 мин", 92}, {"2346 с", 87}, {"* 15", 52},
                                {"+ 2 ч", 64},  {": 6", 32},      {"- 54 с", 73}, {"100", 48},    {"+ 14", 57},
                                {"- __", 50},   {"+ 79", 57},     {"+ 16", 57},   {"- 18", 50},   {"+ 73", 57},
                                {"- 39", 50}},
                               32};

// Exercises loaded one after another from the start (which loads exercise 1), and the boxes'
// widths and lefts after the last, worked out by hand: box width = text + 6 where the text is
// 86 px or wider, else as it was; box i+1's left = box i's left + its width + 3 + operation i
// + 3 + 9 + 8.
struct Sequence {
    const char* name;
    std::vector<int> exercises;
    std::array<int, 5> widths;
    std::array<int, 5> lefts;
};

class ExerciseSequence : public testing::TestWithParam<Sequence> {};

TEST_P(ExerciseSequence, BoxesFollowTheWidthsOfTheLastTexts) {
    const Sequence& sequence = GetParam();
    ChainBoard board{kArialWidths.AsMeasure()};
    board.Primer(1);
    for (int n : sequence.exercises) board.Primer(n);
    EXPECT_EQ(board.geometry().boxWidth, sequence.widths);
    EXPECT_EQ(board.geometry().boxLeft, sequence.lefts);
}

INSTANTIATE_TEST_SUITE_P(
    WideTextsGetNarrower, ExerciseSequence,
    testing::Values(
        // Exercise 3: boxes 2, 3, 5 = 107+6, 93+6, 91+6. Exercise 4: 109+6, 39 (kept 99), 92+6, 87+6.
        // Lefts with exercise 4's operations 52, 64, 32, 73.
        Sequence{"Exercise3Then4", {3, 4}, {86, 115, 99, 98, 93}, {40, 201, 403, 557, 751}},
        // Exercise 4, then 3: 107+6, 93+6, 77 (kept 98), 91+6; exercise 2 is all narrow and keeps
        // them. Lefts with exercise 2's operations 57, 50, 50, 57.
        Sequence{"Exercise4Then3Then2", {4, 3, 2}, {86, 113, 99, 98, 97}, {40, 206, 392, 564, 742}},
        // From the start, exercise 3 then 1: boxes 2, 3, 5 keep 113, 99, 97. Lefts with
        // exercise 1's operations 57, 50, 57, 50: 40+86+3+57+3+17 = 206, 206+113+3+50+20 = 392,
        // 392+99+3+57+20 = 571, 571+86+3+50+20 = 730.
        Sequence{"Exercise3Then1", {3, 1}, {86, 113, 99, 86, 97}, {40, 206, 392, 571, 730}}),
    [](const testing::TestParamInfo<Sequence>& info) { return std::string(info.param.name); });

// Exercise 2's reveal squares, after exercise 3, lie where exercise 3 put its operations:
// operation 2 at 217 + 113 + 3 = 333 and operation 3 at 448 + 99 + 3 = 550, each + 12.
TEST(ExerciseSequence, RevealSquaresKeepThePreviousLoadsPlaces) {
    ChainBoard board{kArialWidths.AsMeasure()};
    for (int n : {1, 4, 3, 2}) board.Primer(n);
    EXPECT_EQ(board.revealSquareLeft(2), 345);
    EXPECT_EQ(board.revealSquareLeft(3), 562);
    // "30" in exercise 3-then-1's box 2 of 113: (113 - 32) / 2 = 40.5, rounded to 40.
    ChainBoard again{kArialWidths.AsMeasure()};
    for (int n : {1, 3, 1}) again.Primer(n);
    EXPECT_EQ(again.geometry().valueLabelLeft[1] - again.geometry().boxLeft[1], 40);
}

}  // namespace
