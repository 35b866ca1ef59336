// SPDX-License-Identifier: GPL-3.0-or-later
// What a screen reader meets of the window, asked through Qt's accessibility interfaces as an
// assistive technology asks.
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QLabel>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "check_sheet.h"
#include "spoken_texts.h"
#include "qt_compat.h"
#include "exercise_catalogue.h"
#include "form_fixture.h"
#include "main_form_design.h"

using namespace Qt::StringLiterals;

namespace {

// Every accessible object below the window, with its role and name, as a reader walks it.
struct Node {
    QAccessible::Role role;
    QString name;
    QString description;
    bool pressable;
};

class AccessibilityTest : public ShownFormTest {
protected:
    QAccessibleInterface* Window() { return QAccessible::queryAccessibleInterface(&form()); }

    std::vector<Node> Tree() {
        std::vector<Node> nodes;
        QAccessibleInterface* window = Window();
        for (int k = 0; k < window->childCount(); ++k) {
            QAccessibleInterface* child = window->child(k);
            EXPECT_EQ(child->parent(), window) << "child " << k;
            EXPECT_EQ(window->indexOfChild(child), k);
            const QAccessibleActionInterface* actions = child->actionInterface();
            nodes.push_back({child->role(), child->text(QAccessible::Name), child->text(QAccessible::Description),
                             actions != nullptr && actions->actionNames().contains(QAccessibleActionInterface::pressAction())});
        }
        return nodes;
    }
    QStringList Names() {
        QStringList names;
        for (const Node& node : Tree()) names << node.name;
        return names;
    }
    QAccessibleInterface* Item(QStringView control) { return QAccessible::queryAccessibleInterface(this->control(control)); }
    void Press(QStringView control) {
        Item(control)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    }
    // Every text any accessible object of the window holds, in the tree or not.
    QStringList EverythingSaid() {
        QStringList said;
        for (QWidget* w : form().findChildren<QWidget*>()) {
            QAccessibleInterface* i = QAccessible::queryAccessibleInterface(w);
            if (i != nullptr) said << i->text(QAccessible::Name) << i->text(QAccessible::Description) << i->text(QAccessible::Value);
        }
        return said;
    }
};

TEST_F(AccessibilityTest, TheTreeIsInReadingOrderWithNothingHiddenOrDecorative) {
    Load(5);  // values 3 and 4 and operations 1 and 3 withheld
    const QStringList expected{
        u"Каких чисел не хватает в цепочке вычислений?"_s,
        u"Число 1: 23"_s, u"Действие 1: плюс, пропуск"_s, u"Открыть действие 1: плюс, пропуск"_s,
        u"Число 2: 41"_s, u"Действие 2: плюс 49"_s,
        u"Число 3: неизвестно"_s, u"Действие 3: плюс, пропуск"_s, u"Открыть действие 3: плюс, пропуск"_s,
        u"Число 4: неизвестно"_s, u"Действие 4: минус 22"_s,
        u"Число 5: 75"_s,
        u"Для проверки нажмите на фигуру"_s, u"проверка"_s,
        u"Пример 1"_s, u"Пример 2"_s, u"Пример 3"_s, u"Пример 4"_s, u"Пример 5"_s,
        u"Пример 6"_s, u"Пример 7"_s, u"Пример 8"_s, u"Пример 9"_s, u"Пример 10"_s,
        u"выход"_s,
        u"Пример 5. Каких чисел не хватает в цепочке вычислений? 23, плюс, пропуск, 41, плюс 49, пропуск, плюс, пропуск, пропуск, минус 22, 75."_s};
    EXPECT_EQ(Names(), expected);
    // Uncovering brings the answer box in beside its operation; the check brings the message.
    Press(u"pup_1");
    Press(u"img_3");
    Press(u"SpeedButton1");
    const QStringList names = Names();
    EXPECT_EQ(names.indexOf(u"Ответ к действию 1: плюс 18"_s), names.indexOf(u"Действие 1: плюс, пропуск"_s) + 1);
    EXPECT_TRUE(names.contains(u"Число 3: 90"_s));
    EXPECT_EQ(names.indexOf(u"Не готово!"_s), names.indexOf(u"проверка"_s) + 1);
}

TEST_F(AccessibilityTest, RolesSayWhatEachThingIs) {
    EXPECT_EQ(Window()->role(), QAccessible::Window);
    EXPECT_EQ(Window()->text(QAccessible::Name), u"Действия с натуральными числами"_s);
    QAccessibleInterface* application = QAccessible::queryAccessibleInterface(QCoreApplication::instance());
    EXPECT_EQ(application->text(QAccessible::Name), u"Действия с натуральными числами"_s);

    Load(5);
    const auto role = [this](QStringView c) { return Item(c)->role(); };
    EXPECT_EQ(role(u"zagol"), QAccessible::StaticText);
    EXPECT_EQ(role(u"img_1"), QAccessible::StaticText);  // given: nothing to press
    EXPECT_EQ(role(u"img_3"), QAccessible::Button);      // withheld
    EXPECT_EQ(role(u"pup_1"), QAccessible::Button);
    EXPECT_EQ(role(u"op_1"), QAccessible::StaticText);
    EXPECT_EQ(role(u"SpeedButton1"), QAccessible::Button);
    for (int n = 1; n <= 10; ++n) {
        const QAccessible::State state = Item(QString::fromStdString(SheetFor(n).button))->state();
        EXPECT_TRUE(state.checkable) << n;
        EXPECT_EQ(state.checked, n == 5) << n;
    }
    for (const Node& node : Tree()) EXPECT_EQ(node.pressable, node.role == QAccessible::Button) << node.name.toStdString();
    // Uncovered, a value is only read.
    Press(u"img_3");
    EXPECT_EQ(role(u"img_3"), QAccessible::StaticText);
}

// Nowhere, in the tree or out of it, does a withheld value or operation show before it is
// uncovered; once uncovered, its own item says it.
TEST_F(AccessibilityTest, NoWithheldItemIsSaidBeforeItIsUncovered) {
    for (const SheetExercise& exercise : CheckSheet()) {
        SCOPED_TRACE(exercise.number);
        Click(QString::fromStdString(exercise.button));
        // What must stay unsaid, as the check sheet's texts are spoken: the withheld values and
        // the operations behind the gaps.
        std::vector<std::pair<QString, QStringView>> secrets;
        for (int i = 1; i <= kValueSlots; ++i) {
            if (!exercise.valueWithheld(i)) continue;
            secrets.emplace_back(Spoken(QString::fromStdString(exercise.values[static_cast<std::size_t>(i - 1)])),
                                 QStringView(u"img_"));
        }
        for (int j = 1; j <= kOperationSlots; ++j) {
            if (exercise.operationWithheld(j))
                secrets.emplace_back(Spoken(QString::fromStdString(exercise.answers[static_cast<std::size_t>(j - 1)])),
                                     QStringView(u"up_"));
        }
        const QStringList said = EverythingSaid();
        for (const auto& [secret, where] : secrets)
            for (const QString& text : said)
                EXPECT_FALSE(text.endsWith(u": "_s + secret)) << "'" << text.toStdString() << "' before uncovering";
        // Uncovered: each is said where it belongs.
        for (int j = 1; j <= kOperationSlots; ++j)
            if (exercise.operationWithheld(j)) Press(QString(u"pup_"_s + QString::number(j)));
        for (int i = 1; i <= kValueSlots; ++i)
            if (exercise.valueWithheld(i)) Press(QString(u"img_"_s + QString::number(i)));
        for (int i = 1; i <= kValueSlots; ++i)
            EXPECT_EQ(Item(QString(u"img_"_s + QString::number(i)))->text(QAccessible::Name),
                      u"Число "_s + QString::number(i) + u": "_s +
                          Spoken(QString::fromStdString(exercise.values[static_cast<std::size_t>(i - 1)])));
    }
}

// The labels behind the boxes never speak: whatever they show, their interfaces say nothing.
TEST_F(AccessibilityTest, TheLabelsBehindTheBoxesSayNothing) {
    Load(2);
    for (const char16_t* label : {u"lbl_1", u"lbl_2", u"lup_2", u"str1", u"Image11", u"Shape1", u"Img_str", u"GB"}) {
        SCOPED_TRACE(QStringView(label).toString().toStdString());
        EXPECT_TRUE(Item(label)->text(QAccessible::Name).isEmpty());
        EXPECT_EQ(Window()->indexOfChild(Item(label)), -1);
    }
}

TEST_F(AccessibilityTest, PressActionsPlayAWholeExercise) {
    Load(2);  // values 1 and 4, operations 2 and 3 withheld
    Press(u"img_4");
    EXPECT_TRUE(control(u"lbl_4")->isVisible());
    Press(u"pup_2");
    EXPECT_EQ(Item(u"up_2")->text(QAccessible::Name), u"Ответ к действию 2: минус 23"_s);
    // The answer box uncovers value 1, as a mouse press on its rim does.
    EXPECT_EQ(Item(u"img_1")->text(QAccessible::Name), u"Число 1: неизвестно"_s);
    Press(u"up_2");
    EXPECT_EQ(Item(u"img_1")->text(QAccessible::Name), u"Число 1: 48"_s);
    Press(u"pup_3");
    Press(u"SpeedButton1");
    EXPECT_EQ(Item(u"otvet")->text(QAccessible::Name), u"Верно!"_s);
    // An exercise button pressed without the mouse loads its exercise.
    Press(u"Button4");
    ASSERT_TRUE(QTest::qWaitFor([this] { return board().currentExercise() == 7; }));
    EXPECT_TRUE(Item(u"Button4")->state().checked);
}

// Nobody listening, a switch names nothing; an assistive technology that starts listening
// finds every control named after the board as it is then, before it asks anything.
TEST_F(AccessibilityTest, AListenerThatStartsLateFindsEveryNameCurrent) {
    Load(5);
    Press(u"img_3");  // asked, so named: exercise 5
    Load(2);  // values 1 and 4 withheld, operations 2 and 3
    EXPECT_EQ(control(u"img_1")->accessibleName(), u"Число 1: 23"_s);
    QAccessible::setActive(true);
    QAccessible::setActive(false);
    EXPECT_EQ(control(u"img_1")->accessibleName(), u"Число 1: неизвестно"_s);
    EXPECT_EQ(control(u"img_3")->accessibleName(), u"Число 3: 39"_s);
    EXPECT_EQ(control(u"zagol")->accessibleName(), u"Каких чисел не хватает в цепочке вычислений?"_s);
    EXPECT_TRUE(Item(u"Btn_2")->state().checked);
    EXPECT_FALSE(Item(u"Button2")->state().checked);
}

TEST(Spoken, SaysSignsUnitsAndGapsInWords) {
    const std::pair<const char16_t*, const char16_t*> cases[] = {
        {u"+ 16", u"плюс 16"},           {u"- __", u"минус, пропуск"},    {u"* 300", u"умножить на 300"},
        {u": 9", u"разделить на 9"},     {u":1", u"разделить на 1"},      {u"* __", u"умножить на, пропуск"},
        {u"1200 см", u"1200 сантиметров"}, {u"4 см", u"4 сантиметра"},   {u"- 12 дм", u"минус 12 дециметров"},
        {u"+ 3 м", u"плюс 3 метра"},     {u"8 мин", u"8 минут"},          {u"21 мин", u"21 минута"},
        {u"4 ч", u"4 часа"},             {u"+ 2 ч", u"плюс 2 часа"},      {u"11 ч", u"11 часов"},
        {u"2346 с", u"2346 секунд"},     {u"- 54 с", u"минус 54 секунды"}, {u"100", u"100"},
        {u"1 2 3", u"1 2 3"},           {u"  + 7  ", u"плюс 7"}};
    for (const auto& [text, said] : cases)
        EXPECT_EQ(Spoken(QString::fromUtf16(text)), QString::fromUtf16(said)) << QStringView(text).toString().toStdString();
}

// What the window announces: the label with the notification role is shown again after each
// change, and a screen reader presents it then (on the platforms that have one; the offscreen
// platform sends no events, so its showing is watched here).
class AnnouncementTest : public AccessibilityTest, public QObject {
protected:
    void SetUp() override {
        AccessibilityTest::SetUp();
        announcer_ = control(u"announcer");
        ASSERT_NE(announcer_, nullptr);
        announcer_->installEventFilter(this);
    }
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Show) {
            QAccessibleInterface* i = QAccessible::queryAccessibleInterface(announcer_);
            EXPECT_EQ(i->role(), QAccessible::Notification);
            heard_ << i->text(QAccessible::Name);
        }
        return false;
    }
    QWidget* announcer_ = nullptr;
    QStringList heard_;
};

