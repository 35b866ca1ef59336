// SPDX-License-Identifier: GPL-3.0-or-later
#include <QApplication>
#include <QPushButton>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include "check_sheet.h"
#include "form_fixture.h"
#include "qt_compat.h"

using namespace Qt::StringLiterals;

namespace {

class KeyboardTest : public ShownFormTest {
protected:
    void SetUp() override {
        ShownFormTest::SetUp();
        form().activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&form()));
    }
    QString Focused() const {
        const QWidget* focused = QApplication::focusWidget();
        return focused != nullptr ? focused->objectName() : QString();
    }
};

TEST_F(KeyboardTest, FocusStartsOnCloseButtonAndTabFollowsTheDesign) {
    EXPECT_EQ(Focused(), u"Btn_close"_s);
    // The buttons of exercises 3, 2, 1 and then 4 to 10, and «выход» again.
    QStringList order;
    for (int exercise : {3, 2, 1, 4, 5, 6, 7, 8, 9, 10}) order << QString::fromStdString(SheetFor(exercise).button);
    order << u"Btn_close"_s;
    QStringList visited;
    for (qsizetype k = 0; k < order.size(); ++k) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        visited << Focused();
    }
    EXPECT_EQ(visited, order);
}

TEST_F(KeyboardTest, CheckButtonNeverTakesFocus) {
    Click(u"SpeedButton1");
    EXPECT_EQ(Focused(), u"Btn_close"_s);
    EXPECT_EQ(control(u"SpeedButton1")->focusPolicy(), Qt::NoFocus);
}

TEST_F(KeyboardTest, EnterOrSpaceAtStartCloses) {
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space}) {
        SCOPED_TRACE(key);
        form().show();
        form().activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&form()));
        control(u"Btn_close")->setFocus();
        QSignalSpy closed(&form(), &TmainForm::Closed);
        QTest::keyClick(QApplication::focusWidget(), key);
        EXPECT_EQ(closed.count(), 1);
        EXPECT_FALSE(form().isVisible());
    }
}

TEST_F(KeyboardTest, EscapeClosesWhicheverControlHasFocus) {
    for (const char16_t* focus : {u"Btn_close", u"Btn_3", u"Button7", u"", u"SpeedButton1"}) {
        SCOPED_TRACE(QStringView(focus).toString().toStdString());
        form().show();
        form().activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&form()));
        QWidget* target = QStringView(focus).isEmpty() ? static_cast<QWidget*>(&form())
                                                       : control(focus);
        target->setFocus();
        QSignalSpy closed(&form(), &TmainForm::Closed);
        // Sent to the widget itself: the window must see the key before the control does.
        QTest::keyClick(target, Qt::Key_Escape);
        EXPECT_EQ(closed.count(), 1);
        EXPECT_FALSE(form().isVisible());
    }
}

TEST_F(KeyboardTest, OtherKeysReachTheFocusedControl) {
    control(u"Btn_1")->setFocus();
    Load(3);
    control(u"Btn_1")->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    EXPECT_EQ(board().currentExercise(), 1);
    EXPECT_TRUE(form().isVisible());
}

// Presses key on whatever has the focus, as the keyboard does.
void Key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::keyClick(QApplication::focusWidget(), static_cast<Qt::Key>(key), modifiers);
}

TEST_F(KeyboardTest, F6GoesIntoTheExerciseAndBackToWhereItWas) {
    Load(5);
    control(u"Button4")->setFocus();
    Key(Qt::Key_F6);
    EXPECT_EQ(Focused(), u"pup_1"_s);  // the first thing to press, left to right
    Key(Qt::Key_F6);
    EXPECT_EQ(Focused(), u"Button4"_s);
    // The design's own Tab order is untouched outside the exercise.
    Key(Qt::Key_Tab);
    EXPECT_EQ(Focused(), u"Button5"_s);
}

// Left to right along the whole chain, then «проверка», round again; back the other way.
TEST_F(KeyboardTest, ArrowsAndTabMoveThroughTheWholeChain) {
    Load(5);  // values 3 and 4, operations 1 and 3 withheld
    Key(Qt::Key_F6);
    const QStringList forward{u"pup_1"_s, u"img_2"_s, u"op_2"_s, u"img_3"_s, u"pup_3"_s, u"img_4"_s,
                              u"op_4"_s, u"img_5"_s, u"SpeedButton1"_s, u"img_1"_s, u"pup_1"_s};
    QStringList visited{Focused()};
    for (int k = 1; k < forward.size(); ++k) {
        Key(k % 2 == 1 ? Qt::Key_Right : Qt::Key_Tab);
        visited << Focused();
    }
    EXPECT_EQ(visited, forward);
    // F6 enters at the first thing to press, past the given value.
    Load(1);
    Key(Qt::Key_F6);
    EXPECT_EQ(Focused(), u"img_2"_s);
}

