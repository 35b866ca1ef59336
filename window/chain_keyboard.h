// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <vector>

class AutoSizeLabel;
class ChainBoard;
class QKeyEvent;
class QWidget;
class ShapeWidget;

// Keys for a pupil without a mouse, beside the design's own: F6 into the exercise and back;
// inside it Left/Right and Tab/Shift+Tab move through the whole chain, Space and Enter press
// the item. For the chain of the main window, as its board shows it.
class ChainKeyboard {
public:
    // The chain's controls, as the form has them from its design.
    struct Controls {
        QWidget* group = nullptr;  // GB, which holds the chain
        std::array<ShapeWidget*, 5> values{};
        std::array<AutoSizeLabel*, 4> operations{};
        std::array<ShapeWidget*, 4> answers{};
        std::array<ShapeWidget*, 4> reveals{};
        QWidget* check = nullptr;
        // Where F6 goes back to when the focus came from nowhere else.
        QWidget* close = nullptr;
    };

    ChainKeyboard(const ChainBoard& board, const Controls& controls);

    // Returns whether the key was taken.
    bool ExerciseKeyPress(const QKeyEvent& event);
    // After every change of the board.
    void BoardChanged();

private:
    // The chain as the keyboard goes through it, in reading order: each value's box, each
    // operation (its label, or its reveal square while withheld, its answer box once
    // uncovered), then «проверка». Always the same number of places.
    std::vector<QWidget*> ExerciseItems() const;
    // Where F6 enters the chain: the first withheld value box or reveal square, else «проверка».
    QWidget* FirstToPress(const std::vector<QWidget*>& items) const;

    const ChainBoard& board_;
    Controls controls_;
    // Where F6 goes back to from the exercise.
    QWidget* outsideFocus_ = nullptr;
};
