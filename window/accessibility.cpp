// SPDX-License-Identifier: GPL-3.0-or-later
#include "accessibility.h"
#include "qt_compat.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleObject>
#include <QAccessibleWidget>
#include <QCoreApplication>
#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QLabel>
#include <QVariant>

#include <algorithm>
#include <string>
#include <vector>

#include "chain_board.h"
#include "exercise_catalogue.h"
#include "main_form_design.h"
#include "shape_widget.h"

using namespace Qt::StringLiterals;

namespace {

// What ControlNames leaves on each control for the interfaces below to read.
constexpr char kOrder[] = "accessibleOrder";        // place in reading order; absent: not in the tree
constexpr char kRole[] = "accessibleRole";          // QAccessible::Role
constexpr char kPressable[] = "accessiblePress";    // a press does something
constexpr char kCheckable[] = "accessibleCheck";    // 0 not checkable, 1 unchecked, 2 checked
constexpr char kAnnouncer[] = "announcer";          // the object name of the announcing label
constexpr char kNames[] = "accessibleNames";        // on the form: its ControlNames

// The view that shows the form drawn smaller (shrunk_window.h), which a screen reader is to see
// the form's things in; null when the form is shown itself.
QGraphicsView* ShowingView(const QWidget* form) {
    const QGraphicsProxyWidget* proxy = form->graphicsProxyWidget();
    if (proxy == nullptr || proxy->scene() == nullptr || proxy->scene()->views().isEmpty()) return nullptr;
    return proxy->scene()->views().first();
}

bool IsAnnouncer(const QWidget* widget) { return widget->objectName() == QLatin1String(kAnnouncer); }

// Whether widget is the program's window (main_form.h), which the tree below is for.
bool IsForm(const QWidget* widget) { return widget != nullptr && widget->inherits("TmainForm"); }

// The form a view shows drawn smaller; null for any other view.
QWidget* FormShownIn(const QGraphicsView& view) {
    if (view.scene() == nullptr) return nullptr;
    for (QGraphicsItem* item : view.scene()->items())
        if (item->isWidget())
            if (auto* proxy = qobject_cast<QGraphicsProxyWidget*>(static_cast<QGraphicsWidget*>(item)); proxy && IsForm(proxy->widget()))
                return proxy->widget();
    return nullptr;
}

// Whatever asks about a control of the form gets the names of the board as it is now.
void NamesUpToDate(const QWidget* form) {
    if (auto* names = static_cast<ControlNames*>(form->property(kNames).value<void*>())) names->UpToDate();
}

// In the tree: put there by ControlNames, and shown (a hidden control says nothing at all).
bool InTree(const QWidget* widget) {
    NamesUpToDate(widget->window());
    return widget->property(kOrder).isValid() && widget->isVisibleTo(widget->window());
}

// The things of the form a pupil meets, in reading order, whatever widget each lives in.
std::vector<QWidget*> ItemsOf(QWidget* form) {
    NamesUpToDate(form);
    std::vector<QWidget*> items;
    for (QWidget* w : form->findChildren<QWidget*>())
        if (InTree(w)) items.push_back(w);
    std::sort(items.begin(), items.end(),
              [](QWidget* a, QWidget* b) { return a->property(kOrder).toInt() < b->property(kOrder).toInt(); });
    return items;
}

// The window: a frame with the Russian title, its children the things a pupil meets. Shown
// drawn smaller, the form lends them to the window that shows it (shrunk_window.h) and is itself
// off the screen.
class FormAccessible : public QAccessibleWidget {
public:
    explicit FormAccessible(QWidget* form, QWidget* shown = nullptr)
        : QAccessibleWidget(shown != nullptr ? shown : form, QAccessible::Window), form_(form) {}

    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        if (widget() == form_ && ShowingView(form_) != nullptr) s.invisible = true;
        return s;
    }

    int childCount() const override { return static_cast<int>(Items().size()); }
    QAccessibleInterface* child(int index) const override {
        const std::vector<QWidget*> items = Items();
        if (index < 0 || index >= static_cast<int>(items.size())) return nullptr;
        return QAccessible::queryAccessibleInterface(items[static_cast<std::size_t>(index)]);
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        const std::vector<QWidget*> items = Items();
        const auto found = std::find(items.begin(), items.end(), child != nullptr ? child->object() : nullptr);
        return found == items.end() ? -1 : static_cast<int>(found - items.begin());
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        for (QWidget* item : Items())
            if (QAccessibleInterface* i = QAccessible::queryAccessibleInterface(item); i && i->rect().contains(x, y))
                return i;
        return nullptr;
    }
    QString text(QAccessible::Text t) const override {
        return t == QAccessible::Name ? form_->windowTitle() : QAccessibleWidget::text(t);
    }

private:
    std::vector<QWidget*> Items() const { return ItemsOf(form_); }
    QWidget* form_;
};

