// SPDX-License-Identifier: GPL-3.0-or-later
#include "exercise_catalogue.h"

#include <gtest/gtest.h>

#include <string>

#include "check_sheet.h"

namespace {

// Compares the catalogue behind FindExercise with CheckSheet(), entry by entry, and pins some
// texts and lookup edges by hand. The CatalogueEntry tests run once for each sheet entry: each
// takes the sheet's number, looks the exercise up and stops there if none is found. The two
// Catalogue tests need no sheet and check the lookup's range and the stored bytes. EndsWith serves
// the test that ties a blank in a shown operation to its answer.
bool EndsWith(std::string_view text, std::string_view end) {
    // The size check comes first because the subtraction is unsigned: for "+" and "__", 1 - 2
    // would wrap and substr would throw.
    return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

class CatalogueEntry : public testing::TestWithParam<SheetExercise> {};

TEST_P(CatalogueEntry, AsksExactlyTheItemsOnTheCheckSheet) {
    const SheetExercise& sheet = GetParam();
    const ChainExercise* exercise = FindExercise(sheet.number);
    // ASSERT leaves the test on null, so the lines below can dereference the pointer.
    ASSERT_NE(exercise, nullptr);
    EXPECT_EQ(exercise->number, sheet.number);
    // These accessors count slots from 1, the arrays in the next test from 0. One side says given
    // and the other withheld, hence the negation.
    for (int i = 1; i <= kValueSlots; ++i)
        EXPECT_EQ(!exercise->valueGiven(i), sheet.valueWithheld(i)) << "value " << i;
    for (int j = 1; j <= kOperationSlots; ++j)
        EXPECT_EQ(exercise->operationWithheld(j), sheet.operationWithheld(j)) << "operation " << j;
}

TEST_P(CatalogueEntry, ChainReadsAsOnTheCheckSheet) {
    const SheetExercise& sheet = GetParam();
    const ChainExercise* exercise = FindExercise(sheet.number);
    ASSERT_NE(exercise, nullptr);
    for (std::size_t k = 0; k < sheet.values.size(); ++k)
        EXPECT_EQ(exercise->values[k], sheet.values[k]) << "value " << k + 1;
    for (std::size_t k = 0; k < sheet.operations.size(); ++k) {
        EXPECT_EQ(exercise->operations[k], sheet.operations[k]) << "operation " << k + 1;
        EXPECT_EQ(exercise->withheldOperations[k], sheet.answers[k]) << "answer " << k + 1;
    }
}

TEST_P(CatalogueEntry, WithheldOperationsShowTheirSignAndBlankOnly) {
    const ChainExercise* exercise = FindExercise(GetParam().number);
    ASSERT_NE(exercise, nullptr);
    for (std::size_t j = 0; j < exercise->operations.size(); ++j) {
        std::string_view shown = exercise->operations[j];
        std::string_view answer = exercise->withheldOperations[j];
        // Checks both directions: a blank needs an answer, and an operation without a blank must
        // have none.
        EXPECT_EQ(EndsWith(shown, "__"), !answer.empty()) << "operation " << j + 1;
        if (answer.empty()) continue;
        // Sign, space and two underscores, as in "- __", make 4 bytes.
        EXPECT_EQ(shown.size(), 4u) << shown;
        EXPECT_EQ(answer.substr(0, 2), shown.substr(0, 2)) << "answer keeps the shown sign";
        EXPECT_EQ(answer.find("__"), std::string_view::npos);
    }
}

TEST_P(CatalogueEntry, MarkerStandsBesideItsButton) {
    const SheetExercise& sheet = GetParam();
    const ChainExercise* exercise = FindExercise(sheet.number);
    ASSERT_NE(exercise, nullptr);
    EXPECT_EQ(exercise->markerTop, sheet.markerTop);
    EXPECT_EQ(exercise->markerLeft, sheet.markerLeft);
    // The free functions must give the same place as the fields stored in the entry.
    EXPECT_EQ(MarkerTop(sheet.number), sheet.markerTop);
    EXPECT_EQ(MarkerLeft(sheet.number), sheet.markerLeft);
}

INSTANTIATE_TEST_SUITE_P(AllTen, CatalogueEntry, testing::ValuesIn(CheckSheet()),
                         [](const auto& info) { return "Exercise" + std::to_string(info.param.number); });

TEST(Catalogue, HoldsTenEntriesInOrderAndNoOthers) {
    for (int n = 1; n <= kExerciseCount; ++n) {
        ASSERT_NE(FindExercise(n), nullptr);
        EXPECT_EQ(FindExercise(n)->number, n);
        // Compares addresses: the lookup must point into the table itself, with exercise n at
        // index n - 1.
        EXPECT_EQ(FindExercise(n), &ExerciseCatalogue[static_cast<std::size_t>(n - 1)]);
    }
    // The lowest int is written as a subtraction because 2147483648 does not fit a 32-bit int, and
    // the braced list needs every element to be an int.
    for (int n : {0, -1, 11, 1000, -2147483647 - 1}) EXPECT_EQ(FindExercise(n), nullptr) << n;
}

TEST(Catalogue, TextsAreStoredExactlyAsShown) {
    const ChainExercise& units = *FindExercise(3);
    // "1200 см" in UTF-8, byte for byte: the unit is Cyrillic, not Latin look-alikes.
    EXPECT_EQ(units.values[1], "1200 \xD1\x81\xD0\xBC");
    EXPECT_EQ(units.operations[1], "- 12 дм");
    EXPECT_EQ(FindExercise(4)->values[4], "2346 с");
    EXPECT_EQ(FindExercise(4)->operations[3], "- 54 с");

    const ChainExercise& sevenths = *FindExercise(7);
    EXPECT_EQ(sevenths.operations[3], ":1") << "the one operation written without a blank";
    EXPECT_EQ(sevenths.values[3], "3");
    EXPECT_EQ(sevenths.values[4], "3");

    EXPECT_EQ(FindExercise(10)->withheldOperations[2], "- 912");
    EXPECT_EQ(FindExercise(8)->heading, "Найдите числа, которых не хватает в цепочке вычислений:");
    EXPECT_EQ(FindExercise(1)->heading, "Какое число стоит в конце цепочки вычислений?");
    EXPECT_EQ(FindExercise(2)->operations[1], "- __");
}

}  // namespace
