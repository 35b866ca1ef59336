// SPDX-License-Identifier: GPL-3.0-or-later
// The window under a storm of input, as a class of pupils might give it: presses of every
// mouse button anywhere, double clicks, drags, clicks on every button and random keys. After
// every event the controls, read by name, must still show the board, stand where the design
// puts them and report the check truthfully. The seeds are fixed; a failure names the seed
// and the event, and NATURAL_CHAINS_MONKEY_SEED replays one seed.

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QRegularExpression>
#include <QGroupBox>
#include <QKeySequence>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <iostream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "auto_size_label.h"
#include "check_sheet.h"
#include "qt_compat.h"
#include "form_fixture.h"
#include "main_form_design.h"
#include "shape_widget.h"
#include "system_colours.h"

using namespace Qt::StringLiterals;

namespace {

// Each seed becomes a test of its own, named after its hex digits, so the seeds must differ from
// one another or two tests would claim the same name.
constexpr std::uint64_t kSeeds[] = {0x5eed0001, 0x5eed0002, 0x5eed0003, 0x5eed0004};
// Counts input events as they are sent, not calls of Step. A key step may send an extra Tab, so a
// run can end at 5001.
constexpr int kEventsPerSeed = 5000;

std::string Std(const QString& text) { return text.toStdString(); }

// The numbers in control names start at 1 while the arrays start at 0, so callers pass k + 1:
// Slot(u"img_", 3) gives img_3, which is kept in img[2].
QString Slot(QStringView role, int k) { return role.toString() + QString::number(k); }

// What a screen reader hears of a control, asked as it asks.
QString Heard(QWidget* control) { return QAccessible::queryAccessibleInterface(control)->text(QAccessible::Name); }

// d / 2 to the nearest integer, halves to the even neighbour.
int HalfToEven(int d) { return static_cast<int>(std::nearbyint(d / 2.0)); }

QColor Colour(const Rgb& rgb) { return QColor(rgb.red, rgb.green, rgb.blue); }

// The controls, looked up once by their names.
struct Controls {
    // The pointers refer to controls of the form, so a Controls must not be used after its form is
    // gone.
    explicit Controls(const TmainForm& form) {
        // Filling the list in table order makes all[k] the control of kMainFormControls[k].
        // CheckPlaces walks both by one index, and DesignTarget reads the list backwards to get
        // the control created last.
        for (const ControlDesign& entry : kMainFormControls)
            all.push_back(Control(form, entry.name));
        for (int k = 0; k < 5; ++k) {
            img[k] = Control<ShapeWidget>(form, Slot(u"img_", k + 1));
            lbl[k] = Control<AutoSizeLabel>(form, Slot(u"lbl_", k + 1));
        }
        for (int k = 0; k < 4; ++k) {
            op[k] = Control<AutoSizeLabel>(form, Slot(u"op_", k + 1));
            str[k] = Control(form, Slot(u"str", k + 1));
            up[k] = Control<ShapeWidget>(form, Slot(u"up_", k + 1));
            lup[k] = Control<AutoSizeLabel>(form, Slot(u"lup_", k + 1));
            pup[k] = Control<ShapeWidget>(form, Slot(u"pup_", k + 1));
        }
        // Each button is paired with its exercise number, so that a click can be logged as the
        // number of the exercise it loads.
        for (const SheetExercise& exercise : CheckSheet())
            exerciseButtons.emplace_back(Control<QAbstractButton>(form, QString::fromStdString(exercise.button)),
                                         exercise.number);
        GB = Control<QGroupBox>(form, u"GB");
        zagol = Control<AutoSizeLabel>(form, u"zagol");
        otvet = Control<AutoSizeLabel>(form, u"otvet");
        marker = Control(form, u"Img_str");
        check = Control<QAbstractButton>(form, u"SpeedButton1");
        close = Control<QAbstractButton>(form, u"Btn_close");
    }

    std::vector<QWidget*> all;  // in the design's order
    std::array<ShapeWidget*, 5> img{};
    std::array<AutoSizeLabel*, 5> lbl{};
    std::array<AutoSizeLabel*, 4> op{};
    std::array<QWidget*, 4> str{};
    std::array<ShapeWidget*, 4> up{};
    std::array<AutoSizeLabel*, 4> lup{};
    std::array<ShapeWidget*, 4> pup{};
    std::vector<std::pair<QAbstractButton*, int>> exerciseButtons;
    QGroupBox* GB = nullptr;
    AutoSizeLabel* zagol = nullptr;
    AutoSizeLabel* otvet = nullptr;
    QWidget* marker = nullptr;
    QAbstractButton* check = nullptr;
    QAbstractButton* close = nullptr;
};

// The chain row: its lefts and the widths of boxes and auto-sized texts follow the layout.
bool InChainRow(QStringView name) {
    // The prefixes are matched from the start of the name and by case: pup_1 and lup_1 need
    // entries beside up_, and Img_str does not pass for an img_ box.
    for (QStringView role : {u"img_", u"lbl_", u"op_", u"up_", u"lup_", u"pup_"})
        if (name.startsWith(role)) return true;
    // The arrows are str1 to str4, with no underscore, so the length is tested as well.
    return name.size() == 4 && name.startsWith(u"str");
}

// What the window should show, kept from the events alone, without asking the form.
struct Expected {
    // These starting values are soon replaced: the Monkey's constructor calls Load with the
    // exercise the form starts on. After that, clicks on exercise buttons alone change the number.
    int exercise = 1;
    // Index 0 stands for value 1. A flag goes from false to true when its box is pressed, and back
    // to false in Load alone.
    std::array<bool, 5> valueShown{true, false, false, false, false};
    std::array<bool, 4> answerShown{};
    QString message;
    QColor messageColour = QColor(0, 128, 0);  // the design's
    // Load leaves the widths alone, because a box keeps an earlier, larger width when the next
    // text is narrow. CheckPlaces stores the new width after each event.
    std::array<int, 5> boxWidth{86, 86, 86, 86, 86};  // as the last event left them

