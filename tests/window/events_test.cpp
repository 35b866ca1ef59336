// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "auto_size_label.h"
#include "check_sheet.h"
#include "qt_compat.h"
#include "form_fixture.h"

using namespace Qt::StringLiterals;

namespace {

QString Slot(QStringView role, int k) { return role.toString() + QString::number(k); }

using EventTableTest = ShownFormTest;

TEST_F(EventTableTest, EachExerciseButtonLoadsItsExercise) {
    for (const SheetExercise& exercise : CheckSheet()) {
        Click(QString::fromStdString(exercise.button));
        EXPECT_EQ(board().currentExercise(), exercise.number) << exercise.button;
    }
}

// Any mouse button on a value box uncovers its value; the other values stay covered.
TEST_F(EventTableTest, EachValueBoxUncoversItsValueWithAnyMouseButton) {
    for (Qt::MouseButton button : {Qt::LeftButton, Qt::RightButton, Qt::MiddleButton}) {
        for (int i = 2; i <= 5; ++i) {
            SCOPED_TRACE(testing::Message() << "button " << button << " box " << i);
            Load(1);  // values 2-5 to find
            PressOn(control(Slot(u"img_", i)), button);
            for (int other = 1; other <= 5; ++other) {
                EXPECT_EQ(board().valueShown(other), other == 1 || other == i) << other;
            }
            EXPECT_TRUE(control(Slot(u"lbl_", i))->isVisible());
        }
    }
    // Value 1 is to be found in exercise 2.
    Load(2);
    PressOn(control(u"img_1"), Qt::RightButton);
    EXPECT_TRUE(control(u"lbl_1")->isVisible());
}

TEST_F(EventTableTest, EachRevealSquareUncoversItsOperationAndStays) {
    Load(10);  // all four operations to find
    for (int j = 1; j <= 4; ++j) {
        PressOn(control(Slot(u"pup_", j)), j == 2 ? Qt::RightButton : Qt::LeftButton);
        for (int other = 1; other <= 4; ++other) {
            EXPECT_EQ(control(Slot(u"up_", other))->isVisible(), other <= j) << j << " " << other;
            EXPECT_EQ(control(Slot(u"lup_", other))->isVisible(), other <= j) << j << " " << other;
        }
        EXPECT_TRUE(control(Slot(u"pup_", j))->isVisible());
    }
    EXPECT_EQ(control<AutoSizeLabel>(u"lup_3")->text(), u"- 912"_s);
}

// The answer boxes are bound to value box 1's handler: their rim uncovers value 1.
TEST_F(EventTableTest, AnswerBoxesUncoverValue1) {
    for (int exercise : {2, 8}) {  // operations 2 and 3 withheld in both
        for (int j : {2, 3}) {
            Load(exercise);
            PressOn(control(Slot(u"pup_", j)));
            ASSERT_FALSE(board().valueShown(1));
            PressOn(control(Slot(u"up_", j)), Qt::MiddleButton, QPoint(2, 2));
            EXPECT_TRUE(board().valueShown(1)) << j;
            EXPECT_TRUE(control(u"lbl_1")->isVisible());
        }
    }
}

TEST_F(EventTableTest, CheckReportsWhetherEverythingIsUncovered) {
    Load(2);
    Click(u"SpeedButton1");
    EXPECT_EQ(board().message().text, "Не готово!");
    EXPECT_EQ(control(u"otvet")->palette().color(QPalette::WindowText), QColor(255, 0, 0));
    for (const char16_t* item : {u"img_1", u"img_4", u"pup_2", u"pup_3"}) PressOn(control(item));
    Click(u"SpeedButton1");
    EXPECT_EQ(control<AutoSizeLabel>(u"otvet")->text(), u"Верно!"_s);
    // Pressing the current exercise's button covers everything again.
    Load(2);
    EXPECT_TRUE(control<AutoSizeLabel>(u"otvet")->text().isEmpty());
    EXPECT_FALSE(control(u"lbl_1")->isVisible());
    EXPECT_FALSE(control(u"up_2")->isVisible());
}

// A shown text takes the presses on its rectangle: the box under it does not see them.
TEST_F(EventTableTest, PressOnAShownTextDoesNotReachTheBoxUnderIt) {
    Load(2);
    PressOn(control(u"pup_2"));
    const QWidget* answer = control(u"lup_2");
    const QWidget* answerBox = control(u"up_2");
    ASSERT_TRUE(answerBox->geometry().contains(answer->geometry().center()));
    QTest::mouseClick(form().windowHandle(), Qt::LeftButton, Qt::NoModifier,
                      answer->mapTo(&form(), answer->rect().center()));
    EXPECT_FALSE(board().valueShown(1));

    // While the text is hidden, the same place belongs to the box.
    Load(2);
    ASSERT_FALSE(control(u"lbl_1")->isVisible());
    const QWidget* value = control(u"lbl_1");
    QTest::mouseClick(form().windowHandle(), Qt::LeftButton, Qt::NoModifier,
                      value->mapTo(&form(), value->rect().center()));
    EXPECT_TRUE(board().valueShown(1));
}

// The reveal squares lie above everything in the group.
TEST_F(EventTableTest, RevealSquaresTakePressesOverTheirWholeRectangle) {
    Load(10);
    const QWidget* square = control(u"pup_4");
    for (QPoint corner : {QPoint(0, 0), QPoint(29, 0), QPoint(0, 29), QPoint(29, 29)}) {
        EXPECT_EQ(form().childAt(square->mapTo(&form(), corner)), square);
    }
}

}  // namespace
