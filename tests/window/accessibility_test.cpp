#include <QAccessible>
#include <QAccessibleActionInterface>

#include <gtest/gtest.h>

#include "form_fixture.h"
#include "main_form_design.h"

using namespace Qt::StringLiterals;

namespace {

// What a screen reader hears of one control.
struct Heard {
    const char16_t* control;
    const char16_t* name;
};

class AccessibilityTest : public ShownFormTest {
protected:
    QAccessibleInterface* Accessible(QStringView name) {
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(control(name));
        EXPECT_NE(accessible, nullptr) << name.toString().toStdString();
        return accessible;
    }
    QString Name(QStringView control) { return Accessible(control)->text(QAccessible::Name); }
    QAccessible::Role Role(QStringView control) { return Accessible(control)->role(); }
    void ExpectHeard(const char* moment, std::initializer_list<Heard> heard) {
        for (const Heard& item : heard) {
            EXPECT_EQ(Name(item.control), QString::fromUtf16(item.name))
                << moment << ", " << QStringView(item.control).toString().toStdString();
        }
    }
};

TEST_F(AccessibilityTest, NamesFollowTheBoardOfExercise5) {
    Click(u"Button2");
    ExpectHeard("loaded",
                {{u"img_1", u"Число 1: 23"},
                 {u"lbl_1", u"Число 1: 23"},
                 {u"img_3", u"Число 3: скрыто"},
                 {u"img_4", u"Число 4: скрыто"},
                 {u"op_1", u"Действие 1: + __"},
                 {u"op_2", u"Действие 2: + 49"},
                 {u"up_1", u"Ответ к действию 1: скрыто"},
                 {u"pup_1", u"Открыть действие 1"},
                 {u"pup_3", u"Открыть действие 3"},
                 {u"zagol", u"Задание: Каких чисел не хватает в цепочке вычислений?"},
                 {u"GB", u"Пример 5"},
                 {u"otvet", u"Сообщение: пусто"},
                 {u"Img_str", u"Текущий пример: 5"},
                 {u"Button2", u"Пример 5"},
                 {u"Button7", u"Пример 10"},
                 {u"Btn_close", u"выход"},
                 {u"SpeedButton1", u"проверка"}});
    Click(u"SpeedButton1");
    EXPECT_EQ(Name(u"otvet"), u"Сообщение: Не готово!"_s);

    PressOn(control(u"img_3"));
    PressOn(control(u"pup_1"));
    ExpectHeard("uncovered",
                {{u"img_3", u"Число 3: 90"},
                 {u"lbl_3", u"Число 3: 90"},
                 {u"img_4", u"Число 4: скрыто"},
                 {u"up_1", u"Ответ к действию 1: + 18"},
                 {u"lup_1", u"Ответ к действию 1: + 18"},
                 {u"up_3", u"Ответ к действию 3: скрыто"}});
    PressOn(control(u"img_4"));
    PressOn(control(u"pup_3"));
    Click(u"SpeedButton1");
    EXPECT_EQ(Name(u"otvet"), u"Сообщение: Верно!"_s);

    // A new load covers everything again, for the screen reader too.
    Click(u"Button7");
    ExpectHeard("exercise 10",
                {{u"img_3", u"Число 3: 972"},
                 {u"op_3", u"Действие 3: - __"},
                 {u"up_1", u"Ответ к действию 1: скрыто"},
                 {u"otvet", u"Сообщение: пусто"},
                 {u"Img_str", u"Текущий пример: 10"},
                 {u"GB", u"Пример 10"}});
}

// Units stay as they are written; the box says whether the value is given or to be found.
TEST_F(AccessibilityTest, ValueBoxesSayWhetherGivenOrToFind) {
    Click(u"Btn_3");
    EXPECT_EQ(Name(u"img_1"), u"Число 1: 4 см"_s);
    EXPECT_EQ(Name(u"op_2"), u"Действие 2: - 12 дм"_s);
    EXPECT_EQ(Accessible(u"img_1")->text(QAccessible::Description), u"дано"_s);
    EXPECT_EQ(Accessible(u"img_2")->text(QAccessible::Description), u"нужно найти"_s);
    PressOn(control(u"img_2"), Qt::RightButton);
    EXPECT_EQ(Name(u"img_2"), u"Число 2: 1200 см"_s);
    EXPECT_EQ(Accessible(u"img_2")->text(QAccessible::Description), u"нужно найти"_s);
}

// Every control a pupil can act on is a button; texts are static text; pictures graphics.
TEST_F(AccessibilityTest, EveryControlHasANameAndAFittingRole) {
    Click(u"Button5");
    for (const ControlDesign& entry : kMainFormControls) {
        SCOPED_TRACE(entry.name.toString().toStdString());
        EXPECT_FALSE(Name(entry.name).isEmpty());
        QAccessible::Role expected = QAccessible::NoRole;
        switch (entry.kind) {
        case ControlKind::Picture: expected = QAccessible::Graphic; break;
        case ControlKind::PushButton:
        case ControlKind::SpeedButton: expected = QAccessible::Button; break;
        case ControlKind::GroupBox: expected = QAccessible::Grouping; break;
        case ControlKind::Label: expected = QAccessible::StaticText; break;
        case ControlKind::Shape:
            expected = entry.handler != nullptr ? QAccessible::Button : QAccessible::Separator;
            break;
        }
        EXPECT_EQ(Role(entry.name), expected);
        // Only what can be pressed offers a press.
        QAccessibleActionInterface* actions = Accessible(entry.name)->actionInterface();
        const bool pressable = actions != nullptr &&
                               actions->actionNames().contains(QAccessibleActionInterface::pressAction());
        EXPECT_EQ(pressable, expected == QAccessible::Button);
    }
}

// A screen-reader user uncovers a value and an operation through the press action alone.
TEST_F(AccessibilityTest, PressActionUncoversLikeAMousePress) {
    const auto press = [this](QStringView control) {
        Accessible(control)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    };
    Click(u"Btn_2");
    press(u"img_4");
    EXPECT_TRUE(control(u"lbl_4")->isVisible());
    EXPECT_EQ(Name(u"img_4"), u"Число 4: 21"_s);
    press(u"pup_2");
    EXPECT_TRUE(control(u"up_2")->isVisible());
    EXPECT_EQ(Name(u"up_2"), u"Ответ к действию 2: - 23"_s);
    // The answer box uncovers value 1, as a mouse press on its rim does.
    EXPECT_EQ(Name(u"img_1"), u"Число 1: скрыто"_s);
    press(u"up_2");
    EXPECT_EQ(Name(u"img_1"), u"Число 1: 48"_s);
    press(u"img_1");
    press(u"pup_3");
    press(u"SpeedButton1");
    EXPECT_EQ(Name(u"otvet"), u"Сообщение: Верно!"_s);
    // An exercise button pressed without the mouse loads its exercise, after the press is shown.
    press(u"Button4");
    ASSERT_TRUE(QTest::qWaitFor([this] { return board().currentExercise() == 7; }));
    EXPECT_EQ(Name(u"Img_str"), u"Текущий пример: 7"_s);
    EXPECT_EQ(Name(u"img_2"), u"Число 2: скрыто"_s);
}

}  // namespace