    // Sets the state right after exercise n is chosen: values the sheet withholds are covered, the
    // others are shown, and all four answers are hidden.
    void Load(int n) {
        exercise = n;
        for (int i = 1; i <= 5; ++i) valueShown[i - 1] = !SheetFor(n).valueWithheld(i);
        answerShown.fill(false);
        // The text goes but the colour stays. After a red Не готово! and a load, the empty message
        // is still expected to be red, and CheckFollowsEvents compares the colour even then.
        message.clear();
    }
};


// Drives the form by turns of Step and Check. Step empties the logs and sends input; Pressing
// notes in presses_ what the press should reach, and the connected signals note in clicks_ which
// buttons reacted. Check replays both logs on expected_ and then compares the controls with it,
// with the form's board and with the design. Every Step needs its Check before the next one, since
// Step clears the logs and an unread event would leave expected_ behind the window.
class Monkey {
public:
    // The form must have been shown before this runs: windowHandle() is null until the native
    // window exists, and the geometry and sizes taken here are the reference for the whole run.
    Monkey(TmainForm& form, std::uint64_t seed)
        : form_(form), window_(form.windowHandle()), c_(form), random_(seed) {
        // The init capture copies the number. A structured binding cannot be captured by its plain
        // name in C++17, and each button needs its own value anyway.
        for (const auto& [button, exercise] : c_.exerciseButtons) {
            QObject::connect(button, &QAbstractButton::clicked, &form_,
                             [this, n = exercise] { clicks_.push_back(n); });
        }
        // The check shares one log with the exercise buttons, so the order among them is kept. It
        // is stored as kCheck, which is 0, so no exercise may have the number 0.
        QObject::connect(c_.check, &QAbstractButton::clicked, &form_, [this] { clicks_.push_back(kCheck); });
        // The close button has a counter instead of a log entry. Step does not reset it, and
        // CheckWindow expects it to stay 0 for the whole run.
        QObject::connect(c_.close, &QAbstractButton::clicked, &form_, [this] { ++closeClicks_; });
        QObject::connect(&form_, &TmainForm::Closed, &form_, [this] { ++closes_; });
        windowGeometry_ = form_.geometry();
        for (QWidget* control : c_.all) startSize_.push_back(control->size());
        for (int k = 0; k < 5; ++k) expected_.boxWidth[k] = c_.img[k]->width();
        // The one time the form's board feeds the expected state. From here on expected_ learns
        // from presses and clicks, apart from the box widths.
        expected_.Load(form_.board().currentExercise());
    }

    // Sends one input event and returns what it was.
    std::string Step() {
        // All three lists hold the findings of one event. Problems are cleared here and not in
        // Check, because Pressing and ClickButton already add some while the event is being sent.
        clicks_.clear();
        presses_.clear();
        problems_.clear();
        // Wild spells choose exercises all the time; calm ones leave time to finish one.
        if (--spellLeft_ <= 0) {
            // calm_ starts false and spellLeft_ at 0, so the first step turns calm on. A spell
            // then lasts 30 to 329 steps.
            calm_ = !calm_;
            spellLeft_ = 30 + Below(300);
        }
        // The limits add up, so each share is the gap to the limit before: 27 in 100 steps press
        // on a control, 10 press anywhere, 10 look for covered items, 13 click a button, and the
        // last 25 are keys. Any added or dropped draw shifts all the later ones, and a noted seed
        // then replays another storm.
        const int kind = Below(100);
        if (kind < 27) return PressOnControl();
        if (kind < 37) return PressAnywhere();
        if (kind < 47) return PressToFind();
        if (kind < 60) return ClickButton();
        if (kind < 65) return DoubleClick();
        if (kind < 70) return Drag();
        if (kind < 75) return Move();
        return Key();
    }

    // Follows the event in the expected state, then compares it with the controls.
    std::vector<std::string> Check() {
        // The shapes react as the press lands; button clicks come with the release.
        for (const QWidget* target : presses_) Follow(target);
        // Clicks are replayed in the order they came, since a step may log more than one and a
        // check after a load is judged against the newly loaded exercise.
        for (int click : clicks_) {
            if (click != kCheck) {
                expected_.Load(click);
                ++tally_.loads;
                continue;
            }
            // Visibility is read after the event, which serves here because a click on the check
            // uncovers nothing.
            const bool done = AllRequiredVisible();
            // The conditional yields the counter itself, not a copy, so the increment lands in
            // tally_.
            ++(done ? tally_.correct : tally_.notReady);
            expected_.message = done ? u"Верно!"_s : u"Не готово!"_s;
            expected_.messageColour = done ? QColor(0, 128, 0) : QColor(255, 0, 0);
        }
        // None of the checks stops at its first mismatch, so one report shows everything that is
        // wrong after the event.
        CheckWindow();
        CheckShowsBoard();
        CheckFollowsEvents();
        CheckPlaces();
        CheckMessage();
        return problems_;
    }

    // Input events sent so far, the extra Tab of a key step included. RunMonkey ends its loop by
    // this number.
    int Count() const { return sent_; }

    // How often the run reached each outcome, to show it exercised them all.
    struct Tally {
        int loads = 0;
        int uncovered = 0;
        int correct = 0;
        int notReady = 0;
    };
    const Tally& tally() const { return tally_; }

private:
    // Marks the check's button in clicks_ among the exercise numbers.
    static constexpr int kCheck = 0;

    // Gives 0 to n - 1, so n must be positive: 0 would divide by zero. The standard fixes the
    // output of mt19937_64 and the remainder adds nothing of the library's own, whereas the
    // results of std::uniform_int_distribution may differ from one library to another.
    int Below(int n) { return static_cast<int>(random_() % static_cast<std::uint64_t>(n)); }

