// SPDX-License-Identifier: GPL-3.0-or-later
#include <QImage>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include "auto_size_label.h"
#include "qt_compat.h"
#include "form_fixture.h"
#include "picture_widget.h"
#include "shape_widget.h"

using namespace Qt::StringLiterals;

namespace {

// Checks shape, label and picture widgets from the outside: a test sets one up through its
// setters, then compares its geometry, its signal count or the pixels of the image that Painted
// returns. The tests share no state, and all but the last build bare widgets; that one looks up
// its widgets by name in a laid-out TmainForm. Label widths are compared with TextWidth for the
// same font rather than with fixed numbers, so they follow whichever font stands in for Arial.
TEST(ShapeWidget, CornerEllipseIsAQuarterOfTheShorterSide) {
    // The quarter is rounded down: 30 / 4 = 7.5 gives 7 and 43 / 4 = 10.75 gives 10. A Rectangle
    // expects 0 whatever its size.
    const std::tuple<ShapeOutline, QSize, int> cases[] = {
        {ShapeOutline::RoundRect, {86, 41}, 10},  {ShapeOutline::RoundRect, {30, 30}, 7},
        {ShapeOutline::RoundRect, {80, 41}, 10},  {ShapeOutline::RoundRect, {120, 43}, 10},
        {ShapeOutline::Rectangle, {730, 1}, 0},   {ShapeOutline::Rectangle, {86, 41}, 0},
    };
    for (const auto& [outline, size, ellipse] : cases) {
        ShapeWidget shape(outline);
        shape.resize(size);
        EXPECT_EQ(shape.cornerEllipse(), ellipse) << size.width() << "x" << size.height();
    }
}

// A black 1-pixel outline over the whole rectangle around the fill; rounded corners leave
// the corner pixel itself unpainted.
TEST(ShapeWidget, PaintsOutlineAndFill) {
    for (qreal ratio : {1.0, 2.0}) {
        SCOPED_TRACE(ratio);
        ShapeWidget box(ShapeOutline::RoundRect);
        box.resize(86, 41);
        box.SetFill(QColor(240, 202, 166));
        const QImage image = Painted(box, ratio);
        auto at = [&](int x, int y) {
            // Maps a logical pixel to a device pixel inside it: x = 43 reads column 43 at ratio 1
            // and column 87 at ratio 2, where the logical pixel covers columns 86 and 87.
            return image.pixelColor(int(x * ratio + ratio / 2), int(y * ratio + ratio / 2));
        };
        EXPECT_EQ(at(43, 0), QColor(Qt::black));
        EXPECT_EQ(at(43, 40), QColor(Qt::black));
        EXPECT_EQ(at(0, 20), QColor(Qt::black));
        EXPECT_EQ(at(85, 20), QColor(Qt::black));
        EXPECT_EQ(at(43, 20), QColor(240, 202, 166));
        // Directly beside the left edge, so an outline thicker than one logical pixel would fail
        // here.
        EXPECT_EQ(at(1, 20), QColor(240, 202, 166));
        EXPECT_EQ(at(0, 0).alpha(), 0);
    }
    ShapeWidget rule(ShapeOutline::Rectangle);
    rule.resize(730, 1);
    const QImage line = Painted(rule);
    // At a height of 1 the outline is all there is, and it must reach both ends, columns 0 and
    // 729.
    for (int x : {0, 365, 729}) EXPECT_EQ(line.pixelColor(x, 0), QColor(Qt::black));

    ShapeWidget square(ShapeOutline::Rectangle);
    square.resize(10, 10);
    square.SetFill(Qt::white);
    const QImage plain = Painted(square);
    EXPECT_EQ(plain.pixelColor(0, 0), QColor(Qt::black));
    EXPECT_EQ(plain.pixelColor(5, 5), QColor(Qt::white));
}

TEST(ShapeWidget, ReportsAPressOfAnyButtonAnywhereInside) {
    ShapeWidget shape(ShapeOutline::RoundRect);
    shape.resize(30, 30);
    QSignalSpy pressed(&shape, &ShapeWidget::Pressed);
    int expected = 0;
    for (Qt::MouseButton button : {Qt::LeftButton, Qt::RightButton, Qt::MiddleButton}) {
        // The first and last points are opposite corners of the 30 x 30 widget, so a press counts
        // even where the rounded outline leaves the pixel unpainted.
        for (QPoint at : {QPoint(0, 0), QPoint(15, 15), QPoint(29, 29)}) {
            for (Qt::KeyboardModifiers shift : {Qt::KeyboardModifiers(Qt::NoModifier),
                                                Qt::KeyboardModifiers(Qt::ShiftModifier | Qt::ControlModifier)}) {
                QTest::mousePress(&shape, button, shift, at);
                QTest::mouseRelease(&shape, button, shift, at);
                // Counted after the release, so a signal sent on release as well would make the
                // count one too high.
                EXPECT_EQ(pressed.count(), ++expected);
            }
        }
    }
}

TEST(AutoSizeLabel, TakesItsTextsWidthAndKeepsItsLeftEdge) {
    AutoSizeLabel label;
    QFont arial(u"Arial"_s);
    arial.setPixelSize(29);
    label.setFont(arial);
    label.setGeometry(130, 164, 49, 33);
    label.SetAutoSize(true);
    // The texts go from short to long and back to short, so the label has to shrink as well as
    // grow; its height stays 33 throughout.
    for (const QString& text : {u"+16"_s, u"1200 см"_s, u"- __"_s, u"4"_s}) {
        label.SetCaption(text);
        EXPECT_EQ(label.geometry(), QRect(130, 164, TextWidth(arial, text), 33)) << text.toStdString();
    }
    // Auto size is never turned on here, so the caption must leave the geometry alone.
    AutoSizeLabel fixed;
    fixed.setGeometry(472, 324, 198, 22);
    fixed.SetCaption(u"Не готово!"_s);
    EXPECT_EQ(fixed.geometry(), QRect(472, 324, 198, 22));
}

TEST(PictureWidget, PicturesHaveTheirDesignSizes) {
    const std::pair<const char16_t*, QSize> pictures[] = {
        {u"marker", {23, 23}}, {u"arrow", {9, 31}}, {u"owl", {67, 78}}};
    for (const auto& [file, size] : pictures) {
        PictureWidget picture;
        // None of the pictures has this size, so the match below can only come from auto size.
        picture.resize(21, 47);
        picture.SetAutoSize(true);
        picture.SetPicture(Picture::Load(file));
        EXPECT_EQ(picture.size(), size) << QStringView(file).toString().toStdString();
        // Something is drawn, over a transparent background.
        const QImage image = Painted(picture);
        int opaque = 0;
        int clear = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const int alpha = image.pixelColor(x, y).alpha();
                // Each comparison adds 0 or 1; partly transparent pixels, such as smoothed edges,
                // count as neither.
                opaque += alpha == 255;
                clear += alpha == 0;
            }
        }
        EXPECT_GT(opaque, 0);
        EXPECT_GT(clear, 0);
    }
}

TEST(PictureWidget, ArrowsGetTheirOwnCopyOfTheTemplate) {
    TmainForm form;
    form.LayOut();
    const auto* templateArrow = Control<PictureWidget>(form, u"str");
    // Asks whether the template would show if the form did, so the form itself need not be shown.
    EXPECT_FALSE(templateArrow->isVisibleTo(&form));
    for (const char16_t* name : {u"str1", u"str2", u"str3", u"str4"}) {
        const auto* arrow = Control<PictureWidget>(form, name);
        EXPECT_EQ(arrow->picture().name(), u"arrow"_s);
        EXPECT_EQ(arrow->picture(), templateArrow->picture());
        EXPECT_EQ(arrow->size(), QSize(9, 31));
    }
}

}  // namespace
