#include <QApplication>
#include <QPushButton>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include "form_fixture.h"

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
    const QStringList order{u"Btn_3"_s,   u"Btn_2"_s,   u"Btn_1"_s,   u"Button1"_s,
                            u"Button2"_s, u"Button3"_s, u"Button4"_s, u"Button5"_s,
                            u"Button6"_s, u"Button7"_s, u"Btn_close"_s};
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
    Click(u"Btn_3");
    control(u"Btn_1")->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    EXPECT_EQ(board().currentExercise(), 1);
    EXPECT_TRUE(form().isVisible());
}

}  // namespace
