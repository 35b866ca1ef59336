// SPDX-License-Identifier: GPL-3.0-or-later
#include "accessible_names.h"
#include "qt_compat.h"

#include <QAbstractButton>
#include <QLabel>
#include <QVariant>
#include <QWidget>

#include <string>

#include "chain_board.h"
#include "exercise_catalogue.h"
#include "spoken_texts.h"

using namespace Qt::StringLiterals;
using namespace accessible_keys;

namespace {

QString FromModel(const std::string& text) { return QString::fromStdString(text); }

template <typename T = QWidget>
T* Control(QWidget& form, const QString& name) { return form.findChild<T*>(name); }

template <std::size_t N>
std::array<QWidget*, N> Slots(QWidget& form, QStringView role) {
    std::array<QWidget*, N> found{};
    for (std::size_t k = 0; k < N; ++k) found[k] = Control(form, role.toString() + QString::number(k + 1));
    return found;
}

// Sets what changed only, so that nothing is announced that did not change. Screen readers keep
// an object's role for good, so while one listens a control whose role changes gets a new
// accessible object, which they meet afresh. (The window does not say that its children
// changed: Qt sends that signal in a form AT-SPI's library refuses, one warning per child.)
// With none listening nothing keeps the role, and the object may be the one asking right now.
void Present(QWidget* control, int order, QAccessible::Role role, const QString& name, bool pressable = false,
             int check = 0) {
    if (control == nullptr) return;
    const QVariant before = control->property(kRole);
    if (before.isValid() && before.toInt() != static_cast<int>(role) && QAccessible::isActive())
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(QAccessible::queryAccessibleInterface(control)));
    control->setProperty(kOrder, order);
    control->setProperty(kRole, static_cast<int>(role));
    control->setProperty(kPressable, pressable);
    control->setProperty(kCheckable, check);
    if (control->accessibleName() != name) control->setAccessibleName(name);
}

void Leave(QWidget* control) {
    if (control != nullptr) control->setProperty(kOrder, QVariant());
}

}  // namespace

ControlNames::ControlNames(QWidget& form, const ChainBoard& board)
    : form_(form),
      board_(board),
      heading_(Control(form, u"zagol"_s)),
      values_(Slots<5>(form, u"img_")),
      operations_(Slots<4>(form, u"op_")),
      answers_(Slots<4>(form, u"up_")),
      reveals_(Slots<4>(form, u"pup_")),
      hint_(Control<QLabel>(form, u"Label16"_s)),
      check_(Control(form, u"SpeedButton1"_s)),
      message_(Control(form, u"otvet"_s)),
      close_(Control(form, u"Btn_close"_s)),
      announcer_(Control(form, QString::fromLatin1(kAnnouncer))) {
    const char16_t* const buttons[] = {u"Btn_1", u"Btn_2", u"Btn_3", u"Button1", u"Button2",
                                       u"Button3", u"Button4", u"Button5", u"Button6", u"Button7"};
    for (std::size_t k = 0; k < exercises_.size(); ++k)
        exercises_[k] = Control<QAbstractButton>(form, QString::fromUtf16(buttons[k]));
    form.setProperty(kNames, QVariant::fromValue<void*>(this));
    QAccessible::installActivationObserver(this);
}

ControlNames::~ControlNames() {
    QAccessible::removeActivationObserver(this);
    form_.setProperty(kNames, QVariant());
}

void ControlNames::BoardChanged() {
    stale_ = true;
    if (QAccessible::isActive()) Name();
}

void ControlNames::UpToDate() {
    if (stale_) Name();
}

void ControlNames::accessibilityActiveChanged(bool active) {
    if (active) UpToDate();
}

void ControlNames::Name() {
    // First, so that whatever the naming tells an assistive technology may ask back.
    stale_ = false;
    using R = QAccessible::Role;
    const ChainBoard& board = board_;
    int order = 0;
    Present(heading_, order++, R::StaticText, FromModel(board.heading()));
    // The chain from left to right: each value, then its operation with what lies above and
    // below it, the answer box and the reveal square. Not in the tree: the labels behind the
    // boxes, the arrows, the owl, the line, the marker (the checked button says it), the group
    // (its caption comes with each load).
    const bool valueOneMissing = board.boxStyle(1) == BoxStyle::Asked && !board.valueShown(1);
    for (int i = 1; i <= kValueSlots; ++i) {
        const auto k = static_cast<std::size_t>(i - 1);
        const QString number = QString::number(i);
        const bool withheld = board.boxStyle(i) == BoxStyle::Asked;
        const bool shown = board.valueShown(i);
        Present(values_[k], order++, shown ? R::StaticText : R::Button,
                u"Число "_s + number + u": "_s + (shown ? Spoken(FromModel(board.valueText(i))) : u"неизвестно"_s),
                withheld && !shown);
        if (i > kOperationSlots) break;
        Present(operations_[k], order++, R::StaticText,
                u"Действие "_s + number + u": "_s + Spoken(FromModel(board.operationText(i))));
        // Uncovered, the answer box shows the operation; pressed, it uncovers value 1.
        if (board.answerBoxShown(i))
            Present(answers_[k], order++, valueOneMissing ? R::Button : R::StaticText,
                    u"Ответ к действию "_s + number + u": "_s + Spoken(FromModel(board.answerText(i))), valueOneMissing);
        else
            Leave(answers_[k]);
        Present(reveals_[k], order++, R::Button,
                u"Открыть действие "_s + number + u": "_s + Spoken(FromModel(board.operationText(i))), true);
    }
    if (hint_ != nullptr) Present(hint_, order++, R::StaticText, hint_->text());
    Present(check_, order++, R::Button, u"проверка"_s, true);
    if (board.message().text.empty()) Leave(message_);
    else Present(message_, order++, R::StaticText, FromModel(board.message().text));
    // The exercise buttons in number order, the current one checked.
    for (int n = 1; n <= kExerciseCount; ++n) {
        QAbstractButton* button = exercises_[static_cast<std::size_t>(n - 1)];
        if (button != nullptr)
            Present(button, order++, R::Button, u"Пример "_s + button->text(), true, board.currentExercise() == n ? 2 : 1);
    }
    Present(close_, order++, R::Button, u"выход"_s, true);
    if (announcer_ != nullptr) Present(announcer_, order++, R::Notification, announcer_->accessibleName());
}