// Back along the chain in every form a keyboard's Shift+Tab reaches Qt: xcb (ISO_Left_Tab) and
// Windows (Shift with VK_TAB) send Backtab with Shift; other paths Tab with Shift, or Backtab alone.
TEST_F(KeyboardTest, EveryFormOfBackMovesBackAlongTheChainAndStaysInIt) {
    struct Back {
        const char* name;
        int key;
        Qt::KeyboardModifiers modifiers;
    };
    for (const Back& back : {Back{"Left", Qt::Key_Left, Qt::NoModifier},
                             Back{"Backtab with Shift, as xcb and Windows send Shift+Tab", Qt::Key_Backtab, Qt::ShiftModifier},
                             Back{"Backtab alone", Qt::Key_Backtab, Qt::NoModifier},
                             Back{"Tab with Shift", Qt::Key_Tab, Qt::ShiftModifier}}) {
        SCOPED_TRACE(back.name);
        Load(5);  // the first value given, the first operation withheld
        control(u"Button2")->setFocus();
        Key(Qt::Key_F6);
        ASSERT_EQ(Focused(), u"pup_1"_s);
        QStringList visited;
        for (int k = 0; k < 3; ++k) {
            Key(back.key, back.modifiers);
            visited << Focused();
        }
        EXPECT_EQ(visited, (QStringList{u"img_1"_s, u"SpeedButton1"_s, u"img_5"_s}));
        Key(Qt::Key_F6);
        EXPECT_EQ(Focused(), u"Button2"_s);
    }
}

TEST_F(KeyboardTest, SpaceAndEnterPressLikeTheMouseThroughAWholeExercise) {
    Load(2);  // values 1 and 4, operations 2 and 3 withheld
    Key(Qt::Key_F6);
    EXPECT_EQ(Focused(), u"img_1"_s);
    Key(Qt::Key_Space);
    EXPECT_TRUE(board().valueShown(1));
    EXPECT_EQ(Focused(), u"img_1"_s);
    // A given item takes the key and nothing changes.
    Key(Qt::Key_Right);
    Key(Qt::Key_Space);
    EXPECT_EQ(Focused(), u"op_1"_s);
    EXPECT_EQ(board().message().text, "");
    Key(Qt::Key_Right);
    Key(Qt::Key_Right);
    Key(Qt::Key_Return);
    EXPECT_TRUE(board().answerBoxShown(2));
    // The uncovered square gives its place to the answer.
    EXPECT_EQ(Focused(), u"up_2"_s);
    Key(Qt::Key_Right);
    Key(Qt::Key_Right);
    Key(Qt::Key_Enter);
    EXPECT_TRUE(board().answerBoxShown(3));
    Key(Qt::Key_Right);
    Key(Qt::Key_Space);
    EXPECT_TRUE(board().valueShown(4));
    for (int k = 0; k < 3; ++k) Key(Qt::Key_Right);
    EXPECT_EQ(Focused(), u"SpeedButton1"_s);
    Key(Qt::Key_Space);
    EXPECT_EQ(board().message().text, "Верно!");
    // Still inside, and Escape still closes.
    QSignalSpy closed(&form(), &TmainForm::Closed);
    Key(Qt::Key_Escape);
    EXPECT_EQ(closed.count(), 1);
}

// Two pixels of the highlight colour on the focused item's edge, and the item where it was.
TEST_F(KeyboardTest, TheFocusedItemIsRingedWithoutMovingAnything) {
    Load(2);
    const QRect box = control(u"img_1")->geometry();
    Key(Qt::Key_F6);
    const QWidget* ring = control(u"focusRing");
    ASSERT_NE(ring, nullptr);
    ASSERT_TRUE(ring->isVisible());
    EXPECT_EQ(ring->parentWidget(), control(u"img_1")->parentWidget());
    EXPECT_EQ(ring->geometry(), box);
    EXPECT_EQ(control(u"img_1")->geometry(), box);
    const QImage shown = form().grab().toImage();
    const QPoint at = control(u"img_1")->mapTo(&form(), QPoint(0, 0));
    const QColor highlight = ring->palette().color(QPalette::Highlight);
    for (const QPoint& edge : {at + QPoint(box.width() / 2, 0), at + QPoint(box.width() / 2, 1),
                               at + QPoint(0, box.height() / 2), at + QPoint(1, box.height() / 2)})
        EXPECT_EQ(shown.pixelColor(edge), highlight) << edge.x() << "," << edge.y();
    Key(Qt::Key_Right);
    EXPECT_EQ(ring->geometry(), control(u"op_1")->geometry());
}

}  // namespace