    Qt::MouseButton AnyButton() {
        // The left button is listed twice, which gives it 2 chances in 6 and each of the others 1
        // in 6.
        static constexpr Qt::MouseButton buttons[] = {Qt::LeftButton,   Qt::LeftButton,
                                                      Qt::RightButton,  Qt::MiddleButton,
                                                      Qt::BackButton,   Qt::ForwardButton};
        return buttons[Below(static_cast<int>(std::size(buttons)))];
    }

    Qt::KeyboardModifiers AnyModifiers() {
        const int roll = Below(10);
        // Six rolls in ten give no modifier. In the other four each key is drawn by itself, so
        // several can be held at once, and one time in eight none is: about 65 events in 100 go
        // without.
        if (roll < 6) return Qt::NoModifier;
        static constexpr Qt::KeyboardModifier modifiers[] = {Qt::ShiftModifier, Qt::ControlModifier,
                                                             Qt::AltModifier};
        Qt::KeyboardModifiers chosen;
        for (Qt::KeyboardModifier modifier : modifiers)
            if (Below(2) == 0) chosen |= modifier;
        return chosen;
    }

    // A point of control in window coordinates: anywhere, on the rim, or in the middle.
    QPoint PointIn(const QWidget* control) {
        // The control must be at least one pixel wide and high, since both sizes go to Below.
        const QRect r = control->rect();
        QPoint local;
        const int where = Below(10);
        if (where < 5) {
            local = QPoint(Below(r.width()), Below(r.height()));
        } else if (where < 8) {
            // The depth is 0 or 1 pixel from the edge. For a control one pixel high or wide the
            // limit drops to 1, so the depth is 0 and the point stays inside.
            const int depth = Below(std::min({2, r.width(), r.height()}));
            // Both coordinates are drawn first and one is then replaced, which leaves the other
            // random along the chosen edge. For a box 86 wide, case 1 gives x = 85 or 84.
            local = QPoint(Below(r.width()), Below(r.height()));
            switch (Below(4)) {
            case 0: local.setX(depth); break;
            case 1: local.setX(r.width() - 1 - depth); break;
            case 2: local.setY(depth); break;
            default: local.setY(r.height() - 1 - depth); break;
            }
        } else {
            local = r.center();
        }
        // The tests send input to the window, so the point is turned from the control's
        // coordinates into the form's.
        return control->mapTo(&form_, local);
    }

    QPoint AnyPoint() { return QPoint(Below(form_.width()), Below(form_.height())); }

    // What Qt itself finds at the point. Hidden children do not count, and null means that no
    // child is there and the window gets the press.
    QWidget* Under(QPoint at) const { return form_.childAt(at); }

    // The control a press at this point belongs to by the design: the visible one created
    // last whose rectangle holds it, texts and pictures included. Only the group's controls
    // overlap, and they come after the group in the design.
    // Shapes without a handler (the line) can be passed by.
    const QWidget* DesignTarget(QPoint at, bool passInert = false) const {
        // Going backwards meets the control created last first, which is the one lying on top
        // where two overlap.
        for (auto control = c_.all.rbegin(); control != c_.all.rend(); ++control) {
            const QWidget* widget = *control;
            if (passInert && Inert(widget)) continue;
            // The rectangle is built in the form's coordinates, because a control inside the group
            // has a position relative to the group.
            if (widget->isVisible() && QRect(widget->mapTo(&form_, QPoint(0, 0)), widget->size()).contains(at))
                return widget;
        }
        return nullptr;
    }

    // A shape the design gives no handler, the line: a press on it reaches nothing that reacts,
    // whether it lands on the line or on the group under it (Qt 6.8 passes a widget one pixel
    // high by, older Qts do not).
    static bool Inert(const QWidget* widget) {
        // The widget is matched to its design entry by object name; one without an entry counts as
        // able to react.
        for (const ControlDesign& entry : kMainFormControls)
            if (widget->objectName() == entry.name) return entry.kind == ControlKind::Shape && entry.handler == nullptr;
        return false;
    }

    // Records where a press lands, and that the window sends it there too.
    void Pressing(QPoint at) {
        // Must run before the event is sent: a press on a covered box brings up its text, and the
        // same point would then belong to another control.
        const QWidget* target = DesignTarget(at);
        const QWidget* under = Under(at);
        // A mismatch is forgiven in one case alone: the design's target has no handler, and Qt
        // chose the very control that is next below it.
        const bool passedBy = target != nullptr && Inert(target) && under == DesignTarget(at, true);
        if (under != target && !passedBy) {
            problems_.push_back("a press at (" + std::to_string(at.x()) + "," + std::to_string(at.y()) +
                                ") goes to " + (under ? Name(under) : std::string("the window")) +
                                ", the design gives it to " + (target ? Name(target) : std::string("the window")));
        }
        // The design's target is recorded even if Qt disagreed, and it may be null. The mouse
        // button is not kept, since the expected state treats a press with any of them alike.
        presses_.push_back(target);
    }

    std::string Where(QPoint at) const {
        // Names the control Qt would pick, for the report. Callers ask before sending a press, as
        // the control at that point may change with it.
        const QWidget* target = Under(at);
        std::ostringstream out;
        out << "(" << at.x() << "," << at.y() << ") on "
            << (target != nullptr ? Std(target->objectName()) : std::string("the window"));
        return out.str();
    }

    bool IsExerciseButton(const QWidget* control) const {
        return std::any_of(c_.exerciseButtons.begin(), c_.exerciseButtons.end(),
                           [control](const auto& button) { return button.first == control; });
    }

    // The close button never takes a left press; in a calm spell no exercise button does.
    Qt::MouseButton Safe(QPoint at, Qt::MouseButton button) const {
        // Looks at Qt's own target and not the design's, because that is the control the press
        // would set off.
        const QWidget* target = Under(at);
        const bool spared = target == c_.close || (calm_ && IsExerciseButton(target));
        // The press is turned into a right one instead of being dropped. QAbstractButton clicks on
        // the left button alone, so the event still goes out but sets nothing off, and the random
        // draws stay as they were.
        return spared && button == Qt::LeftButton ? Qt::RightButton : button;
    }

