// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <array>

class ChainBoard;
class QLabel;

// What a screen reader hears of the chain, in Russian words: its texts as they are said and the
// announcements after each change of the board.

// A value or operation text as it is said: "+ 16" is «плюс 16», "- __" «минус, пропуск»,
// "1200 см" «1200 сантиметров».
QString Spoken(const QString& chainText);

// The chain as it stands, from left to right, each item as it is said and each withheld one
// not yet uncovered as «пропуск»: «Пропуск, плюс 14, 62, минус, пропуск, …».
QString ChainSaid(const ChainBoard& board);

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
// хватает …» and the chain after a load, «Число 3: 90» or «Действие 1: плюс 18» after an uncovering, the
// check's message after a check. Empty when nothing of that changed.
QString Announcement(const BoardView& before, const BoardView& after, const ChainBoard& board);

// Speaks text through announcer, a label with the notification role, which screen readers
// present when it is shown: it is hidden, given the text and shown again.
void Announce(QLabel& announcer, const QString& text);
