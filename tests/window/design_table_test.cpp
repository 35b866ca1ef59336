// SPDX-License-Identifier: GPL-3.0-or-later
#include <QFontInfo>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <algorithm>

#include <set>

#include "auto_size_label.h"
#include "qt_compat.h"
#include "form_fixture.h"
#include "main_form_design.h"
#include "picture_widget.h"
#include "shape_widget.h"
#include "system_colours.h"

using namespace Qt::StringLiterals;

namespace {

std::string Name(QStringView name) { return name.toString().toStdString(); }

DesignFont ExpectedFont(const ControlDesign& control) {
    if (control.font.pixelSize > 0) return control.font;
    return control.parent == ControlParent::GB ? FindDesign(u"GB")->font : kFormDesign.font;
}

QString ShownText(const QWidget* widget) {
    if (auto* button = qobject_cast<const QAbstractButton*>(widget)) return button->text();
    if (auto* group = qobject_cast<const QGroupBox*>(widget)) return group->title();
    if (auto* label = qobject_cast<const QLabel*>(widget)) return label->text();
    return {};
}

bool IsKind(const QWidget* widget, ControlKind kind) {
    switch (kind) {
    case ControlKind::Picture: return qobject_cast<const PictureWidget*>(widget) != nullptr;
    case ControlKind::PushButton: return qobject_cast<const QPushButton*>(widget) != nullptr;
    case ControlKind::GroupBox: return qobject_cast<const QGroupBox*>(widget) != nullptr;
    case ControlKind::Label: return qobject_cast<const AutoSizeLabel*>(widget) != nullptr;
    case ControlKind::Shape: return qobject_cast<const ShapeWidget*>(widget) != nullptr;
    case ControlKind::SpeedButton: return qobject_cast<const QToolButton*>(widget) != nullptr;
    }
    return false;
}

// The window as created and laid out, before it is shown and loads exercise 1: it shows the
// design.
class DesignTableTest : public ::testing::TestWithParam<ControlDesign> {
protected:
    DesignTableTest() { form_.LayOut(); }

    TmainForm form_;
};

TEST_P(DesignTableTest, ControlIsBuiltAsDesigned) {
    const ControlDesign& design = GetParam();
    QWidget* widget = Control(form_, design.name);
    ASSERT_NE(widget, nullptr);

    EXPECT_TRUE(IsKind(widget, design.kind));
    EXPECT_EQ(widget->parentWidget()->objectName(),
              design.parent == ControlParent::GB ? u"GB"_s : QString());
    EXPECT_EQ(widget->parentWidget()->window(), &form_);
    EXPECT_EQ(widget->isVisibleTo(&form_), !design.has(design::kHidden));
    EXPECT_EQ(ShownText(widget), design.text.toString());

    const DesignFont font = ExpectedFont(design);
    EXPECT_EQ(widget->font().family(), DesignedFont(font).family());
    EXPECT_EQ(widget->font().pixelSize(), font.pixelSize);

    QRect expected = design.geometry;
    if (design.has(design::kAutoSize) && design.kind == ControlKind::Label) {
        expected.setWidth(TextWidth(widget->font(), design.text.toString()));
    }
    if (design.has(design::kAutoSize) && design.kind == ControlKind::Picture &&
        design.picture == DesignPicture::None) {
        expected.setSize({9, 31});  // given a copy of the arrow with the first layout
    }
    EXPECT_EQ(widget->geometry(), expected);

    if (auto* label = qobject_cast<AutoSizeLabel*>(widget)) {
        EXPECT_EQ(label->alignment(), design.alignment);
        EXPECT_EQ(label->wordWrap(), design.has(design::kWordWrap) && !design.has(design::kAutoSize));
        EXPECT_FALSE(label->autoFillBackground());
        EXPECT_FALSE(label->testAttribute(Qt::WA_TransparentForMouseEvents));
        const QColor colour = design.textColour == DesignColour::Inherited
                                  ? form_.palette().color(QPalette::WindowText)
                                  : ResolveColour(design.textColour);
        EXPECT_EQ(label->palette().color(QPalette::WindowText), colour);
    }
    if (auto* shape = qobject_cast<ShapeWidget*>(widget)) {
        EXPECT_EQ(shape->outline(), design.outline);
        EXPECT_EQ(shape->fill(), ResolveColour(design.fill));
        if (design.has(design::kHandCursor)) {
            EXPECT_EQ(shape->cursor().shape(), Qt::PointingHandCursor);
        }
    }
    if (design.kind == ControlKind::SpeedButton) {
        EXPECT_EQ(widget->focusPolicy(), Qt::NoFocus);
    }
}

// Names and bindings: each name once; every button and shape but the rule has a handler.
TEST(DesignTable, NamesAreUniqueAndEveryPressableControlIsBound) {
    std::set<QString> names;
    for (const ControlDesign& control : kMainFormControls) {
        EXPECT_FALSE(control.name.isEmpty());
        EXPECT_TRUE(names.insert(control.name.toString()).second) << Name(control.name);
        const bool pressable = control.kind == ControlKind::PushButton ||
                               control.kind == ControlKind::SpeedButton ||
                               (control.kind == ControlKind::Shape && control.name != u"Shape1");
        EXPECT_EQ(control.handler != nullptr, pressable) << Name(control.name);
    }
}

// Within a parent, controls lie in creation order: a later one above an earlier one.
TEST(DesignTable, ControlsStackInCreationOrder) {
    TmainForm form;
    const QWidget* group = Control(form, u"GB");
    for (const QWidget* parent : {static_cast<const QWidget*>(&form), group}) {
        QStringList designed;
        for (const ControlDesign& control : kMainFormControls) {
            const QWidget* designedParent =
                control.parent == ControlParent::GB ? group : static_cast<const QWidget*>(&form);
            if (designedParent == parent) designed << control.name.toString();
        }
        // Of the design's controls (the window adds a few of its own: the screen reader's
        // announcer, the focus ring).
        QStringList stacked;
        for (const QObject* child : parent->children()) {
            if (child->isWidgetType() && std::any_of(kMainFormControls.begin(), kMainFormControls.end(),
                                                     [&](const ControlDesign& c) { return c.name == child->objectName(); }))
                stacked << child->objectName();
        }
        EXPECT_EQ(stacked, designed);
    }
}

TEST(DesignTable, WindowIsAFixedToolWindowAboveOthers) {
    TmainForm form;
    EXPECT_EQ(form.windowTitle(), u"Действия с натуральными числами"_s);
    const Qt::WindowFlags flags = form.windowFlags();
    EXPECT_EQ(form.windowType(), Qt::Tool);
    EXPECT_TRUE(flags.testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowCloseButtonHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowMaximizeButtonHint));
    EXPECT_EQ(form.size(), QSize(1084, 380));
    EXPECT_EQ(form.minimumSize(), QSize(1084, 380));
    EXPECT_EQ(form.maximumSize(), QSize(1084, 380));
    EXPECT_EQ(form.font().family(), DesignedFont(kFormDesign.font).family());
    EXPECT_EQ(form.font().pixelSize(), 11);
    EXPECT_TRUE(form.autoFillBackground());
    EXPECT_EQ(form.palette().color(QPalette::Window), WindowColour());
}

