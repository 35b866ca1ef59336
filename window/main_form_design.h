// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QFont>
#include <QRect>
#include <QSize>
#include <QStringView>
#include <QtGlobal>

#include <array>

#include "shape_widget.h"

class TmainForm;

// The main window's design: every control with its place, look and event binding, in
// creation order. Within one parent a later control lies above an earlier one. Labels and
// pictures draw over their parent, yet a visible one takes the presses in its rectangle.

enum class ControlKind {
    Picture,      // PictureWidget
    PushButton,   // QPushButton
    GroupBox,     // QGroupBox
    Label,        // AutoSizeLabel
    Shape,        // ShapeWidget
    SpeedButton,  // QToolButton that never takes focus
};

enum class ControlParent { Form, GB };

// Colours named by the design; the system ones are looked up at run time.
enum class DesignColour {
    Inherited,    // no colour of its own
    WindowText,
    MenuBar,      // the system menu-bar colour
    White,        // RGB 255, 255, 255
    AnswerBlue,   // RGB 240, 251, 255
    RevealPeach,  // RGB 240, 202, 166
    Green,        // RGB 0, 128, 0
};

enum class DesignPicture { None, Marker, Arrow, Owl };

// A face at a character height in pixels; an empty family means the parent's font.
struct DesignFont {
    QStringView family;
    int pixelSize = 0;
};

// The font that draws a design font here: on Windows its own face; elsewhere Liberation Sans
// for both of the design's faces (Arial's metric twin, which the package depends on), so the
// widths are the same on every machine, and Qt never searches all faces for a missing one.
QFont DesignedFont(const DesignFont& design);

inline constexpr DesignFont kInheritedFont{};
inline constexpr DesignFont kArial19{u"Arial", 19};
inline constexpr DesignFont kArial21{u"Arial", 21};
inline constexpr DesignFont kArial29{u"Arial", 29};

namespace design {
enum Flag : unsigned {
    kAutoSize = 1u << 0,  // a label's width follows its text; a picture takes the picture's size
    kWordWrap = 1u << 1,  // an auto-sized label is as wide as its text and never wraps
    kHidden = 1u << 2,
    kHandCursor = 1u << 3,
};
}  // namespace design

// Click handler of a button, or mouse-down handler of a shape (any mouse button).
using FormHandler = void (TmainForm::*)();

struct ControlDesign {
    QStringView name;  // the objectName
    ControlKind kind;
    ControlParent parent;
    QRect geometry;
    QStringView text = {};
    DesignFont font = kInheritedFont;
    DesignColour fill = DesignColour::Inherited;        // shapes
    DesignColour textColour = DesignColour::Inherited;  // labels
    Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignTop;
    unsigned flags = 0;
    DesignPicture picture = DesignPicture::None;
    ShapeOutline outline = ShapeOutline::RoundRect;
    int tabOrder = -1;  // -1: not in the tab order
    FormHandler handler = nullptr;

    bool has(design::Flag flag) const { return (flags & flag) != 0; }
};

// The window itself.
struct FormDesign {
    QStringView caption;
    QSize clientSize;
    DesignFont font;
    QSize switchedScreen;  // the display mode the window is laid out for
};

inline constexpr FormDesign kFormDesign{
    u"Действия с натуральными числами", {1084, 380}, {u"MS Sans Serif", 11}, {1600, 900}};

inline constexpr int kDesignControlCount = 50;
extern const std::array<ControlDesign, kDesignControlCount> kMainFormControls;

// The entry of the control named name, or nullptr.
const ControlDesign* FindDesign(QStringView name);
