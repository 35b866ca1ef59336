// SPDX-License-Identifier: GPL-3.0-or-later
#include "chain_keyboard.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>

#include <algorithm>

#include "auto_size_label.h"
#include "chain_board.h"
#include "shape_widget.h"

// The board is kept by reference, so it must outlive this object; the struct of control pointers
// is copied.
ChainKeyboard::ChainKeyboard(const ChainBoard& board, const Controls& controls)
    : board_(board), controls_(controls) {}

// Rebuilt from the board on each call, since what stands at an operation's place changes. Value i
// is at index 2(i-1) and operation i at 2i-1, so with five values and four operations «проверка»
// comes last, at index 9.
std::vector<QWidget*> ChainKeyboard::ExerciseItems() const {
    std::vector<QWidget*> items;
    for (int i = 1; i <= kValueSlots; ++i) {
        items.push_back(controls_.values[static_cast<std::size_t>(i - 1)]);
        // The last value has no operation after it; going on would index past the end of the
        // operation arrays.
        if (i > kOperationSlots) break;
        const auto k = static_cast<std::size_t>(i - 1);
        // A withheld operation is its square until uncovered, then its answer box.
        if (board_.answerBoxShown(i)) items.push_back(controls_.answers[k]);
        else if (board_.revealSquareShown(i)) items.push_back(controls_.reveals[k]);
        else items.push_back(controls_.operations[k]);
    }
    items.push_back(controls_.check);
    return items;
}

QWidget* ChainKeyboard::FirstToPress(const std::vector<QWidget*>& items) const {
    for (QWidget* item : items) {
        const auto value = std::find(controls_.values.begin(), controls_.values.end(), item);
        // The offset in the array is 0-based and board slots count from 1: the third value box
        // gives 2 + 1 = 3.
        if (value != controls_.values.end() &&
            board_.boxStyle(static_cast<int>(value - controls_.values.begin()) + 1) == BoxStyle::Asked)
            return item;
        // A reveal square is in items only while the board shows it, so finding it there is
        // enough.
        if (std::find(controls_.reveals.begin(), controls_.reveals.end(), item) != controls_.reveals.end()) return item;
    }
    // «проверка» is always pushed last, so items is never empty here.
    return items.back();
}

bool ChainKeyboard::ExerciseKeyPress(const QKeyEvent& event) {
    const std::vector<QWidget*> items = ExerciseItems();
    QWidget* focused = QApplication::focusWidget();
    const auto at = std::find(items.begin(), items.end(), focused);
    const bool inside = at != items.end();
    if (event.key() == Qt::Key_F6) {
        if (inside) {
            (outsideFocus_ != nullptr ? outsideFocus_ : controls_.close)->setFocus(Qt::TabFocusReason);
        } else {
            // Taken anew on each entry. It is null when nothing had the focus, and the next F6
            // then goes to close.
            outsideFocus_ = focused;
            FirstToPress(items)->setFocus(Qt::TabFocusReason);
        }
        return true;
    }
    if (!inside) return false;
    const auto slot = at - items.begin();
    const auto step = [&](int by) {
        const auto n = static_cast<long>(items.size());
        // Adding n keeps the remainder from going negative: with ten items, a step of -1 from 0
        // gives 9, and +1 from 9 gives 0.
        items[static_cast<std::size_t>((slot + by + n) % n)]->setFocus(Qt::TabFocusReason);
        return true;
    };
    switch (event.key()) {
    case Qt::Key_Right: return step(1);
    case Qt::Key_Left:
    case Qt::Key_Backtab: return step(-1);
    case Qt::Key_Tab: return step((event.modifiers() & Qt::ShiftModifier) != 0 ? -1 : 1);
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Exactly what a mouse press there does; the focus stays at that place of the chain
        // (an uncovered square gives way to its answer).
        if (auto* shape = qobject_cast<ShapeWidget*>(*at)) shape->Press();
        else if (auto* button = qobject_cast<QAbstractButton*>(*at)) button->click();
        // The press may have changed the board, so the list is built again; the index still fits
        // because the number of places stays the same.
        ExerciseItems()[static_cast<std::size_t>(slot)]->setFocus(Qt::TabFocusReason);
        return true;
    default: return false;
    }
}

void ChainKeyboard::BoardChanged() {
    // The place of the chain the focus was on may be another item now (another exercise): the
    // first to press takes it.
    if (QWidget* focused = QApplication::focusWidget(); focused != nullptr && focused->parentWidget() == controls_.group) {
        // Reached only when the focus is on a direct child of the group, so a board change never
        // pulls it in from elsewhere.
        const std::vector<QWidget*> items = ExerciseItems();
        if (std::find(items.begin(), items.end(), focused) == items.end()) FirstToPress(items)->setFocus(Qt::TabFocusReason);
    }
}
