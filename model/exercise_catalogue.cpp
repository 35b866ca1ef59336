// SPDX-License-Identifier: GPL-3.0-or-later
#include "exercise_catalogue.h"

namespace {

// Stores the exercises as a constant table and looks them up by number. Entry derives the marker
// position from the number, so a row spells out only its texts, given values and withheld answers.
// FindExercise goes by position in the table and does not read the stored number, so the rows must
// stay in order from 1 to 10.
constexpr std::string_view kFindMissing = "Каких чисел не хватает в цепочке вычислений?";
constexpr std::string_view kFillIn = "Заполните цепочку вычислений:";
constexpr std::string_view kFillGaps = "Заполните пропуски в цепочке вычислений:";

constexpr ChainExercise Entry(int number, std::array<std::string_view, 5> values,
                              std::array<std::string_view, 4> operations, SlotSet given,
                              std::array<std::string_view, 4> withheld, std::string_view heading) {
    // Exercise 5, for example, gets top 39 + 32 * (4 / 2) = 103 and, its number being odd, left
    // 920.
    return {number, values, operations, given, withheld, heading, MarkerTop(number), MarkerLeft(number)};
}

}  // namespace

// A non-empty withheld text is what makes an operation one to find; operationWithheld does not
// look at the "__" in the shown text, so the two must be kept in step. An empty {} withholds
// nothing.
const std::array<ChainExercise, kExerciseCount> ExerciseCatalogue{{
    Entry(1, {"14", "30", "12", "85", "46"}, {"+ 16", "- 18", "+ 73", "- 39"}, {1},
          {}, "Какое число стоит в конце цепочки вычислений?"),
    Entry(2, {"48", "62", "39", "21", "100"}, {"+ 14", "- __", "- __", "+ 79"}, {2, 3, 5},
          {"", "- 23", "- 18", ""}, kFindMissing),
    Entry(3, {"4 см", "1200 см", "108 дм", "12 дм", "420 см"}, {"* 300", "- 12 дм", ": 9", "+ 3 м"}, {1},
          {}, kFillIn),
    Entry(4, {"8 мин", "120 мин", "4 ч", "40 мин", "2346 с"}, {"* 15", "+ 2 ч", ": 6", "- 54 с"}, {1},
          {}, kFillIn),
    Entry(5, {"23", "41", "90", "97", "75"}, {"+ __", "+ 49", "+ __", "- 22"}, {1, 2, 5},
          {"+ 18", "", "+ 7", ""}, kFindMissing),
    Entry(6, {"14", "42", "60", "300", "175"}, {"* 3", "+ 18", "* 5", "- 125"}, {1},
          {}, kFillIn),
    Entry(7, {"324", "81", "27", "3", "3"}, {": 4", ": 3", ": 9", ":1"}, {1},
          {}, kFillIn),
    Entry(8, {"13", "78", "42", "14", "33"}, {"* 6", "- __", ": __", "+ 19"}, {2, 3, 5},
          {"", "- 36", ": 3", ""}, "Найдите числа, которых не хватает в цепочке вычислений:"),
    Entry(9, {"5", "40", "16", "96", "4"}, {"* 8", "- __", "* __", ": 24"}, {1, 3, 4},
          {"", "- 24", "* 6", ""}, kFillGaps),
    Entry(10, {"155", "108", "972", "60", "12"}, {"- __", "* __", "- __", ": __"}, {1, 2, 3, 4, 5},
          {"- 47", "* 9", "- 912", ": 5"}, kFillGaps),
}};

const ChainExercise* FindExercise(int n) {
    // Tested before the cast, because 0 would otherwise turn into a huge unsigned index.
    if (n < 1 || n > kExerciseCount) return nullptr;
    return &ExerciseCatalogue[static_cast<std::size_t>(n - 1)];
}
