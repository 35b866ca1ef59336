// SPDX-License-Identifier: GPL-3.0-or-later
// The built window against the design sheet (design-sheet.txt), which is written out by hand
// from the design: a control moved in the design table moves here and fails, rather than
// moving every test that reads the same table along with it.
#include <QAbstractButton>
#include <QTest>

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "check_sheet.h"
#include "design_sheet.h"
#include "qt_compat.h"
#include "form_fixture.h"

using namespace Qt::StringLiterals;

namespace {

struct SheetEntry {
    std::string name;
    QRect place;  // in the window's client coordinates
};

void PrintTo(const SheetEntry& entry, std::ostream* os) { *os << entry.name; }

std::vector<SheetEntry> ReadSheet() {
    std::vector<SheetEntry> entries;
    std::istringstream lines(kDesignSheet);
    for (std::string line; std::getline(lines, line);) {
        if (line.empty() || line.front() == '#') continue;
        std::istringstream words(line);
        SheetEntry entry;
        int left = 0, top = 0, width = 0, height = 0;
        if (words >> entry.name >> left >> top >> width >> height) {
            entry.place = QRect(left, top, width, height);
            entries.push_back(entry);
        } else {
            ADD_FAILURE() << "the design sheet's line '" << line << "' does not read";
        }
    }
    return entries;
}

const std::vector<SheetEntry>& Sheet() {
    static const std::vector<SheetEntry> sheet = ReadSheet();
    return sheet;
}

std::string Name(const testing::TestParamInfo<SheetEntry>& info) { return info.param.name; }

// Where a control lies in the window's client area.
QRect PlaceInWindow(const QWidget& form, const QWidget& control) {
    return QRect(control.mapTo(&form, QPoint(0, 0)), control.size());
}

class DesignSheet : public testing::TestWithParam<SheetEntry> {
protected:
    DesignSheet() { form_.LayOut(); }
    TmainForm form_;
};

TEST_P(DesignSheet, ControlLiesWhereTheSheetSays) {
    const SheetEntry& entry = GetParam();
    if (entry.name == "window") {
        EXPECT_EQ(QRect(QPoint(0, 0), form_.size()), entry.place);
        return;
    }
    QWidget* control = Control(form_, QString::fromStdString(entry.name));
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(PlaceInWindow(form_, *control), entry.place);
}

INSTANTIATE_TEST_SUITE_P(EveryEntry, DesignSheet, testing::ValuesIn(Sheet()), Name);

// Of the buttons, the one found at the middle of its place on the sheet, and that press there
// does what the button is for: the exercise loads, «проверка» answers.
TEST(DesignSheetPresses, EachButtonAnswersAtItsPlaceOnTheSheet) {
    TmainForm form;
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    const auto place = [](const std::string& name) {
        for (const SheetEntry& entry : Sheet())
            if (entry.name == name) return entry.place;
        ADD_FAILURE() << name << " is not on the design sheet";
        return QRect();
    };
    for (int exercise = 10; exercise >= 1; --exercise) {
        const std::string& name = SheetFor(exercise).button;
        QWidget* found = form.childAt(place(name).center());
        ASSERT_NE(found, nullptr) << name;
        EXPECT_EQ(found->objectName().toStdString(), name);
        QTest::mouseClick(found, Qt::LeftButton, {}, found->mapFrom(&form, place(name).center()));
        EXPECT_EQ(form.board().currentExercise(), exercise) << "pressed " << name;
    }
    QWidget* check = form.childAt(place("SpeedButton1").center());
    ASSERT_NE(check, nullptr);
    EXPECT_EQ(check->objectName(), u"SpeedButton1"_s);
    QTest::mouseClick(check, Qt::LeftButton, {}, check->mapFrom(&form, place("SpeedButton1").center()));
    EXPECT_EQ(form.board().message().text, "Не готово!");
    QWidget* close = form.childAt(place("Btn_close").center());
    ASSERT_NE(close, nullptr);
    EXPECT_EQ(close->objectName(), u"Btn_close"_s);
}

}  // namespace
