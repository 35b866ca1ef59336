// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QAccessible>
#include <QString>

#include <array>

class ChainBoard;
class QAbstractButton;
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

// The names, roles and places in that tree of the controls of form (the window built from the
// design), kept after board. Naming costs a sixth of an exercise switch, so it is done at each
// change only while an assistive technology listens, which then hears every change as it
// happens; otherwise the names are brought up to date when anything asks for them, and all of
// them when one starts listening.
class ControlNames : public QAccessible::ActivationObserver {
public:
    ControlNames(QWidget& form, const ChainBoard& board);
    ~ControlNames() override;

    // Call after every change of the board.
    void BoardChanged();
    // Names the controls if the board changed since they were named.
    void UpToDate();

    void accessibilityActiveChanged(bool active) override;

private:
    void Name();

    QWidget& form_;
    const ChainBoard& board_;
    QWidget* heading_;
    std::array<QWidget*, 5> values_;
    std::array<QWidget*, 4> operations_;
    std::array<QWidget*, 4> answers_;
    std::array<QWidget*, 4> reveals_;
    QLabel* hint_;
    QWidget* check_;
    QWidget* message_;
    std::array<QAbstractButton*, 10> exercises_;
    QWidget* close_;
    QWidget* announcer_;
    bool stale_ = true;
};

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