// The icon comes once the first frame is drawn: it shows only in the window manager's frame
// and lists, and reading it before would hold up the window.
TEST(DesignTable, WindowTakesItsIconAfterItsFirstFrame) {
    TmainForm form;
    EXPECT_TRUE(form.windowIcon().isNull());
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    QCoreApplication::processEvents();
#if defined(_WIN32)
    // The window takes the executable's own icon.
    EXPECT_TRUE(form.windowIcon().isNull());
#else
    const QList<QSize> sizes = form.windowIcon().availableSizes();
    for (const QSize size : {QSize(16, 16), QSize(32, 32), QSize(48, 48)})
        EXPECT_TRUE(sizes.contains(size)) << size.width();
#endif
}

// The chain's widths come from Arial: off Windows both design faces are drawn with Liberation
// Sans, its metric twin, which must be there (not a fallback for it).
TEST(DesignTable, DesignFacesAreDrawnWithAFaceOfArialsMetrics) {
    for (const DesignFont& design : {kArial29, kFormDesign.font}) {
        const QFont font = DesignedFont(design);
        EXPECT_EQ(font.pixelSize(), design.pixelSize);
#if defined(_WIN32)
        EXPECT_EQ(font.family(), design.family.toString());
#else
        EXPECT_EQ(QFontInfo(font).family(), u"Liberation Sans"_s) << design.family.toString().toStdString();
#endif
    }
    EXPECT_EQ(TextWidth(DesignedFont(kArial29), u"14"_s), 32);  // the design width of "14"
    // Fontconfig agrees for a program that asks for Arial itself.
    QFont arial(u"Arial"_s);
    arial.setPixelSize(29);
    EXPECT_EQ(QFontInfo(arial).family(), u"Liberation Sans"_s);
    EXPECT_EQ(TextWidth(arial, u"14"_s), 32);
}

INSTANTIATE_TEST_SUITE_P(EveryControl, DesignTableTest, ::testing::ValuesIn(kMainFormControls),
                         [](const ::testing::TestParamInfo<ControlDesign>& info) {
                             return Name(info.param.name);
                         });

}  // namespace
