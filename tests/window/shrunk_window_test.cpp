// SPDX-License-Identifier: GPL-3.0-or-later
#include <QAccessible>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "check_sheet.h"
#include "form_fixture.h"
#include "form_state.h"
#include "main_form_design.h"
#include "shape_widget.h"
#include "shrunk_window.h"

// These run on the offscreen 1024 x 600 screen of screens_test_main.cpp, which has no mode to
// switch to: the window does not fit there.

namespace {

struct FitCase {
    std::string name;
    QSize outer;
    QSize area;
    double factor;
};

void PrintTo(const FitCase& c, std::ostream* os) { *os << c.name; }

class ShrinkToFitTest : public ::testing::TestWithParam<FitCase> {};

// The form shown through ShowWhole on the small screen.
class ShrunkWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        form_ = std::make_unique<TmainForm>();
        shrunk_ = ShowWhole(*form_, form_->screenArea());
        ASSERT_NE(shrunk_, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(shrunk_.get()));
    }

    TmainForm& form() { return *form_; }
    ShrunkWindow& shrunk() { return *shrunk_; }

    // Where the middle of a control of the design is in the shrunk window's viewport.
    QPoint MiddleOf(QStringView name) {
        const QWidget* control = Control(*form_, name);
        return shrunk_->FromForm(QRectF(control->mapTo(form_.get(), QPoint(0, 0)),
                                        QSizeF(control->size())).center());
    }
    void PressAt(QStringView name, Qt::MouseButton button = Qt::LeftButton) {
        const QPoint at = MiddleOf(name);
        QTest::mousePress(shrunk_->viewport(), button, Qt::NoModifier, at);
        QTest::mouseRelease(shrunk_->viewport(), button, Qt::NoModifier, at);
    }

private:
    std::unique_ptr<TmainForm> form_;
    std::unique_ptr<ShrunkWindow> shrunk_;  // goes first, handing the form back
};

}  // namespace

TEST_P(ShrinkToFitTest, GivesTheFactorThatJustFits) {
    const FitCase& c = GetParam();
    const double factor = ShrinkToFit(c.outer, c.area);
    EXPECT_DOUBLE_EQ(factor, c.factor);
    // Rounded to whole pixels, the shrunk window still lies within the area.
    if (c.area.isEmpty()) return;
    EXPECT_LE(std::lround(c.outer.width() * factor), c.area.width());
    EXPECT_LE(std::lround(c.outer.height() * factor), c.area.height());
}

// The window's outer size is the design's 1084 x 380 client area with the frame allowance.
INSTANTIATE_TEST_SUITE_P(
    Screens, ShrinkToFitTest,
    ::testing::Values(
        FitCase{"SwitchedTo1600x900", {1100, 420}, {1600, 900}, 1.0},
        FitCase{"ExactlyTheWindow", {1100, 420}, {1100, 420}, 1.0},
        FitCase{"Netbook1024x600IsTooNarrow", {1100, 420}, {1024, 600}, 0.930},
        FitCase{"PanelsLeave1280x400IsTooLow", {1100, 420}, {1280, 400}, 0.952},
        FitCase{"Tiny800x300TheHeightDecides", {1100, 420}, {800, 300}, 0.714},
        FitCase{"OnePixelTooNarrow", {1100, 420}, {1099, 600}, 0.999},
        FitCase{"NoScreenToMeasure", {1100, 420}, {0, 0}, 1.0},
        FitCase{"NoWindowToMeasure", {0, 0}, {1024, 600}, 1.0}),
    [](const ::testing::TestParamInfo<FitCase>& info) { return info.param.name; });

struct PanelCase {
    std::string name;
    QRect screen;
    QRect workArea;
    QSize panels;
};

void PrintTo(const PanelCase& c, std::ostream* os) { *os << c.name; }

class PanelsOfTest : public ::testing::TestWithParam<PanelCase> {};

