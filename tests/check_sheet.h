// SPDX-License-Identifier: GPL-3.0-or-later
// The check sheet (tests/check-sheet.txt), written out by hand from the design: each exercise's
// button, marker and chain, and what the pupil has to uncover in it.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "check_sheet_text.h"

struct SheetExercise {
    int number = 0;
    std::string button;
    int markerLeft = 0;
    int markerTop = 0;
    std::array<std::string, 5> values;
    // As the chain shows them: a withheld one as its sign and "__".
    std::array<std::string, 4> operations;
    // Of the withheld operations; empty where the operation is shown.
    std::array<std::string, 4> answers;
    std::set<int> withheldValues;  // 1-based slots

    bool valueWithheld(int slot) const { return withheldValues.count(slot) == 1; }
    bool operationWithheld(int slot) const { return slot >= 1 && slot <= 4 && !answers[slot - 1].empty(); }
};

inline void PrintTo(const SheetExercise& exercise, std::ostream* os) { *os << "exercise " << exercise.number; }

namespace check_sheet_detail {

inline std::string Trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// One line: "N BUTTON LEFT TOP" and the chain's nine items between "|", a withheld one in [ ].
inline bool Read(const std::string& line, SheetExercise& exercise) {
    std::istringstream words(line);
    if (!(words >> exercise.number >> exercise.button >> exercise.markerLeft >> exercise.markerTop)) return false;
    std::vector<std::string> items;
    for (std::string item; std::getline(words, item, '|');) items.push_back(Trimmed(item));
    if (items.size() != 9) return false;
    for (std::size_t k = 0; k < items.size(); ++k) {
        std::string item = items[k];
        const bool withheld = item.size() > 2 && item.front() == '[' && item.back() == ']';
        if (withheld) item = item.substr(1, item.size() - 2);
        if (item.empty() || item.find_first_of("[]") != std::string::npos) return false;
        const int slot = static_cast<int>(k / 2) + 1;
        if (k % 2 == 0) {
            exercise.values[k / 2] = item;
            if (withheld) exercise.withheldValues.insert(slot);
        } else if (withheld) {
            exercise.operations[k / 2] = item.substr(0, 2) + "__";
            exercise.answers[k / 2] = item;
        } else {
            exercise.operations[k / 2] = item;
        }
    }
    return true;
}

inline std::vector<SheetExercise> ReadAll() {
    std::vector<SheetExercise> sheet;
    std::istringstream lines(kCheckSheetText);
    for (std::string line; std::getline(lines, line);) {
        if (line.empty() || line.front() == '#') continue;
        SheetExercise exercise;
        if (!Read(line, exercise))
            ADD_FAILURE() << "the check sheet's line '" << line << "' does not read";
        else if (exercise.number != static_cast<int>(sheet.size()) + 1)
            ADD_FAILURE() << "the check sheet's line '" << line << "' is not exercise " << sheet.size() + 1;
        else
            sheet.push_back(exercise);
    }
    if (sheet.size() != 10) ADD_FAILURE() << "the check sheet lists " << sheet.size() << " exercises, not 10";
    return sheet;
}

}  // namespace check_sheet_detail

// Exercises 1-10 in order.
inline const std::vector<SheetExercise>& CheckSheet() {
    static const std::vector<SheetExercise> sheet = check_sheet_detail::ReadAll();
    return sheet;
}

inline const SheetExercise& SheetFor(int exercise) { return CheckSheet().at(static_cast<std::size_t>(exercise - 1)); }
