// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QAccessible>

#include <array>

class ChainBoard;
class QAbstractButton;
class QLabel;
class QWidget;

// What ControlNames leaves on each control for the accessible tree (accessible_tree.h) to read.
namespace accessible_keys {
inline constexpr char kOrder[] = "accessibleOrder";        // place in reading order; absent: not in the tree
inline constexpr char kRole[] = "accessibleRole";          // QAccessible::Role
inline constexpr char kPressable[] = "accessiblePress";    // a press does something
inline constexpr char kCheckable[] = "accessibleCheck";    // 0 not checkable, 1 unchecked, 2 checked
inline constexpr char kAnnouncer[] = "announcer";          // the object name of the announcing label
inline constexpr char kNames[] = "accessibleNames";        // on the form: its ControlNames
}  // namespace accessible_keys

// The names, roles and places in the accessible tree (accessible_tree.h) of the controls of
// form (the window built from the design), kept after board. Naming costs a sixth of an
// exercise switch, so it is done at each change only while an assistive technology listens,
// which then hears every change as it happens; otherwise the names are brought up to date when
// anything asks for them, and all of them when one starts listening.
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
