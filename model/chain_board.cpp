// SPDX-License-Identifier: GPL-3.0-or-later
#include "chain_board.h"

#include <utility>

namespace {

// Holds what is on screen for one chain exercise: texts, shown flags, message, marker and
// geometry. Primer copies a catalogue entry into the slots, has the row laid out and records the
// exercise number. The reveal methods then only raise flags, and CheckBoard weighs those flags
// against what the catalogue entry asks for. Public methods that take a slot number check its
// range before it becomes an array index.
const std::string kNoText;

bool InRange(int slot, int count) { return slot >= 1 && slot <= count; }

// Needs a slot already known to be at least 1: slot 0 would give -1, which wraps to a huge
// unsigned index.
std::size_t Index(int slot) { return static_cast<std::size_t>(slot - 1); }

}  // namespace

// currentExercise_ keeps its initialiser 0, which matches no catalogue entry, so AllRequiredShown
// is false until Primer succeeds even though every slot starts out shown.
ChainBoard::ChainBoard(TextMeasure measure)
    : measure_(std::move(measure)),
      values_{{{"14", true, BoxStyle::Asked},
               {"30", true, BoxStyle::Asked},
               {"12", true, BoxStyle::Asked},
               {"85", true, BoxStyle::Asked},
               {"46", true, BoxStyle::Asked}}},
      operations_{{{"+16", true, 144, "+16", true, true},
                   {"-18", true, 312, "+16", true, true},
                   {"+73", true, 472, "+16", true, true},
                   {"-39", true, 624, "+16", true, true}}},
      heading_("Каких чисел не хватает в цепочке вычислений?"),
      groupCaption_("Пример 1"),
      message_{"Верно!", kMessageGreen},
      markerTop_(39),
      markerLeft_(1040) {}

void ChainBoard::Primer(int n) {
    const ChainExercise* exercise = FindExercise(n);
    // Nothing has been written yet, so an unknown number leaves the previous exercise and its
    // uncovered slots as they were.
    if (exercise == nullptr) return;

    // The loops further down only switch things on, so whatever the previous exercise left shown
    // has to be cleared first.
    for (ValueSlot& value : values_) {
        value.shown = false;
        value.style = BoxStyle::Asked;
    }
    for (OperationSlot& operation : operations_) {
        operation.answerLabelShown = false;
        operation.answerBoxShown = false;
        operation.revealSquareShown = false;
    }

    for (int i = 1; i <= kValueSlots; ++i) {
        ValueSlot& value = values_[Index(i)];
        value.text = exercise->values[Index(i)];
        if (exercise->valueGiven(i)) {
            value.style = BoxStyle::Given;
            value.shown = true;
        }
    }
    for (int j = 1; j <= kOperationSlots; ++j) {
        OperationSlot& operation = operations_[Index(j)];
        operation.text = exercise->operations[Index(j)];
        // On a first load of exercise 2, operations 2 and 3 are withheld, and the design geometry
        // puts their squares at 290 + 12 = 302 and 450 + 12 = 462.
        if (exercise->operationWithheld(j)) {
            operation.revealSquareShown = true;
            operation.answerText = exercise->withheldOperations[Index(j)];
            // Placed from where the previous load left the operation label: the layout
            // below moves the label but not the square.
            operation.revealSquareLeft = geometry_.operationLabelLeft[Index(j)] + 12;
        }
    }
    heading_ = exercise->heading;
    markerTop_ = exercise->markerTop;
    markerLeft_ = exercise->markerLeft;

    ChainTexts texts;
    // Covered values and answers are measured too, so uncovering one later needs no new layout.
    for (int i = 1; i <= kValueSlots; ++i) texts.values[Index(i)] = values_[Index(i)].text;
    for (int j = 1; j <= kOperationSlots; ++j) {
        texts.operations[Index(j)] = operations_[Index(j)].text;
        texts.answers[Index(j)] = operations_[Index(j)].answerText;
    }
    LayOutChain(geometry_, texts, measure_);

    groupCaption_ = "Пример " + std::to_string(n);
    message_.text.clear();
    currentExercise_ = n;
}

void ChainBoard::RevealValue(int i) {
    if (!InRange(i, kValueSlots)) return;
    values_[Index(i)].shown = true;
}

void ChainBoard::RevealOperation(int j) {
    if (!InRange(j, kOperationSlots)) return;
    operations_[Index(j)].answerBoxShown = true;
    operations_[Index(j)].answerLabelShown = true;
}

// The catalogue entry decides what counts: for exercise 2 that is values 1 and 4 and operations 2
// and 3. Other slots have no influence, shown or not.
bool ChainBoard::AllRequiredShown() const {
    const ChainExercise* exercise = FindExercise(currentExercise_);
    if (exercise == nullptr) return false;
    for (int i = 1; i <= kValueSlots; ++i)
        if (!exercise->valueGiven(i) && !values_[Index(i)].shown) return false;
    for (int j = 1; j <= kOperationSlots; ++j)
        if (exercise->operationWithheld(j) && !operations_[Index(j)].answerBoxShown) return false;
    return true;
}

void ChainBoard::CheckBoard() {
    if (FindExercise(currentExercise_) == nullptr) return;
    message_ = AllRequiredShown() ? BoardMessage{"Верно!", kMessageGreen} : BoardMessage{"Не готово!", kMessageRed};
}

const ChainBoard::ValueSlot* ChainBoard::value(int i) const {
    return InRange(i, kValueSlots) ? &values_[Index(i)] : nullptr;
}

const ChainBoard::OperationSlot* ChainBoard::operation(int j) const {
    return InRange(j, kOperationSlots) ? &operations_[Index(j)] : nullptr;
}

// Both branches are const std::string lvalues, so the caller gets a reference to a stored string.
// A literal in place of kNoText would create a temporary and leave that reference dangling.
const std::string& ChainBoard::valueText(int i) const { return value(i) ? value(i)->text : kNoText; }
bool ChainBoard::valueShown(int i) const { return value(i) && value(i)->shown; }
BoxStyle ChainBoard::boxStyle(int i) const { return value(i) ? value(i)->style : BoxStyle::Asked; }

const std::string& ChainBoard::operationText(int j) const { return operation(j) ? operation(j)->text : kNoText; }
bool ChainBoard::revealSquareShown(int j) const { return operation(j) && operation(j)->revealSquareShown; }
int ChainBoard::revealSquareLeft(int j) const { return operation(j) ? operation(j)->revealSquareLeft : 0; }
const std::string& ChainBoard::answerText(int j) const { return operation(j) ? operation(j)->answerText : kNoText; }
bool ChainBoard::answerBoxShown(int j) const { return operation(j) && operation(j)->answerBoxShown; }
bool ChainBoard::answerLabelShown(int j) const { return operation(j) && operation(j)->answerLabelShown; }