    static std::string Describe(Qt::KeyboardModifiers modifiers) {
        std::string out;
        if (modifiers & Qt::ShiftModifier) out += "+shift";
        if (modifiers & Qt::ControlModifier) out += "+ctrl";
        if (modifiers & Qt::AltModifier) out += "+alt";
        return out;
    }

    static std::string Describe(Qt::MouseButton button, Qt::KeyboardModifiers modifiers) {
        std::string out;
        switch (button) {
        case Qt::LeftButton: out = "left"; break;
        case Qt::RightButton: out = "right"; break;
        case Qt::MiddleButton: out = "middle"; break;
        case Qt::BackButton: out = "back"; break;
        case Qt::ForwardButton: out = "forward"; break;
        default: out = "button " + std::to_string(int(button)); break;
        }
        return out + Describe(modifiers);
    }

    std::string ClickAt(QPoint at, Qt::MouseButton button, Qt::KeyboardModifiers modifiers,
                        const char* what) {
        // Swapped before anything else, so that the text returned names the button really sent.
        button = Safe(at, button);
        const std::string where = Where(at);
        Pressing(at);
        // Sent to the QWindow and not to the control, so Qt has to find the receiving widget
        // itself. That is the choice Pressing has just compared with the design.
        QTest::mouseClick(window_, button, modifiers, at);
        ++sent_;
        return std::string(what) + " " + Describe(button, modifiers) + " at " + where;
    }

    std::string PressOnControl() {
        // Only visible controls are candidates. The list cannot be empty, because Check requires
        // the five boxes to be visible and the run ends at the first problem.
        std::vector<QWidget*> visible;
        for (QWidget* control : c_.all)
            if (control->isVisible()) visible.push_back(control);
        const QWidget* control = visible[static_cast<std::size_t>(Below(static_cast<int>(visible.size())))];
        return ClickAt(PointIn(control), AnyButton(), AnyModifiers(), "click");
    }

    // A press on a covered value's box or on a square whose answer is still hidden. While
    // value 1 is covered, also on the shown answers: their boxes uncover it, their texts not.
    std::string PressToFind() {
        std::vector<const QWidget*> covered;
        // A hidden text means a covered value, so its box is what has to be pressed.
        for (std::size_t k = 0; k < 5; ++k)
            if (!c_.lbl[k]->isVisible()) covered.push_back(c_.img[k]);
        for (std::size_t k = 0; k < 4; ++k) {
            // The square shows that the exercise asks for this answer, and the hidden answer box
            // shows that it has not been found yet.
            if (c_.pup[k]->isVisible() && !c_.up[k]->isVisible()) covered.push_back(c_.pup[k]);
            if (!c_.lbl[0]->isVisible() && c_.up[k]->isVisible()) {
                covered.push_back(c_.up[k]);
                covered.push_back(c_.lup[k]);
            }
        }
        // With nothing left to find, the step clicks the check, which should now answer Верно!.
        // This is how calm spells come to finish exercises, and the click must be a left one
        // because no other button clicks it.
        if (covered.empty()) covered.push_back(c_.check);
        const QWidget* target = covered[static_cast<std::size_t>(Below(static_cast<int>(covered.size())))];
        return ClickAt(PointIn(target), target == c_.check ? Qt::LeftButton : AnyButton(), AnyModifiers(),
                       "click");
    }

    std::string PressAnywhere() { return ClickAt(AnyPoint(), AnyButton(), AnyModifiers(), "click"); }

    std::string ClickButton() {
        // In a wild spell k runs from 0 to the number of exercise buttons, and that last value
        // means the check: with 10 buttons, k = 10 would pick it. In a calm spell -1 picks it
        // every time, so no exercise is loaded halfway through another.
        const int k = calm_ ? -1 : Below(static_cast<int>(c_.exerciseButtons.size()) + 1);
        QAbstractButton* button = k >= 0 && k < static_cast<int>(c_.exerciseButtons.size())
                                      ? c_.exerciseButtons[static_cast<std::size_t>(k)].first
                                      : c_.check;
        // Safe leaves this left click as it is: the target is not the close button, and in a calm
        // spell it is the check.
        std::string what = ClickAt(button->mapTo(&form_, button->rect().center()), Qt::LeftButton,
                                   Qt::NoModifier, "button click");
        // Step has emptied the log, so exactly one entry must be there by now. This relies on the
        // click having been delivered when ClickAt returns.
        if (clicks_.size() != 1) problems_.push_back("the click on " + Std(button->objectName()) + " was lost");
        return what;
    }

    std::string DoubleClick() {
        const QWidget* control = c_.all[static_cast<std::size_t>(Below(static_cast<int>(c_.all.size())))];
        // A hidden control has no spot of its own to press, so the event goes to any point of the
        // window instead.
        const QPoint at = control->isVisible() ? PointIn(control) : AnyPoint();
        // This event does not pass through ClickAt, so the close button and, in calm spells, the
        // exercise buttons are spared here.
        const Qt::MouseButton button = Safe(at, AnyButton());
        const std::string where = Where(at);
        // Only the first press counts: the second may land on the text the first uncovered.
        Pressing(at);
        QTest::mouseDClick(window_, button, Qt::NoModifier, at);
        ++sent_;
        return "double click " + Describe(button, Qt::NoModifier) + " at " + where;
    }

