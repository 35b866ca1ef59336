// SPDX-License-Identifier: GPL-3.0-or-later
#include <QGroupBox>

#include <gtest/gtest.h>

#include "auto_size_label.h"
#include "check_sheet.h"
#include "qt_compat.h"
#include "form_fixture.h"
#include "main_form_design.h"
#include "picture_widget.h"
#include "shape_widget.h"
#include "system_colours.h"

using namespace Qt::StringLiterals;

namespace {

// Builds the object name of a numbered control: Slot(u"lbl_", 3) gives "lbl_3". The numbers in
// these names start at 1.
QString Slot(QStringView role, int k) { return role.toString() + QString::number(k); }

QString Text(const std::string& text) { return QString::fromStdString(text); }

// Every control that shows a board field shows exactly that field; tops and heights keep
// their design values.
void ExpectShowsBoard(const TmainForm& form) {
    // The expected values come from the board's current state, not from fixed exercises, so the
    // same check serves before a load, after one, and after presses.
    const ChainBoard& board = form.board();
    const ChainGeometry& g = board.geometry();
    // Looks the design entry up by the widget's object name and uses it without a null check, so
    // pass only widgets whose names are in the design table.
    auto keepsDesignTop = [](const QWidget* widget) {
        const ControlDesign* design = FindDesign(widget->objectName());
        EXPECT_EQ(widget->y(), design->geometry.y()) << widget->objectName().toStdString();
        if (widget->objectName().startsWith(u"str")) return;  // auto-sized to the arrow
        EXPECT_EQ(widget->height(), design->geometry.height()) << widget->objectName().toStdString();
    };
    for (int i = 1; i <= 5; ++i) {
        SCOPED_TRACE(i);
        // Control names and the board's methods count from 1, the geometry arrays from 0: lbl_1 is
        // checked against valueLabelLeft[0].
        const auto k = static_cast<std::size_t>(i - 1);
        auto* label = Control<AutoSizeLabel>(form, Slot(u"lbl_", i));
        EXPECT_EQ(label->text(), Text(board.valueText(i)));
        // isVisibleTo asks whether the label would show if the form did. Plain isVisible would be
        // false for every control while the form itself is not yet shown, as in the placeholder
        // test.
        EXPECT_EQ(label->isVisibleTo(&form), board.valueShown(i));
        EXPECT_EQ(label->x(), g.valueLabelLeft[k]);
        // The width is measured from the label's own font and text, so it holds for a text of any
        // length.
        EXPECT_EQ(label->width(), TextWidth(label->font(), label->text()));
        keepsDesignTop(label);

        auto* box = Control<ShapeWidget>(form, Slot(u"img_", i));
        // A given value's box is white with the ordinary arrow cursor; the others take the menu
        // bar's colour and a pointing hand.
        const bool given = board.boxStyle(i) == BoxStyle::Given;
        EXPECT_EQ(box->fill(), given ? QColor(255, 255, 255) : MenuBarColour());
        EXPECT_EQ(box->cursor().shape(), given ? Qt::ArrowCursor : Qt::PointingHandCursor);
        EXPECT_EQ(box->x(), g.boxLeft[k]);
        EXPECT_EQ(box->width(), g.boxWidth[k]);
        EXPECT_TRUE(box->isVisibleTo(&form));
        keepsDesignTop(box);
    }
    for (int j = 1; j <= 4; ++j) {
        SCOPED_TRACE(j);
        const auto k = static_cast<std::size_t>(j - 1);
        auto* operation = Control<AutoSizeLabel>(form, Slot(u"op_", j));
        EXPECT_EQ(operation->text(), Text(board.operationText(j)));
        EXPECT_EQ(operation->x(), g.operationLabelLeft[k]);
        EXPECT_EQ(operation->width(), TextWidth(operation->font(), operation->text()));
        keepsDesignTop(operation);

        auto* arrow = Control<PictureWidget>(form, Slot(u"str", j));
        // Only the arrow's left edge moves with the row; its top, width and height are fixed.
        EXPECT_EQ(arrow->geometry(), QRect(g.arrowLeft[k], 166, 9, 31));
        EXPECT_TRUE(arrow->isVisibleTo(&form));

        auto* answerBox = Control<ShapeWidget>(form, Slot(u"up_", j));
        EXPECT_EQ(answerBox->isVisibleTo(&form), board.answerBoxShown(j));
        EXPECT_EQ(answerBox->x(), g.answerBoxLeft[k]);
        EXPECT_EQ(answerBox->width(), 80);
        keepsDesignTop(answerBox);

        auto* answer = Control<AutoSizeLabel>(form, Slot(u"lup_", j));
        EXPECT_EQ(answer->text(), Text(board.answerText(j)));
        EXPECT_EQ(answer->isVisibleTo(&form), board.answerLabelShown(j));
        EXPECT_EQ(answer->x(), g.answerLabelLeft[k]);
        EXPECT_EQ(answer->width(), TextWidth(answer->font(), answer->text()));
        keepsDesignTop(answer);

        auto* square = Control<ShapeWidget>(form, Slot(u"pup_", j));
        EXPECT_EQ(square->isVisibleTo(&form), board.revealSquareShown(j));
        // Unlike the lefts above, this one comes from a board method, so it takes j itself and not
        // k.
        EXPECT_EQ(square->x(), board.revealSquareLeft(j));
        EXPECT_EQ(square->width(), 30);
        keepsDesignTop(square);
    }
    EXPECT_EQ(Control<AutoSizeLabel>(form, u"zagol")->text(), Text(board.heading()));
    EXPECT_EQ(Control<QGroupBox>(form, u"GB")->title(), Text(board.groupCaption()));
    auto* message = Control<AutoSizeLabel>(form, u"otvet");
    EXPECT_EQ(message->text(), Text(board.message().text));
    const Rgb colour = board.message().colour;
    EXPECT_EQ(message->palette().color(QPalette::WindowText), QColor(colour.red, colour.green, colour.blue));
    EXPECT_EQ(Control(form, u"Img_str")->geometry(),
              QRect(board.markerLeft(), board.markerTop(), 23, 23));
}

class RenderingTest : public ShownFormTest, public ::testing::WithParamInterface<SheetExercise> {};

TEST_P(RenderingTest, LoadShowsTheExercise) {
    const SheetExercise& sheet = GetParam();
    Click(Text(sheet.button));
    // A wrong exercise ends the test here, as each comparison below would only repeat that
    // failure.
    ASSERT_EQ(board().currentExercise(), sheet.number);
    // This compares the form only with the board; the checks below compare it with the sheet, so a
    // mistake that board and form share still shows up.
    ExpectShowsBoard(form());

    EXPECT_EQ(control<QGroupBox>(u"GB")->title(), u"Пример "_s + QString::number(sheet.number));
    EXPECT_EQ(control(u"Img_str")->pos(), QPoint(sheet.markerLeft, sheet.markerTop));
    EXPECT_TRUE(control<AutoSizeLabel>(u"otvet")->text().isEmpty());
    for (int i = 1; i <= 5; ++i)
        EXPECT_EQ(control(Slot(u"lbl_", i))->isVisible(), !sheet.valueWithheld(i)) << "value " << i;
    for (int j = 1; j <= 4; ++j) {
        // A square stands exactly where the sheet withholds the operation; the answer box and its
        // label stay hidden for all four until something is pressed.
        EXPECT_EQ(control(Slot(u"pup_", j))->isVisible(), sheet.operationWithheld(j)) << "square " << j;
        EXPECT_FALSE(control(Slot(u"up_", j))->isVisible());
        EXPECT_FALSE(control(Slot(u"lup_", j))->isVisible());
    }
}

// Uncovering everything and checking keeps every control in step with the board.
TEST_P(RenderingTest, UncoveringAndCheckingShowTheBoard) {
    Click(Text(GetParam().button));
    // Checking before anything is uncovered must give the "not ready" message, in every exercise.
    Click(u"SpeedButton1");
    EXPECT_EQ(control<AutoSizeLabel>(u"otvet")->text(), u"Не готово!"_s);
    ExpectShowsBoard(form());

    for (int j = 1; j <= 4; ++j) {
        // Squares exist on show only for withheld operations, so the hidden ones are passed over.
        if (control(Slot(u"pup_", j))->isVisible()) PressOn(control(Slot(u"pup_", j)));
    }
    // All five boxes are pressed, given ones too, so a press on a value already shown must not
    // spoil the final result.
    for (int i = 1; i <= 5; ++i) {
        // The box's rim, beside a text that may be shown already.
        PressOn(control(Slot(u"img_", i)), Qt::LeftButton, QPoint(2, 20));
    }
    // Compared once before the check and once after, so a failure tells whether the uncovering or
    // the check put the form out of step.
    ExpectShowsBoard(form());
    Click(u"SpeedButton1");
    EXPECT_EQ(control<AutoSizeLabel>(u"otvet")->text(), u"Верно!"_s);
    EXPECT_EQ(control(u"otvet")->palette().color(QPalette::WindowText), QColor(0, 128, 0));
    ExpectShowsBoard(form());
}

INSTANTIATE_TEST_SUITE_P(TenExercises, RenderingTest, ::testing::ValuesIn(CheckSheet()),
                         [](const ::testing::TestParamInfo<SheetExercise>& info) {
                             // The number becomes the test's name, such as Exercise3, so the
                             // sheet's numbers must differ from one another.
                             return "Exercise" + std::to_string(info.param.number);
                         });

// Laid out before it is shown, the window holds the design's placeholders.
TEST(Rendering, CreatedWindowShowsThePlaceholders) {
    TmainForm form;
    form.LayOut();
    // 0 means that no exercise is loaded yet.
    EXPECT_EQ(form.board().currentExercise(), 0);
    ExpectShowsBoard(form);
}

// Nothing is clicked here: exercise 1 must come from showing the form alone.
TEST_F(ShownFormTest, FirstShowLoadsExercise1) {
    EXPECT_EQ(board().currentExercise(), 1);
    ExpectShowsBoard(form());
    EXPECT_EQ(control<AutoSizeLabel>(u"lbl_1")->text(), u"14"_s);
    EXPECT_TRUE(control(u"lbl_1")->isVisible());
    EXPECT_EQ(control<ShapeWidget>(u"img_1")->fill(), QColor(255, 255, 255));
    EXPECT_EQ(control<QGroupBox>(u"GB")->title(), u"Пример 1"_s);
    EXPECT_EQ(control<AutoSizeLabel>(u"zagol")->text(), u"Какое число стоит в конце цепочки вычислений?"_s);
}

// A box widened by exercise 3 stays wide in exercise 1, and the row follows it.
TEST_F(ShownFormTest, WidenedBoxStaysWideInTheNextExercise) {
    // Taken before exercise 3 is loaded, while the row still has the places of the first show.
    const int freshBox3 = control(u"img_3")->x();
    Load(3);
    const int wideBox2 = control(u"img_2")->width();
    // Makes sure that exercise 3 did widen the box; otherwise the equality below would hold
    // without proving anything.
    EXPECT_GT(wideBox2, 86);
    Load(1);
    EXPECT_EQ(control(u"img_2")->width(), wideBox2);
    EXPECT_GT(control(u"img_3")->x(), freshBox3);
    ExpectShowsBoard(form());
}

}  // namespace