TEST_P(PanelsOfTest, CountsWhatPanelsTakeAndNoStaleWorkArea) {
    const PanelCase& c = GetParam();
    EXPECT_EQ(PanelsOf(c.screen, c.workArea), c.panels);
}

INSTANTIATE_TEST_SUITE_P(
    Screens, PanelsOfTest,
    ::testing::Values(
        PanelCase{"NoPanels", {0, 0, 1920, 1080}, {0, 0, 1920, 1080}, {0, 0}},
        PanelCase{"ATaskbarAtTheBottom", {0, 0, 1920, 1080}, {0, 0, 1920, 1040}, {0, 40}},
        PanelCase{"ADockOnTheLeftAndABarOnTop", {0, 0, 1024, 600}, {64, 28, 960, 572}, {64, 28}},
        PanelCase{"OnTheSecondScreen", {1920, 0, 1600, 900}, {1920, 32, 1600, 868}, {0, 32}},
        // A 1600 x 900 work area kept on a 2048 x 1536 screen: the width's shortfall (under a
        // quarter) could be panels, the height's (41 %) cannot.
        PanelCase{"TheLastModesWorkAreaLeavesMuchOfTheHeight", {0, 0, 2048, 1536}, {0, 0, 1600, 900}, {448, 0}},
        PanelCase{"JustUnderAQuarterIsAPanel", {0, 0, 1000, 800}, {0, 0, 751, 800}, {249, 0}},
        PanelCase{"AQuarterIsNone", {0, 0, 1000, 800}, {0, 0, 750, 800}, {0, 0}},
        PanelCase{"AWorkAreaOffTheScreen", {0, 0, 1920, 1080}, {1920, 0, 1600, 900}, {0, 0}},
        PanelCase{"NoWorkArea", {0, 0, 1920, 1080}, {}, {0, 0}}),
    [](const ::testing::TestParamInfo<PanelCase>& info) { return info.param.name; });

TEST(ShowWholeTest, AWindowThatFitsIsShownAsItIs) {
    SwitchLog log;
    // The switch to 1600 x 900 works, so the window fits the screen it is centred in.
    TmainForm form(std::make_unique<FakeDisplaySwitch>(log, true));
    const std::unique_ptr<ShrunkWindow> shrunk = ShowWhole(form, form.screenArea());
    EXPECT_EQ(shrunk, nullptr);
    EXPECT_TRUE(form.isVisible());
    EXPECT_TRUE(form.isWindow());
    EXPECT_NE(form.windowHandle(), nullptr);
}

TEST_F(ShrunkWindowTest, FitsTheScreenInTheDesignsProportionAsTheSameKindOfWindow) {
    EXPECT_DOUBLE_EQ(shrunk().factor(), 0.930);
    EXPECT_EQ(shrunk().size(), QSize(1008, 353));
    const QRect screen = shrunk().screen()->availableGeometry();
    EXPECT_TRUE(screen.contains(shrunk().frameGeometry())) << "the window lies off the screen";
    EXPECT_EQ(shrunk().windowTitle(), form().windowTitle());
    EXPECT_EQ(shrunk().windowFlags(), form().windowFlags());
    // The same icon; on Windows both take the executable's own.
    EXPECT_EQ(shrunk().windowIcon().cacheKey(), form().windowIcon().cacheKey());
#if !defined(_WIN32)
    EXPECT_FALSE(shrunk().windowIcon().isNull());
#endif
}

TEST_F(ShrunkWindowTest, EveryControlOnShowLiesWithinTheWindow) {
    ShowEveryKindOfControl(form());
    int shown = 0;
    for (const ControlDesign& entry : kMainFormControls) {
        const QWidget* control = Control(form(), entry.name);
        if (control == nullptr || !control->isVisible()) continue;
        const QRectF rect(control->mapTo(&form(), QPoint(0, 0)), QSizeF(control->size()));
        const QRect inWindow(shrunk().FromForm(rect.topLeft()), shrunk().FromForm(rect.bottomRight()));
        EXPECT_TRUE(shrunk().viewport()->rect().contains(inWindow))
            << entry.name.toString().toStdString() << " is cut off";
        ++shown;
    }
    EXPECT_GT(shown, 40);
}