    // Pressed in one place and let go in another: only the press counts for a shape.
    std::string Drag() {
        // The control may be hidden here. That does no harm, as Pressing and Safe judge by the
        // point and not by the control it was drawn from.
        const QPoint from = Below(2) == 0 ? AnyPoint() : PointIn(c_.all[static_cast<std::size_t>(
                                                             Below(static_cast<int>(c_.all.size())))]);
        const QPoint to = AnyPoint();
        // Judging the starting point is enough: a button clicks only if it was pressed first, so
        // letting go over the close button after a press elsewhere does not click it.
        const Qt::MouseButton button = Safe(from, AnyButton());
        const std::string what = "drag " + Describe(button, Qt::NoModifier) + " from " + Where(from) +
                                 " to " + Where(to);
        Pressing(from);
        QTest::mousePress(window_, button, Qt::NoModifier, from);
        QTest::mouseMove(window_, to);
        QTest::mouseRelease(window_, button, Qt::NoModifier, to);
        ++sent_;
        return what;
    }

    std::string Move() {
        // No press is recorded for a move, so Check expects the window to look exactly as before.
        const QPoint to = AnyPoint();
        QTest::mouseMove(window_, to);
        ++sent_;
        return "move to " + Where(to);
    }

    std::string Key() {
        // Tab stands twice among the 35 entries, which makes the focus wander more often.
        static constexpr Qt::Key keys[] = {
            Qt::Key_Tab,      Qt::Key_Tab,    Qt::Key_Backtab, Qt::Key_Left,     Qt::Key_Right,
            Qt::Key_Up,       Qt::Key_Down,   Qt::Key_Home,    Qt::Key_End,      Qt::Key_PageUp,
            Qt::Key_PageDown, Qt::Key_Space,  Qt::Key_Return,  Qt::Key_Enter,    Qt::Key_Select,
            Qt::Key_Backspace, Qt::Key_Delete, Qt::Key_Insert, Qt::Key_F1,       Qt::Key_F4,
            Qt::Key_F10,      Qt::Key_Menu,   Qt::Key_Plus,    Qt::Key_Minus,    Qt::Key_Asterisk,
            Qt::Key_Colon,    Qt::Key_A,      Qt::Key_Q,       Qt::Key_W,        Qt::Key_X,
            Qt::Key_1,        Qt::Key_5,      Qt::Key_0,       Qt::Key_Alt,      Qt::Key_Shift,
        };
        Qt::Key key = keys[Below(static_cast<int>(std::size(keys)))];
        const Qt::KeyboardModifiers modifiers = AnyModifiers();
        std::string what;
        // These would press the close button: take the focus off it first.
        const bool presses = key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter ||
                             key == Qt::Key_Select;
        // In a calm spell a key that would load an exercise becomes a Tab. The flag presses keeps
        // its old value, which is why the next condition has to rule out Tab by itself.
        if (presses && calm_ && IsExerciseButton(QApplication::focusWidget())) key = Qt::Key_Tab;
        // Tab moves the focus on, and the chosen key then goes to whichever control has it. If
        // that is a button, its click is logged and followed like any other.
        if (presses && key != Qt::Key_Tab && QApplication::focusWidget() == c_.close) {
            QTest::keyClick(window_, Qt::Key_Tab);
            ++sent_;
            // Both keys belong to one step, so the report must name both for the event to be
            // understood.
            what = "key Tab, then ";
        }
        // Read after the extra Tab but before the key itself, which may move the focus.
        const QWidget* focused = QApplication::focusWidget();
        // Qt 5's QTest has no text for Select and stops the program on it: that key goes without.
        if (key == Qt::Key_Select)
            QTest::sendKeyEvent(QTest::Click, window_, key, QString(), modifiers);
        else
            QTest::keyClick(window_, key, modifiers);
        ++sent_;
        return what + "key " + Std(QKeySequence(key).toString()) + Describe(modifiers) + " on " +
               (focused != nullptr ? Std(focused->objectName()) : std::string("nothing"));
    }

    // Applies one press to the expected state. Targets not named here, such as texts, buttons or
    // null for the bare window, change nothing.
    void Follow(const QWidget* target) {
        const auto uncover = [this](bool& shown) {
            // Adds 1 if the item was still covered and 0 if it was shown already, so pressing it
            // again does not raise the count.
            tally_.uncovered += !shown;
            shown = true;
        };
        for (int k = 0; k < 5; ++k)
            if (target == c_.img[k]) uncover(expected_.valueShown[k]);
        for (int k = 0; k < 4; ++k) {
            // Any of the four answer boxes uncovers value 1, not just the first, while a square
            // uncovers the answer of its own number.
            if (target == c_.up[k]) uncover(expected_.valueShown[0]);
            if (target == c_.pup[k]) uncover(expected_.answerShown[k]);
        }
    }

    // Takes the exercise from the expected state but reads the visibility from the controls, so it
    // tells what a pupil would see. Items the exercise does not ask for are passed over.
    bool AllRequiredVisible() const {
        const SheetExercise& sheet = SheetFor(expected_.exercise);
        for (int i = 1; i <= 5; ++i)
            if (sheet.valueWithheld(i) && !c_.lbl[i - 1]->isVisible()) return false;
        for (int j = 1; j <= 4; ++j)
            if (sheet.operationWithheld(j) && !c_.up[j - 1]->isVisible()) return false;
        return true;
    }

    // Notes a mismatch as text instead of failing at once, so that RunMonkey can print it with the
    // seed and the events before it. Both types must be comparable with == and printable by
    // GoogleTest.
    template <typename A, typename B>
    void Expect(const A& actual, const B& expected, const std::string& what) {
        if (actual == expected) return;
        std::ostringstream out;
        out << what << ": " << testing::PrintToString(actual) << ", expected "
            << testing::PrintToString(expected);
        problems_.push_back(out.str());
    }

    static std::string Name(const QWidget* control) { return Std(control->objectName()); }

    void CheckWindow() {
        Expect(closes_, 0, "window closed");
        Expect(closeClicks_, 0, "clicks on Btn_close");
        Expect(form_.isVisible(), true, "window visible");
        // Covers position and size together, so neither a drag nor a key may move or resize the
        // window.
        Expect(form_.geometry(), windowGeometry_, "window geometry");
        // The check's button may not hold the focus after any event, a click on it or a Tab
        // included.
        Expect(QApplication::focusWidget() == c_.check, false, "SpeedButton1 has the focus");
    }