TEST_F(AnnouncementTest, LoadsUncoveringsAndChecksAreSaid) {
    Load(5);
    Press(u"img_3");
    Press(u"img_3");  // again: nothing new
    Press(u"pup_1");
    Press(u"SpeedButton1");
    Press(u"img_4");
    Press(u"pup_3");
    Press(u"SpeedButton1");
    EXPECT_EQ(heard_, (QStringList{u"Пример 5. Каких чисел не хватает в цепочке вычислений? "
                                   u"23, плюс, пропуск, 41, плюс 49, пропуск, плюс, пропуск, пропуск, минус 22, 75."_s,
                                   u"Число 3: 90"_s, u"Действие 1: плюс 18"_s, u"Не готово!"_s, u"Число 4: 97"_s,
                                   u"Действие 3: плюс 7"_s, u"Верно!"_s}));
}

// A screen reader is told of the new name while the label is still hidden, and Orca 48 keeps
// what it reads then: hidden, the announcer still says its announcement (no other hidden
// control says anything).
TEST_F(AnnouncementTest, AHiddenAnnouncerStillSaysItsAnnouncement) {
    Load(5);
    Press(u"img_3");
    ASSERT_EQ(heard_.size(), 2);
    announcer_->hide();
    EXPECT_EQ(QAccessible::queryAccessibleInterface(announcer_)->text(QAccessible::Name), u"Число 3: 90"_s);
}

// The chain with its gaps after a heading that ends in a colon, the gap first; units in words.
TEST_F(AnnouncementTest, ALoadSaysTheChainWithItsGaps) {
    Load(8);
    Load(3);
    EXPECT_EQ(heard_, (QStringList{u"Пример 8. Найдите числа, которых не хватает в цепочке вычислений: "
                                   u"пропуск, умножить на 6, 78, минус, пропуск, 42, разделить на, пропуск, пропуск, плюс 19, 33."_s,
                                   u"Пример 3. Заполните цепочку вычислений: 4 сантиметра, умножить на 300, "
                                   u"пропуск, минус 12 дециметров, пропуск, разделить на 9, пропуск, плюс 3 метра, пропуск."_s}));
}

}  // namespace