// A control of the window. One a pupil meets (ControlNames put it in the tree) has the role,
// name and press ControlNames gave it; every other (the labels behind the boxes, arrows,
// pictures, the group) says nothing, so that no change of theirs carries a value out. Asked
// each time: Qt keeps one interface per control for good. Its parent is the window, so the tree
// is flat and in reading order.
class ItemAccessible : public QAccessibleWidget {
public:
    explicit ItemAccessible(QWidget* w) : QAccessibleWidget(w) {}

    // The role it is presented with even while out of the tree: a screen reader that met a
    // hidden square keeps the role it read then.
    QAccessible::Role role() const override {
        NamesUpToDate(widget()->window());
        const QVariant presented = widget()->property(kRole);
        return presented.isValid() ? static_cast<QAccessible::Role>(presented.toInt()) : QAccessible::NoRole;
    }
    // The announcer's name is an announcement, never a withheld value, and is read while it is
    // hidden too: a screen reader told of the new name before the label shows reads it then
    // (Orca 48 keeps what it read, Orca 43 asked again when the label showed).
    QString text(QAccessible::Text t) const override {
        return InTree(widget()) || IsAnnouncer(widget()) ? QAccessibleWidget::text(t) : QString();
    }
    QAccessibleInterface* parent() const override {
        QWidget* form = widget()->window();
        if (QGraphicsView* view = ShowingView(form)) return QAccessible::queryAccessibleInterface(view);
        return QAccessible::queryAccessibleInterface(form);
    }
    // Where the control is on the screen, drawn smaller where the form is.
    QRect rect() const override {
        QWidget* form = widget()->window();
        const QGraphicsView* view = ShowingView(form);
        if (view == nullptr) return QAccessibleWidget::rect();
        const auto onScreen = [view, form](QPointF at) {
            return view->viewport()->mapToGlobal(view->mapFromScene(form->graphicsProxyWidget()->mapToScene(at)));
        };
        const QPointF at = widget()->mapTo(form, QPoint(0, 0));
        const QPoint topLeft = onScreen(at);
        const QPoint bottomRight = onScreen(at + QPointF(widget()->width(), widget()->height()));
        return QRect(topLeft, bottomRight - QPoint(1, 1));
    }
    int childCount() const override { return 0; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        if (!InTree(widget())) {
            s = QAccessible::State();
            s.invisible = true;
            return s;
        }
        const int check = widget()->property(kCheckable).toInt();
        s.checkable = check > 0;
        s.checked = check == 2;
        // The keyboard reaches every item of the chain, the given ones too.
        s.focusable = s.focusable || widget()->parentWidget() != widget()->window();
        return s;
    }
    QStringList actionNames() const override { return Pressable() ? QStringList{pressAction()} : QStringList{}; }
    void doAction(const QString& action) override {
        if (action != pressAction() || !Pressable()) return;
        if (auto* shape = qobject_cast<ShapeWidget*>(widget())) shape->Press();
        else if (auto* button = qobject_cast<QAbstractButton*>(widget())) button->click();
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    bool Pressable() const { return InTree(widget()) && widget()->property(kPressable).toBool(); }
};

// The application, named as the window is: screen readers list programs by it.
class ApplicationAccessible : public QAccessibleApplication {
public:
    QString text(QAccessible::Text t) const override {
        return t == QAccessible::Name ? kFormDesign.caption.toString() : QAccessibleApplication::text(t);
    }
};

QAccessibleInterface* ChainAccessibleFactory(const QString&, QObject* object) {
    if (object != nullptr && object == QCoreApplication::instance()) return new ApplicationAccessible;
    if (auto* view = qobject_cast<QGraphicsView*>(object))
        if (QWidget* form = FormShownIn(*view)) return new FormAccessible(form, view);
    auto* w = qobject_cast<QWidget*>(object);
    if (w == nullptr) return nullptr;
    QWidget* window = w->window();
    if (!IsForm(window)) return nullptr;
    if (w == window) return new FormAccessible(w);
    return new ItemAccessible(w);
}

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

// The Russian word for the unit, agreeing with the number before it.
QString UnitWord(const QString& unit, long number) {
    struct Forms {
        const char16_t* unit;
        const char16_t* one;
        const char16_t* few;
        const char16_t* many;
    };
    static const Forms kUnits[] = {
        {u"см", u"сантиметр", u"сантиметра", u"сантиметров"}, {u"дм", u"дециметр", u"дециметра", u"дециметров"},
        {u"м", u"метр", u"метра", u"метров"},                  {u"мин", u"минута", u"минуты", u"минут"},
        {u"ч", u"час", u"часа", u"часов"},                     {u"с", u"секунда", u"секунды", u"секунд"},
    };
    for (const Forms& f : kUnits) {
        if (unit != QStringView(f.unit)) continue;
        const long tens = number % 100, ones = number % 10;
        if (tens >= 11 && tens <= 14) return QString::fromUtf16(f.many);
        if (ones == 1) return QString::fromUtf16(f.one);
        if (ones >= 2 && ones <= 4) return QString::fromUtf16(f.few);
        return QString::fromUtf16(f.many);
    }
    return unit;
}

}  // namespace

