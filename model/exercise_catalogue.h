// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <initializer_list>
#include <string_view>

// A set of 1-based slot numbers, written in the catalogue as {2, 3, 5}.
class SlotSet {
public:
    constexpr SlotSet(std::initializer_list<int> slots) {
        for (int slot : slots) bits_ |= 1u << slot;
    }
    constexpr bool contains(int slot) const { return slot >= 0 && slot < 32 && (bits_ >> slot & 1u); }

private:
    unsigned bits_ = 0;
};

inline constexpr int kExerciseCount = 10;
inline constexpr int kValueSlots = 5;
inline constexpr int kOperationSlots = 4;

// Marker of the current exercise: beside its button in the two-column button grid.
constexpr int MarkerTop(int exercise) { return 39 + 32 * ((exercise - 1) / 2); }
constexpr int MarkerLeft(int exercise) { return exercise % 2 == 1 ? 920 : 1040; }

// One chain of calculations: five values joined by four operations, value k+1 being the
// result of operation k applied to value k. Every text is stored as it is shown (UTF-8).
struct ChainExercise {
    int number;
    std::array<std::string_view, kValueSlots> values;
    // As shown in the chain; a withheld operation shows its sign and "__".
    std::array<std::string_view, kOperationSlots> operations;
    SlotSet givenValues;
    // Answer of each withheld operation slot ("- 23"); empty where the operation is shown.
    std::array<std::string_view, kOperationSlots> withheldOperations;
    std::string_view heading;
    int markerTop;
    int markerLeft;

    bool valueGiven(int slot) const { return givenValues.contains(slot); }
    bool operationWithheld(int slot) const {
        return slot >= 1 && slot <= kOperationSlots && !withheldOperations[slot - 1].empty();
    }
};

// The ten exercises; entry n-1 is exercise n.
extern const std::array<ChainExercise, kExerciseCount> ExerciseCatalogue;

// The entry of exercise n, or nullptr when n is outside 1-10.
const ChainExercise* FindExercise(int n);
