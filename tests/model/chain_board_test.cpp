// SPDX-License-Identifier: GPL-3.0-or-later
#include "chain_board.h"

#include <gtest/gtest.h>

#include <set>
#include <tuple>
#include <vector>

#include "fake_measure.h"

namespace {

// Everything a board shows, read through its public getters, so tests can say
// "this changed nothing".
struct Snapshot {
    int currentExercise;
    std::vector<std::tuple<std::string, bool, BoxStyle>> values;
    // In order: operation text, reveal square shown, its left, answer text, answer box shown,
    // answer label shown. Snap must fill them in the same order, and the neighbouring bools would
    // swap without a compile error.
    std::vector<std::tuple<std::string, bool, int, std::string, bool, bool>> operations;
    std::string heading, groupCaption, messageText;
    Rgb messageColour;
    int markerTop, markerLeft;
    ChainGeometry geometry;
    // The defaulted comparison takes in each member, so a field added here counts at once, but it
    // tells boards apart only if Snap also fills it.
    bool operator==(const Snapshot&) const = default;
};

// Copies what the getters return, so a snapshot stays as it was when the board changes later.
Snapshot Snap(const ChainBoard& b) {
    Snapshot s{b.currentExercise(), {}, {}, b.heading(), b.groupCaption(), b.message().text,
               b.message().colour, b.markerTop(), b.markerLeft(), b.geometry()};
    // Slots count from 1 in the board's interface: five values with four operations between them.
    for (int i = 1; i <= 5; ++i) s.values.emplace_back(b.valueText(i), b.valueShown(i), b.boxStyle(i));
    for (int j = 1; j <= 4; ++j)
        s.operations.emplace_back(b.operationText(j), b.revealSquareShown(j), b.revealSquareLeft(j), b.answerText(j),
                                  b.answerBoxShown(j), b.answerLabelShown(j));
    return s;
}

// GoogleTest builds a new fixture for each test, so each starts with a board that has loaded
// nothing. The fixed 16 px per character keeps positions independent of installed fonts.
class Board : public testing::Test {
protected:
    ChainBoard board{SixteenPerCharacter};