    // The rendering table: every control shows its board field.
    void CheckShowsBoard() {
        // The board is the form's own, so this proves that the controls match it, not that it is
        // right. An error shared by both is left to CheckFollowsEvents, which works from the
        // events.
        const ChainBoard& board = form_.board();
        const ChainGeometry& g = board.geometry();
        for (int i = 1; i <= 5; ++i) {
            const auto k = static_cast<std::size_t>(i - 1);
            const AutoSizeLabel* label = c_.lbl[k];
            const ShapeWidget* box = c_.img[k];
            Expect(label->text(), QString::fromStdString(board.valueText(i)), Name(label) + " text");
            Expect(label->isVisible(), board.valueShown(i), Name(label) + " visible");
            Expect(label->x(), g.valueLabelLeft[k], Name(label) + " left");
            // The width is measured with the label's own font, so the test does not depend on
            // which fonts are installed.
            Expect(label->width(), TextWidth(label->font(), label->text()), Name(label) + " width");
            // A given value has a white box and the arrow cursor; one to be found has the menu
            // bar's colour and the pointing hand.
            const bool given = board.boxStyle(i) == BoxStyle::Given;
            Expect(box->fill(), given ? QColor(255, 255, 255) : MenuBarColour(), Name(box) + " fill");
            Expect(box->cursor().shape(), given ? Qt::ArrowCursor : Qt::PointingHandCursor, Name(box) + " cursor");
            Expect(box->x(), g.boxLeft[k], Name(box) + " left");
            Expect(box->width(), g.boxWidth[k], Name(box) + " width");
            Expect(box->isVisible(), true, Name(box) + " visible");
        }
        for (int j = 1; j <= 4; ++j) {
            const auto k = static_cast<std::size_t>(j - 1);
            Expect(c_.op[k]->text(), QString::fromStdString(board.operationText(j)), Name(c_.op[k]) + " text");
            Expect(c_.op[k]->x(), g.operationLabelLeft[k], Name(c_.op[k]) + " left");
            Expect(c_.op[k]->width(), TextWidth(c_.op[k]->font(), c_.op[k]->text()), Name(c_.op[k]) + " width");
            Expect(c_.str[k]->x(), g.arrowLeft[k], Name(c_.str[k]) + " left");
            Expect(c_.str[k]->isVisible(), true, Name(c_.str[k]) + " visible");
            Expect(c_.up[k]->isVisible(), board.answerBoxShown(j), Name(c_.up[k]) + " visible");
            Expect(c_.up[k]->x(), g.answerBoxLeft[k], Name(c_.up[k]) + " left");
            Expect(c_.lup[k]->text(), QString::fromStdString(board.answerText(j)), Name(c_.lup[k]) + " text");
            Expect(c_.lup[k]->isVisible(), board.answerLabelShown(j), Name(c_.lup[k]) + " visible");
            Expect(c_.lup[k]->x(), g.answerLabelLeft[k], Name(c_.lup[k]) + " left");
            Expect(c_.lup[k]->width(), TextWidth(c_.lup[k]->font(), c_.lup[k]->text()), Name(c_.lup[k]) + " width");
            Expect(c_.pup[k]->isVisible(), board.revealSquareShown(j), Name(c_.pup[k]) + " visible");
            // The square's left comes from a call of its own on the board and is not part of the
            // geometry used above.
            Expect(c_.pup[k]->x(), board.revealSquareLeft(j), Name(c_.pup[k]) + " left");
        }
        Expect(c_.zagol->text(), QString::fromStdString(board.heading()), "zagol text");
        Expect(c_.GB->title(), QString::fromStdString(board.groupCaption()), "GB title");
        Expect(c_.otvet->text(), QString::fromStdString(board.message().text), "otvet text");
        Expect(c_.otvet->palette().color(QPalette::WindowText), Colour(board.message().colour), "otvet colour");
        Expect(c_.marker->pos(), QPoint(board.markerLeft(), board.markerTop()), "Img_str position");
    }

    // What the events alone say the window shows.
    void CheckFollowsEvents() {
        const int n = expected_.exercise;
        const SheetExercise& sheet = SheetFor(n);
        Expect(form_.board().currentExercise(), n, "current exercise");
        Expect(c_.GB->title(), u"Пример "_s + QString::number(n), "GB title");
        Expect(c_.marker->pos(), QPoint(sheet.markerLeft, sheet.markerTop), "Img_str position");
        for (int i = 1; i <= 5; ++i) {
            const auto k = static_cast<std::size_t>(i - 1);
            // Depends on the exercise alone, so the box keeps its colour and hand cursor after its
            // value has been uncovered.
            const bool asked = sheet.valueWithheld(i);
            Expect(c_.lbl[k]->isVisible(), expected_.valueShown[k], Name(c_.lbl[k]) + " visible");
            Expect(c_.img[k]->fill(), asked ? MenuBarColour() : QColor(255, 255, 255), Name(c_.img[k]) + " fill");
            Expect(c_.img[k]->cursor().shape(), asked ? Qt::PointingHandCursor : Qt::ArrowCursor,
                   Name(c_.img[k]) + " cursor");
            // A screen reader hears the value once it is shown, and nothing of it before.
            const QString heard = Heard(c_.img[k]);
            // The name is compared by digits alone, so any other characters in the shown text,
            // such as spacing, do not matter.
            const QString digits = QString(c_.lbl[k]->text()).remove(QRegularExpression(u"\\D"_s));
            if (c_.lbl[k]->isVisible())
                Expect(heard.startsWith(u"Число "_s + QString::number(i) + u": "_s) && heard.contains(digits), true,
                       Name(c_.img[k]) + " accessible name '" + heard.toStdString() + "' says the value");
            else
                Expect(heard, u"Число "_s + QString::number(i) + u": неизвестно"_s, Name(c_.img[k]) + " accessible name");
        }
        for (int j = 1; j <= 4; ++j) {
            const auto k = static_cast<std::size_t>(j - 1);
            // One flag serves both the box and the text of an answer, as they must appear
            // together.
            Expect(c_.up[k]->isVisible(), expected_.answerShown[k], Name(c_.up[k]) + " visible");
            Expect(c_.lup[k]->isVisible(), expected_.answerShown[k], Name(c_.lup[k]) + " visible");
            Expect(c_.pup[k]->isVisible(), sheet.operationWithheld(j), Name(c_.pup[k]) + " visible");
        }
        Expect(c_.otvet->text(), expected_.message, "otvet text");
        Expect(c_.otvet->palette().color(QPalette::WindowText), expected_.messageColour, "otvet colour");
    }