QString Spoken(const QString& chainText) {
    // [sign] [amount or "__"] [unit], spaces between them or not; anything else is said as it
    // stands. (Read by hand: a regular expression would load its library for this alone.)
    QStringView rest(chainText);
    const auto take = [&rest](qsizetype count) {
        const QStringView taken = rest.left(count);
        rest = rest.mid(count);
        return taken;
    };
    const auto run = [&rest](auto belongs) {
        qsizetype count = 0;
        while (count < rest.size() && belongs(rest[count])) ++count;
        return count;
    };
    const auto spaces = [&] { take(run([](QChar c) { return c.isSpace(); })); };
    spaces();
    static const std::pair<QChar, const char16_t*> kSigns[] = {
        {u'+', u"плюс"}, {u'-', u"минус"}, {u'*', u"умножить на"}, {u':', u"разделить на"}};
    QString said;
    for (const auto& [sign, word] : kSigns)
        if (!rest.isEmpty() && rest.front() == sign) {
            said = QString::fromUtf16(word);
            take(1);
        }
    spaces();
    const QString amount = (rest.startsWith(u"__") ? take(2) : take(run([](QChar c) { return c.isDigit(); }))).toString();
    spaces();
    const QString unit = take(run([](QChar c) { return !c.isSpace(); })).toString();
    spaces();
    if (!rest.isEmpty()) return chainText;
    if (amount == u"__"_s) return said.isEmpty() ? u"пропуск"_s : said + u", пропуск"_s;
    if (!amount.isEmpty()) said += (said.isEmpty() ? u""_s : u" "_s) + amount;
    if (!unit.isEmpty()) said += u" "_s + UnitWord(unit, amount.toLong());
    return said;
}

QString ChainSaid(const ChainBoard& board) {
    QStringList items;
    for (int i = 1; i <= kValueSlots; ++i) {
        items << (board.valueShown(i) ? Spoken(FromModel(board.valueText(i))) : u"пропуск"_s);
        if (i > kOperationSlots) break;
        items << Spoken(FromModel(board.answerBoxShown(i) ? board.answerText(i) : board.operationText(i)));
    }
    return items.join(u", "_s);
}

void InstallAccessibleFactory() {
    [[maybe_unused]] static const bool installed = [] {
        QAccessible::installFactory(&ChainAccessibleFactory);
        return true;
    }();
}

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

BoardView ViewOf(const ChainBoard& board, int loads, int checks) {
    BoardView view;
    view.exercise = board.currentExercise();
    view.loads = loads;
    view.checks = checks;
    for (int i = 1; i <= kValueSlots; ++i) view.values[static_cast<std::size_t>(i - 1)] = board.valueShown(i);
    for (int j = 1; j <= kOperationSlots; ++j) view.answers[static_cast<std::size_t>(j - 1)] = board.answerBoxShown(j);
    view.message = FromModel(board.message().text);
    return view;
}

QString Announcement(const BoardView& before, const BoardView& after, const ChainBoard& board) {
    if (after.loads != before.loads) {
        // The chain begins a sentence after a question, not after a colon.
        const QString heading = FromModel(board.heading());
        QString chain = ChainSaid(board);
        if (!chain.isEmpty() && (heading.endsWith(u'?') || heading.endsWith(u'.') || heading.endsWith(u'!')))
            chain[0] = chain[0].toUpper();
        return FromModel(board.groupCaption()) + u". "_s + heading + u" "_s + chain + u"."_s;
    }
    QStringList said;
    for (int i = 1; i <= kValueSlots; ++i) {
        const auto k = static_cast<std::size_t>(i - 1);
        if (after.values[k] && !before.values[k])
            said << u"Число "_s + QString::number(i) + u": "_s + Spoken(FromModel(board.valueText(i)));
    }
    for (int j = 1; j <= kOperationSlots; ++j) {
        const auto k = static_cast<std::size_t>(j - 1);
        if (after.answers[k] && !before.answers[k])
            said << u"Действие "_s + QString::number(j) + u": "_s + Spoken(FromModel(board.answerText(j)));
    }
    if (after.checks != before.checks) said << after.message;
    return said.join(u". "_s);
}


void Announce(QLabel& announcer, const QString& text) {
    if (text.isEmpty()) return;
    announcer.hide();
    announcer.setAccessibleName(text);
    announcer.show();
}