TEST_F(ShrunkWindowTest, DrawsTheWholeFormSmallerWithEveryOutline) {
    ShowEveryKindOfControl(form());
    const QImage small = shrunk().grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QImage scaled = form().grab().toImage().convertToFormat(QImage::Format_RGB32).scaled(
        small.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    double sum = 0;
    for (int y = 0; y < small.height(); ++y)
        for (int x = 0; x < small.width(); ++x) {
            const QRgb a = small.pixel(x, y), b = scaled.pixel(x, y);
            sum += std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) +
                   std::abs(qBlue(a) - qBlue(b));
        }
    // Drawn at the screen's own density (150 %), text and outlines are sharper than the scaled
    // form they are compared with, and differ from it a little more.
    EXPECT_LT(sum / (3.0 * small.width() * small.height()), small.devicePixelRatio() > 1 ? 4.0 : 3.0);

    // Each side of every shape shows its outline within a pixel of where it belongs: darker
    // than any fill, though spread over two pixels at this size.
    // In the grab's device pixels (1.5 to each of the window's at 150 %).
    const qreal ratio = small.devicePixelRatio();
    const auto dark = [&small, ratio](QPoint at) {
        const QPoint p = (QPointF(at) * ratio).toPoint();
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                const QPoint q = p + QPoint(dx, dy);
                if (small.rect().contains(q) && qGray(small.pixel(q)) < 170) return true;
            }
        return false;
    };
    int shapes = 0;
    for (const QWidget* shape : form().findChildren<ShapeWidget*>()) {
        if (!shape->isVisible() || shape->height() < 2) continue;
        const QRectF r(shape->mapTo(&form(), QPoint(0, 0)), QSizeF(shape->size()));
        const QPointF sides[] = {{r.left() + 0.5, r.center().y()}, {r.right() - 0.5, r.center().y()},
                                 {r.center().x(), r.top() + 0.5}, {r.center().x(), r.bottom() - 0.5}};
        for (const QPointF& side : sides)
            EXPECT_TRUE(dark(shrunk().FromForm(side)))
                << shape->objectName().toStdString() << " has no outline at " << side.x() << ","
                << side.y();
        ++shapes;
    }
    EXPECT_GT(shapes, 10);
}