    // Nothing outside the chain row moves; in the row only lefts and widths change, a box's
    // width only as a load sets it, and every left follows from the widths beside it.
    void CheckPlaces() {
        for (std::size_t k = 0; k < c_.all.size(); ++k) {
            const ControlDesign& design = kMainFormControls[k];
            const QWidget* control = c_.all[k];
            const std::string name = Name(control);
            // The marker moves with the exercise, so just its size is fixed here; its position is
            // compared in the two checks before.
            if (control == c_.marker) {
                Expect(control->size(), design.geometry.size(), name + " size");
            } else if (!InChainRow(design.name)) {
                Expect(control->pos(), design.geometry.topLeft(), name + " position");
                // Each control outside the row must keep the size it had at the start. Auto-sized
                // labels are spared the comparison with the design's size below, since their size
                // comes from the text and the font.
                Expect(control->size(), startSize_[k], name + " size");
                if (!(design.kind == ControlKind::Label && design.has(design::kAutoSize)))
                    Expect(control->size(), design.geometry.size(), name + " size");
            } else if (design.name.startsWith(u"str")) {
                // The arrows are held to these numbers and not to the design table, whatever
                // exercise is loaded.
                Expect(control->y(), 166, name + " top");
                Expect(control->size(), QSize(9, 31), name + " size");
            } else {
                Expect(control->y(), design.geometry.y(), name + " top");
                Expect(control->height(), design.geometry.height(), name + " height");
                // Other shapes in the row keep the design's width. The img_ boxes grow with their
                // texts and are compared further down, and the labels fit their own text.
                if (design.kind == ControlKind::Shape && !design.name.startsWith(u"img_"))
                    Expect(control->width(), design.geometry.width(), name + " width");
            }
        }
        // Boxes may change width in a load alone, so the loop must know whether this event chose
        // an exercise.
        const bool loaded = std::any_of(clicks_.begin(), clicks_.end(), [](int click) { return click != kCheck; });
        // The one fixed left of the row; the others follow from it. With img_1 86 wide and op_1 10
        // wide, op_1 stands at 40 + 86 + 3 = 129, str1 at 129 + 10 + 3 = 142 and img_2 at 142 + 9
        // + 8 = 159.
        Expect(c_.img[0]->x(), 40, "img_1 left");
        for (int k = 0; k < 5; ++k) {
            const ShapeWidget* box = c_.img[k];
            const AutoSizeLabel* label = c_.lbl[k];
            // A load sets a box to text + 6 for a text of 86 px or more; a narrower text leaves
            // the box as the loads before left it.
            const int width = loaded && label->width() >= 86 ? label->width() + 6 : expected_.boxWidth[k];
            Expect(box->width(), width, Name(box) + " width");
            Expect(box->width() >= 86, true, Name(box) + " at least 86 wide");
            // Kept for the events to come. A text of 90 px makes the box 96 wide, and a later text
            // of 40 px must then still find it at 96.
            expected_.boxWidth[k] = box->width();
            Expect(box->width() > label->width(), true, Name(box) + " wider than its text");
            // An odd difference is rounded to the even half: in a box of 86 a text 37 wide leaves
            // 49, half of it is 24.5, and the label stands 24 px in. A difference of 51 gives 26.
            Expect(label->x(), box->x() + HalfToEven(box->width() - label->width()), Name(label) + " centred");
            // Four operations and arrows stand between five boxes, so nothing follows the last
            // one.
            if (k == 4) break;
            const QWidget* operation = c_.op[k];
            const QWidget* arrow = c_.str[k];
            Expect(operation->x(), box->x() + box->width() + 3, Name(operation) + " left");
            Expect(arrow->x(), operation->x() + operation->width() + 3, Name(arrow) + " left");
            Expect(c_.img[k + 1]->x(), arrow->x() + 9 + 8, Name(c_.img[k + 1]) + " left");
            Expect(c_.up[k]->x(), box->x() + box->width(), Name(c_.up[k]) + " left");
            // The answer text is centred over a width of 80 from the answer box's left: a text 30
            // wide stands 25 px in.
            Expect(c_.lup[k]->x(), c_.up[k]->x() + HalfToEven(80 - c_.lup[k]->width()), Name(c_.lup[k]) + " centred");
        }
    }

    void CheckMessage() {
        const QString text = c_.otvet->text();
        const QColor colour = c_.otvet->palette().color(QPalette::WindowText);
        // Must hold for as long as the message stands, not just after the check, because nothing
        // is covered again until a load, which also clears the message. Не готово! has no such
        // rule: it may stay while the last item is being uncovered.
        if (text == u"Верно!"_s) {
            Expect(colour, QColor(0, 128, 0), "colour of Верно!");
            Expect(AllRequiredVisible(), true, "Верно! with every required item visible");
        } else if (text == u"Не готово!"_s) {
            Expect(colour, QColor(255, 0, 0), "colour of Не готово!");
        } else {
            // Any text besides the two messages is a problem; otherwise the label must be empty.
            Expect(text, QString(), "otvet text");
        }
        // Right after a check the message says exactly whether everything is uncovered.
        if (!clicks_.empty() && clicks_.back() == kCheck)
            Expect(text == u"Верно!"_s, AllRequiredVisible(), "Верно! after a check");
        if (!text.isEmpty()) Expect(Heard(c_.otvet), text, "otvet accessible name");
    }

