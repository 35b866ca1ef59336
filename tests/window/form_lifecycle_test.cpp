#include <QApplication>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include "form_fixture.h"

using namespace Qt::StringLiterals;

namespace {

// On a 1920 x 1080 screen: a successful switch means centring in 1600 x 900 at once, though
// the screen still reports the old size; a refused one leaves the window centred where it is.
TEST(FormLifecycle, SwitchesTheDisplayAtCreationAndCentresOnTheResult) {
    for (bool succeeds : {true, false}) {
        SCOPED_TRACE(succeeds);
        SwitchLog log;
        {
            TmainForm form(std::make_unique<FakeDisplaySwitch>(log, succeeds));
            EXPECT_EQ(log.setCalls, 1);
            EXPECT_EQ(log.width, 1600);
            EXPECT_EQ(log.height, 900);
            EXPECT_EQ(log.restoreCalls, 0);
            form.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
            const QPoint centred = succeeds ? QPoint(258, 260) : QPoint(418, 350);
            EXPECT_EQ(form.geometry(), QRect(centred, QSize(1084, 380)));
            form.close();
            EXPECT_EQ(log.restoreCalls, 0);  // closing hides; destroying restores
        }
        EXPECT_EQ(log.restoreCalls, 1);
        EXPECT_EQ(log.setCalls, 1);
    }
}

TEST(FormLifecycle, ActivatingAgainKeepsWhatWasUncovered) {
    TmainForm form;
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    PressOn(Control(form, u"pup_1"));  // nothing to uncover in exercise 1
    PressOn(Control(form, u"img_3"));
    ASSERT_TRUE(form.board().valueShown(3));

    QWidget other;
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    form.hide();
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));

    EXPECT_EQ(form.board().currentExercise(), 1);
    EXPECT_TRUE(form.board().valueShown(3));
    EXPECT_TRUE(Control(form, u"lbl_3")->isVisible());
}

TEST(FormLifecycle, CloseButtonAndCloseBoxBothReportClosed) {
    for (bool byButton : {true, false}) {
        TmainForm form;
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
        QSignalSpy closed(&form, &TmainForm::Closed);
        if (byButton) {
            PressOn(Control(form, u"Btn_close"));
        } else {
            // Goes through the platform window, as the close box does.
            form.windowHandle()->close();
        }
        EXPECT_EQ(closed.count(), 1);
        EXPECT_FALSE(form.isVisible());
    }
}

}  // namespace