    // Presses everything, including items the exercise already shows, which the check doesn't
    // count.
    void UncoverAll() {
        for (int i = 1; i <= 5; ++i) board.RevealValue(i);
        for (int j = 1; j <= 4; ++j) board.RevealOperation(j);
    }
    // CheckBoard reports through the message, so the text has to be read after the call.
    std::string CheckNow() {
        board.CheckBoard();
        return board.message().text;
    }
};

TEST_F(Board, StartsWithThePlaceholdersAndNoExercise) {
    EXPECT_EQ(board.currentExercise(), 0);
    EXPECT_EQ(board.valueText(1), "14");
    EXPECT_EQ(board.operationText(4), "-39");
    EXPECT_EQ(board.answerText(3), "+16");
    EXPECT_EQ(board.heading(), "Каких чисел не хватает в цепочке вычислений?");
    EXPECT_EQ(board.groupCaption(), "Пример 1");
    EXPECT_EQ(board.message().text, "Верно!");
    EXPECT_EQ(board.message().colour, kMessageGreen);
    EXPECT_EQ(board.geometry(), ChainGeometry{});
    EXPECT_EQ(board.revealSquareLeft(1), 144);
    EXPECT_EQ(board.markerLeft(), 1040);
}

TEST_F(Board, CheckBeforeAnyLoadChangesNothing) {
    // The whole snapshot is compared because the placeholder message already reads "Верно!", so
    // its text alone wouldn't show whether a check had run.
    const Snapshot before = Snap(board);
    board.CheckBoard();
    EXPECT_EQ(Snap(board), before);
}

TEST_F(Board, ExerciseOneAsThePupilFirstSeesIt) {
    board.Primer(1);
    EXPECT_EQ(board.currentExercise(), 1);
    EXPECT_EQ(board.valueText(1), "14");
    EXPECT_TRUE(board.valueShown(1));
    EXPECT_EQ(board.boxStyle(1), BoxStyle::Given);
    for (int i = 2; i <= 5; ++i) {
        EXPECT_FALSE(board.valueShown(i)) << i;
        EXPECT_EQ(board.boxStyle(i), BoxStyle::Asked) << i;
    }
    for (int j = 1; j <= 4; ++j) {
        EXPECT_FALSE(board.answerBoxShown(j));
        EXPECT_FALSE(board.answerLabelShown(j));
        EXPECT_FALSE(board.revealSquareShown(j));
    }
    EXPECT_EQ(board.operationText(2), "- 18");
    EXPECT_EQ(board.groupCaption(), "Пример 1");
    EXPECT_EQ(board.message().text, "");
    EXPECT_EQ(board.markerTop(), 39);
    EXPECT_EQ(board.markerLeft(), 920);
}

TEST_F(Board, ExerciseOneIsRightOnlyWhenTheLastValueIsUncovered) {
    board.Primer(1);
    EXPECT_EQ(CheckNow(), "Не готово!");
    EXPECT_EQ(board.message().colour, kMessageRed);
    // Three of the four required values; the check must still fail until value 5 joins them.
    for (int i : {2, 3, 4}) board.RevealValue(i);
    EXPECT_EQ(CheckNow(), "Не готово!");
    board.RevealValue(5);
    EXPECT_EQ(board.message().text, "Не готово!") << "uncovering never updates the message itself";
    EXPECT_EQ(CheckNow(), "Верно!");
    EXPECT_EQ(board.message().colour, kMessageGreen);
    EXPECT_EQ(board.boxStyle(5), BoxStyle::Asked) << "an uncovered box keeps its style";
}

TEST_F(Board, ExerciseTenNeedsEveryOperation) {
    board.Primer(10);
    EXPECT_EQ(CheckNow(), "Не готово!");
    // Taken after the failed check, so the red message is part of what the value presses must
    // leave alone.
    const Snapshot before = Snap(board);
    for (int i = 1; i <= 5; ++i) board.RevealValue(i);
    EXPECT_EQ(Snap(board), before) << "all five values are shown from the start";
    for (int j = 1; j <= 4; ++j) {
        EXPECT_TRUE(board.revealSquareShown(j));
        EXPECT_FALSE(board.answerBoxShown(j));
        board.RevealOperation(j);
        EXPECT_TRUE(board.answerBoxShown(j));
        EXPECT_TRUE(board.answerLabelShown(j));
        EXPECT_TRUE(board.revealSquareShown(j)) << "the square stays after its press";
        EXPECT_EQ(CheckNow(), j == 4 ? "Верно!" : "Не готово!") << "after operation " << j;
    }
    EXPECT_EQ(board.answerText(3), "- 912");
}

TEST_F(Board, ExerciseTwoCountsValueOneAndItsAnswers) {
    board.Primer(2);
    EXPECT_EQ(board.operationText(2), "- __");
    EXPECT_EQ(board.answerText(2), "- 23");
    EXPECT_EQ(board.answerText(3), "- 18");
    // Three of the four required items. Value 1 is kept for last because it is asked for only in
    // exercises 2 and 8, and a check that took it as given would turn right too early.
    board.RevealValue(4);
    board.RevealOperation(2);
    board.RevealOperation(3);
    EXPECT_EQ(CheckNow(), "Не готово!");
    board.RevealValue(1);
    EXPECT_EQ(CheckNow(), "Верно!");
}

TEST_F(Board, ReloadCoversEverythingAgainAndKeepsTheColour) {
    board.Primer(5);
    EXPECT_EQ(CheckNow(), "Не готово!");
    // Loading the number that is already current is a full load too: it must not be skipped as
    // unchanged.
    board.Primer(5);
    EXPECT_EQ(board.message().text, "");
    EXPECT_EQ(board.message().colour, kMessageRed) << "the load clears the text, not the colour";

    UncoverAll();
    EXPECT_EQ(CheckNow(), "Верно!");
    const Snapshot uncovered = Snap(board);
    board.Primer(5);
    EXPECT_EQ(board.message().text, "");
    EXPECT_EQ(board.message().colour, kMessageGreen);
    EXPECT_EQ(CheckNow(), "Не готово!") << "the same exercise is covered again";
    UncoverAll();
    EXPECT_EQ(CheckNow(), "Верно!");
    board.Primer(9);
    EXPECT_EQ(board.message().text, "");
    EXPECT_EQ(CheckNow(), "Не готово!") << "another exercise starts covered";
    // Coming back from exercise 9 shows that uncovered items aren't remembered per exercise.
    board.Primer(5);
    EXPECT_NE(Snap(board), uncovered);
    // The cleared message alone makes the snapshots differ, so two items exercise 5 asks for,
    // value 3 and operation 1, are looked at directly.
    EXPECT_FALSE(board.valueShown(3));
    EXPECT_FALSE(board.answerBoxShown(1));
}

TEST_F(Board, AnswerTextOfAShownOperationKeepsTheLastExercisesAnswer) {
    board.Primer(10);  // sets all four answers
    board.Primer(2);   // withholds 2 and 3 only
    // A load writes answer texts only for the operations it withholds, so slots 1 and 4 still hold
    // exercise 10's. The hidden label keeps the old text off the screen.
    EXPECT_EQ(board.answerText(1), "- 47");
    EXPECT_EQ(board.answerText(2), "- 23");
    EXPECT_EQ(board.answerText(4), ": 5");
    EXPECT_FALSE(board.answerLabelShown(1));
}

TEST_F(Board, RevealSquareStandsWhereThePreviousLoadLeftTheOperation) {
    // The first load places its squares from the design's operation lefts.
    board.Primer(10);
    // The squares are placed before the row is laid out again, so the first load uses the default
    // geometry, 12 px right of each operation.
    for (int j = 1; j <= 4; ++j)
        EXPECT_EQ(board.revealSquareLeft(j), ChainGeometry{}.operationLabelLeft[static_cast<std::size_t>(j - 1)] + 12);

    // Exercise 3's wide texts move the operations; exercise 10 loaded after it takes the
    // squares from there, not from its own layout.
    board.Primer(3);
    // Kept as a copy, because the next load changes the board's own geometry.
    const ChainGeometry afterThree = board.geometry();
    board.Primer(10);
    for (int j = 1; j <= 4; ++j) {
        const auto k = static_cast<std::size_t>(j - 1);
        EXPECT_EQ(board.revealSquareLeft(j), afterThree.operationLabelLeft[k] + 12) << j;
        // Operation 1 starts at 40 + 86 + 3 = 129 under both layouts, which puts its square at 141
        // either way, so the two sources can't be told apart there.
        if (j > 1) {  // operation 1 follows box 1, which the texts of 3 and 10 both leave at 86
            EXPECT_NE(board.revealSquareLeft(j), board.geometry().operationLabelLeft[k] + 12) << j;
        }
    }
}

TEST_F(Board, LoadsLayTheRowOutWithTheBoardsTexts) {
    board.Primer(3);
    // "1200 см" is 7 characters, 112 px with this measure: its box widens to 118.
    EXPECT_EQ(board.geometry().boxWidth[1], 118);
    EXPECT_EQ(board.geometry().boxLeft[0], 40);
    // Exercise 1's second value is 32 px wide, below the 86 px from which a text sets its box's
    // width, so the 118 from exercise 3 stays.
    board.Primer(1);
    EXPECT_EQ(board.geometry().boxWidth[1], 118) << "kept by the later exercise";
    // The label is centred in the kept width, not in the original 86: (118 - 32) / 2 = 43 px from
    // the box's left edge.
    EXPECT_EQ(board.geometry().valueLabelLeft[1], board.geometry().boxLeft[1] + (118 - 32) / 2);
}

// Every exercise, uncovering its required items one at a time: the check turns right
// exactly with the last of them, and uncovering everything else never does.
class EveryExercise : public testing::TestWithParam<int> {};

TEST_P(EveryExercise, CheckTurnsRightWithTheLastRequiredItem) {
    const int n = GetParam();
    const ChainExercise& exercise = *FindExercise(n);
    // A board of its own, since this fixture carries the exercise number and not the Board
    // fixture's member.
    ChainBoard board{SixteenPerCharacter};
    board.Primer(n);

    // Items not asked for are pressed first, so a check that merely counted presses would go wrong
    // here. In exercise 1 these are value 1 and all four operations, in exercise 10 all five
    // values.
    for (int i = 1; i <= 5; ++i)
        if (exercise.valueGiven(i)) board.RevealValue(i);
    for (int j = 1; j <= 4; ++j)
        if (!exercise.operationWithheld(j)) board.RevealOperation(j);
    board.CheckBoard();
    EXPECT_EQ(board.message().text, "Не готово!") << "only items not asked for are uncovered";

    // Each pair holds true for a value or false for an operation, then the slot from 1. Values
    // come before operations, so in a mixed exercise the last item is an operation.
    std::vector<std::pair<bool, int>> required;
    for (int i = 1; i <= 5; ++i)
        if (!exercise.valueGiven(i)) required.emplace_back(true, i);
    for (int j = 1; j <= 4; ++j)
        if (exercise.operationWithheld(j)) required.emplace_back(false, j);
    // The loop below finds the last item from this size. An empty list would skip the loop and its
    // checks altogether, so a wrong count ends the test here.
    ASSERT_EQ(required.size(), 4u) << "every exercise asks for four items";

    for (std::size_t k = 0; k < required.size(); ++k) {
        auto [isValue, slot] = required[k];
        isValue ? board.RevealValue(slot) : board.RevealOperation(slot);
        board.CheckBoard();
        // With four items this is true at k = 3, so the first three checks must stay red and the
        // fourth turn green.
        const bool last = k + 1 == required.size();
        EXPECT_EQ(board.message().text, last ? "Верно!" : "Не готово!") << "after item " << k + 1;
        EXPECT_EQ(board.message().colour, last ? kMessageGreen : kMessageRed);
    }
    EXPECT_EQ(board.groupCaption(), "Пример " + std::to_string(n));
    EXPECT_EQ(board.heading(), exercise.heading);
}

// Range leaves out its end, so this runs exercises 1 to 10.
INSTANTIATE_TEST_SUITE_P(AllTen, EveryExercise, testing::Range(1, 11),
                         [](const auto& info) { return "Exercise" + std::to_string(info.param); });

TEST_F(Board, NumbersOutOfRangeChangeNothing) {
    // Both rounds use the same board: first with the placeholders and no exercise, then with
    // exercise 7 loaded.
    for (bool loaded : {false, true}) {
        if (loaded) board.Primer(7);
        const Snapshot before = Snap(board);
        // Covers both neighbours of the valid 1 to 10 and both ends of int, where adding or
        // subtracting 1 before the range check could overflow.
        for (int n : {0, -1, 11, 100, -2147483647 - 1, 2147483647}) board.Primer(n);
        // Slot 6 is the first past the five values, as 5 is past the four operations in the next
        // loop.
        for (int i : {0, -1, 6, 2147483647}) board.RevealValue(i);
        for (int j : {0, -1, 5, 2147483647}) board.RevealOperation(j);
        EXPECT_EQ(Snap(board), before) << (loaded ? "after a load" : "before any load");
    }
    // Getters answer an out-of-range slot with an empty text, false or 0, here with exercise 7
    // still loaded.
    EXPECT_EQ(board.valueText(0), "");
    EXPECT_EQ(board.answerText(5), "");
    EXPECT_FALSE(board.valueShown(6));
    EXPECT_FALSE(board.answerBoxShown(-1));
    EXPECT_EQ(board.revealSquareLeft(9), 0);
}

}  // namespace
