// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "chain_layout.h"
#include "exercise_catalogue.h"

// Given: white box, default cursor. Asked: menu-bar coloured box, hand cursor.
enum class BoxStyle { Given, Asked };

struct Rgb {
    std::uint8_t red;
    std::uint8_t green;
    std::uint8_t blue;
    bool operator==(const Rgb&) const = default;
};

inline constexpr Rgb kMessageGreen{0, 128, 0};
inline constexpr Rgb kMessageRed{255, 0, 0};

struct BoardMessage {
    std::string text;
    Rgb colour;
};

// What the window shows of the current exercise, and what the pupil has uncovered.
// Slot and exercise numbers are 1-based; a number out of range changes nothing, and a
// getter asked for one returns an empty text, false or 0.
class ChainBoard {
public:
    // Starts with the window design's placeholder content and no exercise loaded.
    explicit ChainBoard(TextMeasure measure);

    // Loads exercise n (1-10): covers everything again, applies the catalogue entry, lays the
    // row out and clears the message text (its colour stays). Reloading the current
    // exercise does the same.
    void Primer(int n);
    // Uncovers value i (1-5); the box keeps its style.
    void RevealValue(int i);
    // Uncovers the answer box and label of operation j (1-4); the reveal square stays.
    void RevealOperation(int j);
    // "Верно!" in green once every item to find is uncovered, else "Не готово!" in red.
    // Does nothing before the first load.
    void CheckBoard();

    int currentExercise() const { return currentExercise_; }

    const std::string& valueText(int i) const;
    bool valueShown(int i) const;
    BoxStyle boxStyle(int i) const;

    const std::string& operationText(int j) const;
    bool revealSquareShown(int j) const;
    int revealSquareLeft(int j) const;
    const std::string& answerText(int j) const;
    bool answerBoxShown(int j) const;
    bool answerLabelShown(int j) const;

    const std::string& heading() const { return heading_; }
    const std::string& groupCaption() const { return groupCaption_; }
    const BoardMessage& message() const { return message_; }
    int markerTop() const { return markerTop_; }
    int markerLeft() const { return markerLeft_; }
    const ChainGeometry& geometry() const { return geometry_; }

    // Whether every item the current exercise asks the pupil to find is uncovered now;
    // false before the first load.
    bool AllRequiredShown() const;

private:
    struct ValueSlot {
        std::string text;
        bool shown;
        BoxStyle style;
    };
    struct OperationSlot {
        std::string text;
        bool revealSquareShown;
        int revealSquareLeft;
        std::string answerText;
        bool answerBoxShown;
        bool answerLabelShown;
    };

    const ValueSlot* value(int i) const;
    const OperationSlot* operation(int j) const;

    TextMeasure measure_;
    int currentExercise_ = 0;
    std::array<ValueSlot, 5> values_;
    std::array<OperationSlot, 4> operations_;
    std::string heading_;
    std::string groupCaption_;
    BoardMessage message_;
    int markerTop_;
    int markerLeft_;
    ChainGeometry geometry_;
};
