// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <array>

class ChainBoard;
class QLabel;
class QWidget;

// What a screen reader meets of the main window, all in one place: one accessible object per
// thing a pupil meets, in reading order (heading, the chain from left to right, the hint,
// «проверка», the message, the exercise buttons 1-10, «выход»), under the window itself. Nothing
// hidden is there, nothing decorative (arrows, the owl, the line, the marker), and no name ever
// holds a withheld value or operation before it is uncovered.

// Gives assistive technology that tree, instead of the one Qt would build from the widgets.
// Installing twice does nothing more.
void InstallAccessibleFactory();

// Names every control of form, the window built from the design, after the board. Call after
// every change of the board.
void NameControls(QWidget& form, const ChainBoard& board);

// A value or operation text as it is said: "+ 16" is «плюс 16», "- __" «минус, пропуск»,
// "1200 см" «1200 сантиметров».
QString Spoken(const QString& chainText);

// What the board shows that a screen reader should say when it changes.
struct BoardView {
    int exercise = 0;
    int loads = 0;   // how many times an exercise was loaded
    int checks = 0;  // how many times «проверка» was pressed
    std::array<bool, 5> values{};
    std::array<bool, 4> answers{};
    QString message;
};
BoardView ViewOf(const ChainBoard& board, int loads, int checks);

// What to announce after the board went from `before` to `after`: «Пример 5. Каких чисел не
// хватает …» after a load, «Число 3: 90» or «Действие 1: плюс 18» after an uncovering, the
// check's message after a check. Empty when nothing of that changed.
QString Announcement(const BoardView& before, const BoardView& after, const ChainBoard& board);

// The form drawn smaller in view (shrunk_window.h), or itself again with null: a screen reader
// then meets its things in view, at the places they are drawn.
void ShowThroughView(QWidget& form, QWidget* view);

// Speaks text through announcer, a label with the notification role, which screen readers
// present when it is shown: it is hidden, given the text and shown again.
void Announce(QLabel& announcer, const QString& text);
