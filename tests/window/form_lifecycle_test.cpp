// SPDX-License-Identifier: GPL-3.0-or-later
#include <QApplication>
#include <QGroupBox>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include "auto_size_label.h"
#include "qt_compat.h"
#include "form_fixture.h"
#include "main_form_design.h"
#include "picture_widget.h"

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

// Measuring brings up the fonts, which a window need not wait for: the form measures nothing
// until it is on screen, and then before its first paint, which shows exercise 1 laid out.
TEST(FormLifecycle, MeasuresOnlyOnScreenAndPaintsExercise1First) {
    TmainForm form;
    auto* caption = Control<AutoSizeLabel>(form, u"Label16");
    const QRect designed = FindDesign(u"Label16")->geometry;
    const int measured = TextWidth(caption->font(), caption->text());
    ASSERT_NE(measured, designed.width()) << "the caption must tell measured from designed";
    auto* group = Control<QGroupBox>(form, u"GB");
    EXPECT_EQ(caption->width(), designed.width());
    EXPECT_EQ(group->title(), QString());
    EXPECT_EQ(form.board().currentExercise(), 0);
    // Nor is a picture read before the window is up.
    const auto* owl = Control<PictureWidget>(form, u"Image11");
    EXPECT_TRUE(owl->picture().isNull());

    struct AtFirstPaint : QObject {
        const TmainForm* form = nullptr;
        const QWidget* caption = nullptr;
        const PictureWidget* owl = nullptr;
        int paints = 0;
        int exercise = -1;
        int captionWidth = 0;
        QString title;
        QString owlPicture;
        bool eventFilter(QObject* watched, QEvent* event) override {
            if (event->type() == QEvent::Paint && paints++ == 0) {
                exercise = form->board().currentExercise();
                captionWidth = caption->width();
                title = static_cast<QGroupBox*>(watched)->title();
                owlPicture = owl->picture().name();
            }
            return false;
        }
    } atFirstPaint;
    atFirstPaint.form = &form;
    atFirstPaint.caption = caption;
    atFirstPaint.owl = owl;
    group->installEventFilter(&atFirstPaint);

    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    QTRY_VERIFY(atFirstPaint.paints > 0);
    EXPECT_EQ(atFirstPaint.exercise, 1);
    EXPECT_EQ(atFirstPaint.captionWidth, measured);
    EXPECT_EQ(atFirstPaint.title, u"Пример 1"_s);
    EXPECT_EQ(atFirstPaint.owlPicture, u"owl"_s);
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
