// SPDX-License-Identifier: GPL-3.0-or-later
#include "main_form_design.h"

#include "main_form.h"

#include <algorithm>

namespace {

using enum ControlKind;
using enum DesignColour;
using namespace design;

// The texts of the chain use this one: the values, the operations and the answers above them. Only
// the horizontal place is left to the alignment; the vertical one comes from the geometry, so a
// label has to be set by hand to sit in the middle of its box. lbl_1 is 33 high at y 164 and img_1
// is 41 high at y 160, which leaves 4 pixels above the label and 4 below. A box that changes its
// height or y needs its label moved with it.
constexpr auto kCentred = Qt::AlignHCenter | Qt::AlignTop;
// For otvet alone, which has no kAutoSize and so keeps its designed width of 198. Its right edge
// is at 472 + 198 = 670, ten pixels short of SpeedButton1 at 680, and a shorter or longer verdict
// moves its left end while the gap to the button stays the same.
constexpr auto kRight = Qt::AlignRight | Qt::AlignTop;
// Short names keep the table's entries readable. Entries with this parent are placed in the
// window's client area, 1084 by 380, beside the group and not inside it.
constexpr ControlParent kForm = ControlParent::Form;
// A child's geometry counts from the top left corner of its parent, so these entries are placed
// within GB and move along with it: Image11 at x 820 lies at 828 in the window, since GB is at 8,
// and ends at 895, inside the group's edge at 908. The table is in creation order, so GB's own
// entry has to stay ahead of the first entry that names it as parent.
constexpr ControlParent kGroup = ControlParent::GB;


}  // namespace

// Builds the font from the size and, on Windows, the family. It does not know the parent's font,
// so an entry with kInheritedFont has to be recognised by the caller: its family is empty and its
// size 0, while setPixelSize takes only sizes above zero.
QFont DesignedFont(const DesignFont& design) {
#if defined(_WIN32)
    // QFont keeps a QString of its own, so the view's characters are copied here.
    QFont font(design.family.toString());
#else
    // The family asked for goes unread on this branch: the window's MS Sans Serif at 11 and the
    // chain's Arial at 29 come out as one face in two sizes.
    QFont font(QStringLiteral("Liberation Sans"));
#endif
    // Pixels, not points, because the geometries in the table are pixels too and the text has to
    // stay in proportion to them at any font DPI. Given in points, 29 pixels at 96 DPI would be
    // 21.75 points, and at 120 DPI that makes about 36 pixels, more than the 33 a chain label is
    // high.
    font.setPixelSize(design.pixelSize);
    return font;
}