    TmainForm& form_;
    QWindow* window_;
    // Initialised from the form, whose controls it looks up, before the constructor's body uses
    // them.
    Controls c_;
    std::mt19937_64 random_;
    Expected expected_;
    QRect windowGeometry_;
    std::vector<QSize> startSize_;
    std::vector<int> clicks_;  // exercise numbers, kCheck for the check
    std::vector<const QWidget*> presses_;  // what each press landed on, found before it
    std::vector<std::string> problems_;
    bool calm_ = false;
    int spellLeft_ = 0;
    int closeClicks_ = 0;
    int closes_ = 0;
    int sent_ = 0;
    Tally tally_;
};

// The 0x prefix matters: the replay test reads the seed back with base 0, which takes these digits
// as hexadecimal because of it.
std::string Hex(std::uint64_t seed) {
    std::ostringstream out;
    out << "0x" << std::hex << seed;
    return out.str();
}

void RunMonkey(std::uint64_t seed, int events) {
    // Printed and flushed before the first event, so the command for a replay is known even if the
    // program stops halfway.
    std::cout << "monkey seed " << Hex(seed) << ", " << events << " events; replay with "
              << "NATURAL_CHAINS_MONKEY_SEED=" << Hex(seed)
              << " window_tests --gtest_filter=MonkeyReplay.*" << std::endl;
    ::testing::Test::RecordProperty("seed", Hex(seed));
    // Declared before the form, so it is destroyed after the form and the switch built from it.
    SwitchLog display;
    TmainForm form(std::make_unique<FakeDisplaySwitch>(display, true));
    form.show();
    // Input sent to a window that is not yet exposed and active could be lost, and without
    // activation there is no focus widget for the keys. Each assertion ends the run on the spot.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));

    Monkey monkey(form, seed);
    // Stands in for the events before the first, so a failure at event 0 still has a line to list.
    std::deque<std::string> recent{"none: the window as first shown"};
    // Checks the window before any input. If this finds problems the loop does not start, and the
    // assertion after it reports them.
    std::vector<std::string> problems = monkey.Check();
    // The index numbers the steps from 0, whereas the limit counts events sent, so the two drift
    // apart with every extra Tab.
    for (int index = 0; problems.empty() && monkey.Count() < events; ++index) {
        const std::string event = monkey.Step();
        recent.push_back(event);
        // Eight are kept, the failing event being the last, so a report lists up to seven before
        // it.
        if (recent.size() > 8) recent.pop_front();
        problems = monkey.Check();
        if (problems.empty()) continue;
        std::ostringstream report;
        report << "seed " << Hex(seed) << ", event " << index << ": " << event << "\n";
        for (const std::string& problem : problems) report << "  " << problem << "\n";
        report << "the events before it, oldest first:\n";
        // Leaves out the last entry, which the report has already named. Writing k + 1 avoids
        // subtracting from an unsigned size.
        for (std::size_t k = 0; k + 1 < recent.size(); ++k) report << "  " << recent[k] << "\n";
        // FAIL also returns from the function, so the lines after the loop are not reached with a
        // problem found by an event.
        FAIL() << report.str();
    }
    // Problems can remain here from the first check alone, which is why the text says as first
    // shown.
    ASSERT_TRUE(problems.empty()) << "as first shown:\n  " << problems.front();
    const Monkey::Tally& tally = monkey.tally();
    std::cout << "monkey seed " << Hex(seed) << ": " << monkey.Count() << " events, no fault; "
              << tally.loads << " loads, " << tally.uncovered << " items uncovered, checks: "
              << tally.correct << " Верно!, " << tally.notReady << " Не готово!" << std::endl;
    // A run that never finished an exercise would prove little about the check.
    EXPECT_GT(tally.correct, 0);
}

class MonkeyTest : public ::testing::TestWithParam<std::uint64_t> {};

TEST_P(MonkeyTest, EveryEventKeepsTheWindowTrue) { RunMonkey(GetParam(), kEventsPerSeed); }

// The name drops the 0x, giving for example
// FixedSeeds/MonkeyTest.EveryEventKeepsTheWindowTrue/5eed0001.
INSTANTIATE_TEST_SUITE_P(FixedSeeds, MonkeyTest, ::testing::ValuesIn(kSeeds),
                         [](const ::testing::TestParamInfo<std::uint64_t>& info) { return Hex(info.param).substr(2); });

// Replays one seed, for example a failing one: NATURAL_CHAINS_MONKEY_SEED=0x5eed0002, and
// optionally NATURAL_CHAINS_MONKEY_EVENTS for a longer run.
TEST(MonkeyReplay, SeedFromEnvironment) {
    const char* seed = std::getenv("NATURAL_CHAINS_MONKEY_SEED");
    // An empty variable counts as unset. GTEST_SKIP returns, so seed is a usable string below.
    if (seed == nullptr || *seed == '\0') GTEST_SKIP() << "NATURAL_CHAINS_MONKEY_SEED is not set";
    // A very small number may end the run before any exercise is finished, and RunMonkey then
    // fails its last expectation although no event showed a problem.
    const char* events = std::getenv("NATURAL_CHAINS_MONKEY_EVENTS");
    // Base 0 lets the prefix decide, so a seed may be given as 0x5eed0002 or in decimal.
    RunMonkey(std::strtoull(seed, nullptr, 0),
              events != nullptr && *events != '\0' ? std::atoi(events) : kEventsPerSeed);
}

}  // namespace