namespace {

// How sharp a picture is: how steep its edges are, as the mean of the steepest twentieth of
// its pixels' grey steps (to the right and below). Blur spreads each edge of text and outlines
// over more pixels and lowers them; the flat rest of the window counts for nothing.
double Sharpness(const QImage& image) {
    const QImage grey = image.convertToFormat(QImage::Format_Grayscale8);
    std::vector<int> steps;
    for (int y = 0; y + 1 < grey.height(); ++y) {
        const uchar* row = grey.constScanLine(y);
        const uchar* below = grey.constScanLine(y + 1);
        for (int x = 0; x + 1 < grey.width(); ++x) steps.push_back(std::max(std::abs(row[x] - row[x + 1]), std::abs(row[x] - below[x])));
    }
    const std::size_t top = steps.size() / 20;
    std::nth_element(steps.begin(), steps.begin() + static_cast<std::ptrdiff_t>(top), steps.end(), std::greater<int>());
    double sum = 0;
    for (std::size_t k = 0; k < top; ++k) sum += steps[k];
    return top > 0 ? sum / static_cast<double>(top) : 0;
}

// `widget` drawn as a screen of `ratio` device pixels to its own shows it.
QImage DrawnAt(QWidget& widget, qreal ratio) {
    QImage image((QSizeF(widget.size()) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::white);
    widget.render(&image);
    return image;
}

// Its sharpness against the design drawn at 96 dpi (ratio 1) and scaled to the same pixels.
double SharpnessAgainstPlain(QWidget& plain, const QImage& drawn) {
    const QImage scaled = DrawnAt(plain, 1).scaled(drawn.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return Sharpness(drawn) / Sharpness(scaled);
}

}  // namespace

// Windows at 150 %: after the switch to 1600 x 900 the window at 1.5 no longer fits (the
// framed 1100 x 420 in 1066 x 600) and is drawn smaller; it must come out as sharp as the
// window at 125 %, which fits and is drawn as it is. Run on such a screen (CMakeLists.txt).
TEST_F(ShrunkWindowTest, AtAFractionalRatioTheShrunkWindowIsAsSharpAsAWindowDrawnAsItIs) {
    if (shrunk().devicePixelRatioF() != 1.5) GTEST_SKIP() << "for a screen at 150 %, not " << shrunk().devicePixelRatioF();
    ShowEveryKindOfControl(form());
    const QImage drawn = shrunk().grab().toImage();
    ASSERT_EQ(drawn.devicePixelRatio(), 1.5);
    const double shrunkSharpness = SharpnessAgainstPlain(form(), drawn);
    const double fits = SharpnessAgainstPlain(form(), DrawnAt(form(), 1.25));
    std::printf("sharpness against the 96-dpi picture scaled: at 125 %% %.2f, at 150 %% made smaller %.2f\n",
                fits, shrunkSharpness);
    EXPECT_GE(shrunkSharpness, fits);
}

namespace {

struct PressCase {
    std::string name;
    FormHandler before;  // what the pupil did first
    QStringView control;
    Qt::MouseButton button;
    std::function<bool(const ChainBoard&)> done;
};

void PrintTo(const PressCase& c, std::ostream* os) { *os << c.name; }

class ShrunkWindowPressTest : public ShrunkWindowTest, public ::testing::WithParamInterface<PressCase> {};

PressCase ExerciseButton(int exercise) {
    // Held for the whole run: a case keeps only a view of its control's name.
    static std::vector<QString> buttons;
    if (buttons.empty())
        for (const SheetExercise& sheet : CheckSheet()) buttons.push_back(QString::fromStdString(sheet.button));
    return {"Button" + std::to_string(exercise), &TmainForm::Btn_1Click, buttons.at(static_cast<std::size_t>(exercise - 1)),
            Qt::LeftButton, [exercise](const ChainBoard& board) { return board.currentExercise() == exercise; }};
}

}  // namespace

TEST_P(ShrunkWindowPressTest, APressAtTheShrunkPlaceReachesTheControl) {
    const PressCase& c = GetParam();
    (form().*c.before)();
    ASSERT_FALSE(c.done(form().board())) << "done before the press";
    PressAt(c.control, c.button);
    EXPECT_TRUE(c.done(form().board()));
}

INSTANTIATE_TEST_SUITE_P(
    Controls, ShrunkWindowPressTest,
    ::testing::Values(
        // From exercise 1 each button but the first loads its exercise.
        ExerciseButton(2), ExerciseButton(3), ExerciseButton(4), ExerciseButton(5), ExerciseButton(6),
        ExerciseButton(7), ExerciseButton(8), ExerciseButton(9), ExerciseButton(10),
        PressCase{"Button1", &TmainForm::Btn_2Click, u"Btn_1", Qt::LeftButton,
                  [](const ChainBoard& board) { return board.currentExercise() == 1; }},
        PressCase{"ValueBox", &TmainForm::Btn_2Click, u"img_1", Qt::LeftButton,
                  [](const ChainBoard& board) { return board.valueShown(1); }},
        PressCase{"ValueBoxRightButton", &TmainForm::Btn_2Click, u"img_4", Qt::RightButton,
                  [](const ChainBoard& board) { return board.valueShown(4); }},
        PressCase{"RevealSquare", &TmainForm::Btn_2Click, u"pup_3", Qt::LeftButton,
                  [](const ChainBoard& board) { return board.answerBoxShown(3); }},
        PressCase{"Check", &TmainForm::Btn_2Click, u"SpeedButton1", Qt::LeftButton,
                  [](const ChainBoard& board) { return !board.message().text.empty(); }}),
    [](const ::testing::TestParamInfo<PressCase>& info) { return info.param.name; });

namespace {

struct CloseCase {
    std::string name;
    std::function<void(ShrunkWindowTest&, ShrunkWindow&)> close;
};

void PrintTo(const CloseCase& c, std::ostream* os) { *os << c.name; }

class ShrunkWindowCloseTest : public ShrunkWindowTest, public ::testing::WithParamInterface<CloseCase> {
public:
    using ShrunkWindowTest::PressAt;
};

}  // namespace

TEST_P(ShrunkWindowCloseTest, ClosesTheForm) {
    QSignalSpy closed(&form(), &TmainForm::Closed);
    shrunk().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&shrunk()));
    GetParam().close(*this, shrunk());
    EXPECT_EQ(closed.count(), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Ways, ShrunkWindowCloseTest,
    ::testing::Values(
        CloseCase{"Escape", [](ShrunkWindowTest&, ShrunkWindow& window) {
                      QTest::keyClick(window.windowHandle(), Qt::Key_Escape);
                  }},
        // At the start the keyboard is on "выход", as in the window of its own.
        CloseCase{"EnterAtTheStart", [](ShrunkWindowTest&, ShrunkWindow& window) {
                      QTest::keyClick(window.windowHandle(), Qt::Key_Return);
                  }},
        CloseCase{"CloseButton", [](ShrunkWindowTest& test, ShrunkWindow&) {
                      static_cast<ShrunkWindowCloseTest&>(test).PressAt(u"Btn_close");
                  }},
        CloseCase{"WindowSystem", [](ShrunkWindowTest&, ShrunkWindow& window) { window.close(); }}),
    [](const ::testing::TestParamInfo<CloseCase>& info) { return info.param.name; });

// Drawn smaller, the window still tells a screen reader every thing with its name, each where
// it is drawn, and the form itself stays out of sight.
TEST_F(ShrunkWindowTest, AScreenReaderMeetsTheSameThingsWhereTheyAreDrawn) {
    QAccessibleInterface* window = QAccessible::queryAccessibleInterface(&shrunk());
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->role(), QAccessible::Window);
    EXPECT_EQ(window->text(QAccessible::Name), form().windowTitle());
    EXPECT_TRUE(QAccessible::queryAccessibleInterface(&form())->state().invisible);
    ASSERT_GT(window->childCount(), 20);
    EXPECT_EQ(window->child(0)->text(QAccessible::Name), QStringLiteral("Какое число стоит в конце цепочки вычислений?"));
    const QRect drawn(shrunk().viewport()->mapToGlobal(QPoint(0, 0)), shrunk().viewport()->size());
    for (int k = 0; k < window->childCount(); ++k) {
        QAccessibleInterface* child = window->child(k);
        SCOPED_TRACE(child->text(QAccessible::Name).toStdString());
        EXPECT_EQ(child->parent(), window);
        EXPECT_EQ(window->indexOfChild(child), k);
        auto* control = qobject_cast<QWidget*>(child->object());
        ASSERT_NE(control, nullptr);
        if (control->size().isEmpty()) continue;  // the announcer
        const QRect rect = child->rect();
        EXPECT_TRUE(drawn.contains(rect)) << rect.x() << "," << rect.y() << " " << rect.width() << "x" << rect.height();
        // Its middle is where a press reaches that very control.
        const QPoint middle = shrunk().viewport()->mapFromGlobal(rect.center());
        EXPECT_LE((middle - MiddleOf(control->objectName())).manhattanLength(), 2);
        EXPECT_NEAR(rect.width(), control->width() * shrunk().factor(), 2);
    }
}