// The texts of the chain are placeholders; the first load replaces them.
const std::array<ControlDesign, kDesignControlCount> kMainFormControls{{
    {.name = u"Img_str", .kind = Picture, .parent = kForm, .geometry = {1040, 39, 23, 23},
     .flags = kAutoSize, .picture = DesignPicture::Marker},
    {.name = u"str", .kind = Picture, .parent = kForm, .geometry = {924, 160, 9, 31},
     .flags = kAutoSize | kHidden, .picture = DesignPicture::Arrow},
    {.name = u"Btn_close", .kind = PushButton, .parent = kForm, .geometry = {948, 324, 88, 25},
     .text = u"выход", .font = kArial19, .tabOrder = 0, .handler = &TmainForm::Btn_closeClick},
    {.name = u"Btn_3", .kind = PushButton, .parent = kForm, .geometry = {948, 70, 40, 25},
     .text = u"3", .font = kArial19, .tabOrder = 1, .handler = &TmainForm::Btn_3Click},
    {.name = u"Btn_2", .kind = PushButton, .parent = kForm, .geometry = {996, 38, 40, 25},
     .text = u"2", .font = kArial19, .tabOrder = 2, .handler = &TmainForm::Btn_2Click},
    {.name = u"Btn_1", .kind = PushButton, .parent = kForm, .geometry = {948, 38, 40, 25},
     .text = u"1", .font = kArial19, .tabOrder = 3, .handler = &TmainForm::Btn_1Click},
    // Not a tab stop: the tab order only passes over it.
    {.name = u"GB", .kind = GroupBox, .parent = kForm, .geometry = {8, 0, 900, 370},
     .text = u"Пример 1", .font = kArial19, .tabOrder = 4},
    {.name = u"Button1", .kind = PushButton, .parent = kForm, .geometry = {996, 70, 40, 25},
     .text = u"4", .font = kArial19, .tabOrder = 5, .handler = &TmainForm::Button1Click},
    {.name = u"Button2", .kind = PushButton, .parent = kForm, .geometry = {948, 102, 40, 25},
     .text = u"5", .font = kArial19, .tabOrder = 6, .handler = &TmainForm::Button2Click},
    {.name = u"Button3", .kind = PushButton, .parent = kForm, .geometry = {996, 102, 40, 25},
     .text = u"6", .font = kArial19, .tabOrder = 7, .handler = &TmainForm::Button3Click},
    {.name = u"Button4", .kind = PushButton, .parent = kForm, .geometry = {948, 134, 40, 25},
     .text = u"7", .font = kArial19, .tabOrder = 8, .handler = &TmainForm::Button4Click},
    {.name = u"Button5", .kind = PushButton, .parent = kForm, .geometry = {996, 134, 40, 25},
     .text = u"8", .font = kArial19, .tabOrder = 9, .handler = &TmainForm::Button5Click},
    {.name = u"Button6", .kind = PushButton, .parent = kForm, .geometry = {948, 166, 40, 25},
     .text = u"9", .font = kArial19, .tabOrder = 10, .handler = &TmainForm::Button6Click},
    {.name = u"Button7", .kind = PushButton, .parent = kForm, .geometry = {996, 166, 40, 25},
     .text = u"10", .font = kArial19, .tabOrder = 11, .handler = &TmainForm::Button7Click},

    {.name = u"zagol", .kind = Label, .parent = kGroup, .geometry = {8, 56, 689, 24},
     .text = u"Каких чисел не хватает в цепочке вычислений?", .font = kArial21,
     .flags = kWordWrap},
    {.name = u"str1", .kind = Picture, .parent = kGroup, .geometry = {190, 166, 21, 47},
     .flags = kAutoSize},
    {.name = u"op_1", .kind = Label, .parent = kGroup, .geometry = {130, 164, 49, 33},
     .text = u"+16", .font = kArial29, .alignment = kCentred, .flags = kAutoSize},
    {.name = u"op_2", .kind = Label, .parent = kGroup, .geometry = {290, 164, 42, 33},
     .text = u"-18", .font = kArial29, .alignment = kCentred, .flags = kAutoSize},
    {.name = u"str2", .kind = Picture, .parent = kGroup, .geometry = {360, 166, 21, 47},
     .flags = kAutoSize},
    {.name = u"op_3", .kind = Label, .parent = kGroup, .geometry = {450, 164, 49, 33},
     .text = u"+73", .font = kArial29, .alignment = kCentred, .flags = kAutoSize},
    {.name = u"str3", .kind = Picture, .parent = kGroup, .geometry = {510, 166, 21, 47},
     .flags = kAutoSize},
    {.name = u"op_4", .kind = Label, .parent = kGroup, .geometry = {610, 164, 42, 33},
     .text = u"-39", .font = kArial29, .alignment = kCentred, .flags = kAutoSize},
    {.name = u"str4", .kind = Picture, .parent = kGroup, .geometry = {670, 166, 21, 47},
     .flags = kAutoSize},
    {.name = u"Image11", .kind = Picture, .parent = kGroup, .geometry = {820, 16, 67, 78},
     .flags = kAutoSize, .picture = DesignPicture::Owl},
    {.name = u"Label16", .kind = Label, .parent = kGroup, .geometry = {48, 324, 292, 22},
     .text = u"Для проверки нажмите на фигуру", .flags = kAutoSize | kWordWrap},
    {.name = u"Shape1", .kind = Shape, .parent = kGroup, .geometry = {40, 310, 730, 1},
     .fill = White, .outline = ShapeOutline::Rectangle},
    {.name = u"otvet", .kind = Label, .parent = kGroup, .geometry = {472, 324, 198, 22},
     .text = u"Верно!", .textColour = Green, .alignment = kRight, .flags = kWordWrap},
    {.name = u"SpeedButton1", .kind = SpeedButton, .parent = kGroup,
     .geometry = {680, 322, 88, 25}, .text = u"проверка",
     .handler = &TmainForm::SpeedButton1Click},
    {.name = u"img_1", .kind = Shape, .parent = kGroup, .geometry = {40, 160, 86, 41},
     .fill = MenuBar, .handler = &TmainForm::img_1MouseDown},
    {.name = u"lbl_1", .kind = Label, .parent = kGroup, .geometry = {40, 164, 32, 33},
     .text = u"14", .font = kArial29, .alignment = kCentred, .flags = kAutoSize},
    {.name = u"img_2", .kind = Shape, .parent = kGroup, .geometry = {208, 160, 86, 41},
     .fill = MenuBar, .handler = &TmainForm::img_2MouseDown},
    {.name = u"img_3", .kind = Shape, .parent = kGroup, .geometry = {376, 160, 86, 41},
     .fill = MenuBar, .handler = &TmainForm::img_3MouseDown},
    {.name = u"img_4", .kind = Shape, .parent = kGroup, .geometry = {520, 160, 86, 41},
     .fill = MenuBar, .handler = &TmainForm::img_4MouseDown},
    {.name = u"img_5", .kind = Shape, .parent = kGroup, .geometry = {664, 160, 86, 41},
     .fill = MenuBar, .handler = &TmainForm::img_5MouseDown},
    {.name = u"lbl_2", .kind = Label, .parent = kGroup, .geometry = {203, 164, 32, 33},
     .text = u"30", .font = kArial29, .alignment = kCentred, .flags = kAutoSize},
    {.name = u"lbl_3", .kind = Label, .parent = kGroup, .geometry = {373, 164, 32, 33},
     .text = u"12", .font = kArial29, .alignment = kCentred, .flags = kAutoSize},
    {.name = u"lbl_4", .kind = Label, .parent = kGroup, .geometry = {523, 164, 32, 33},
     .text = u"85", .font = kArial29, .alignment = kCentred, .flags = kAutoSize},
    {.name = u"lbl_5", .kind = Label, .parent = kGroup, .geometry = {683, 164, 32, 33},
     .text = u"46", .font = kArial29, .alignment = kCentred, .flags = kAutoSize},
    // The answer boxes are bound to value box 1's handler.
    {.name = u"up_1", .kind = Shape, .parent = kGroup, .geometry = {128, 116, 80, 41},
     .fill = AnswerBlue, .handler = &TmainForm::img_1MouseDown},
    {.name = u"up_2", .kind = Shape, .parent = kGroup, .geometry = {296, 116, 80, 41},
     .fill = AnswerBlue, .handler = &TmainForm::img_1MouseDown},
    {.name = u"up_3", .kind = Shape, .parent = kGroup, .geometry = {456, 116, 80, 41},
     .fill = AnswerBlue, .handler = &TmainForm::img_1MouseDown},
    {.name = u"up_4", .kind = Shape, .parent = kGroup, .geometry = {608, 116, 80, 41},
     .fill = AnswerBlue, .handler = &TmainForm::img_1MouseDown},
    {.name = u"lup_1", .kind = Label, .parent = kGroup, .geometry = {130, 120, 49, 33},
     .text = u"+16", .font = kArial29, .alignment = kCentred, .flags = kAutoSize},
    {.name = u"lup_2", .kind = Label, .parent = kGroup, .geometry = {290, 120, 49, 33},
     .text = u"+16", .font = kArial29, .alignment = kCentred, .flags = kAutoSize},
    {.name = u"lup_3", .kind = Label, .parent = kGroup, .geometry = {450, 120, 49, 33},
     .text = u"+16", .font = kArial29, .alignment = kCentred, .flags = kAutoSize},
    {.name = u"lup_4", .kind = Label, .parent = kGroup, .geometry = {610, 120, 49, 33},
     .text = u"+16", .font = kArial29, .alignment = kCentred, .flags = kAutoSize},
    // Created last, so they lie above everything else in the group.
    {.name = u"pup_1", .kind = Shape, .parent = kGroup, .geometry = {144, 205, 30, 30},
     .fill = RevealPeach, .flags = kHandCursor, .handler = &TmainForm::pup_1MouseDown},
    {.name = u"pup_2", .kind = Shape, .parent = kGroup, .geometry = {312, 205, 30, 30},
     .fill = RevealPeach, .flags = kHandCursor, .handler = &TmainForm::pup_2MouseDown},
    {.name = u"pup_3", .kind = Shape, .parent = kGroup, .geometry = {472, 205, 30, 30},
     .fill = RevealPeach, .flags = kHandCursor, .handler = &TmainForm::pup_3MouseDown},
    {.name = u"pup_4", .kind = Shape, .parent = kGroup, .geometry = {624, 205, 30, 30},
     .fill = RevealPeach, .flags = kHandCursor, .handler = &TmainForm::pup_4MouseDown},
}};

// The pointer leads into the constant table itself, so it stays valid as long as the program runs
// and is not the caller's to delete. The comparison is exact and minds the case: img_1 is found,
// Img_1 gives nullptr.
const ControlDesign* FindDesign(QStringView name) {
    // Goes through the table from the front and stops at the first match, so a second entry of the
    // same name would never be found; the names must stay unique. With 50 entries a plain search
    // is enough. The array's size is fixed by kDesignControlCount: an entry beyond it does not
    // compile, but a missing one leaves a nameless place at the end, so the count changes together
    // with the table.
    auto found = std::find_if(kMainFormControls.begin(), kMainFormControls.end(),
                              [name](const ControlDesign& control) { return control.name == name; });
    // The end iterator points at no entry and must not be dereferenced, hence the test first; a
    // caller has to check for nullptr in turn.
    return found == kMainFormControls.end() ? nullptr : &*found;
}
