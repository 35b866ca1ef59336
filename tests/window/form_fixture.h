// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QImage>
#include <QRect>
#include <QTest>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

#include <memory>

#include "check_sheet.h"
#include "main_form.h"

// Failures show texts readably.
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }
inline void PrintTo(const QColor& colour, std::ostream* os) {
    *os << "RGB(" << colour.red() << ", " << colour.green() << ", " << colour.blue() << ")";
}
inline void PrintTo(const QPoint& point, std::ostream* os) { *os << "(" << point.x() << ", " << point.y() << ")"; }
inline void PrintTo(const QSize& size, std::ostream* os) { *os << size.width() << " x " << size.height(); }
inline void PrintTo(const QRect& rect, std::ostream* os) {
    *os << "(" << rect.x() << ", " << rect.y() << ", " << rect.width() << " x " << rect.height() << ")";
}

// A display switch that only records what it was asked.
struct SwitchLog {
    int setCalls = 0;
    int width = 0;
    int height = 0;
    int restoreCalls = 0;
};

class FakeDisplaySwitch : public DisplayModeSwitch {
public:
    FakeDisplaySwitch(SwitchLog& log, bool succeeds) : log_(log), succeeds_(succeeds) {}
    bool SetDisplayMode(std::uint16_t width, std::uint16_t height) override {
        ++log_.setCalls;
        log_.width = width;
        log_.height = height;
        return succeeds_;
    }
    RestoreResult Restore() override {
        ++log_.restoreCalls;
        return RestoreResult::NothingHeld;
    }

private:
    SwitchLog& log_;
    bool succeeds_;
};

template <typename T = QWidget>
T* Control(const QWidget& form, QStringView name) {
    T* control = form.findChild<T*>(name.toString());
    EXPECT_NE(control, nullptr) << "no control " << name.toString().toStdString();
    return control;
}

// What widget draws, children included, over a transparent image at that pixel ratio.
inline QImage Painted(QWidget& widget, qreal pixelRatio = 1) {
    QImage image(widget.size() * pixelRatio, QImage::Format_ARGB32);
    image.setDevicePixelRatio(pixelRatio);
    image.fill(Qt::transparent);
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

// Presses through the window at the middle of control, so the press lands on whatever
// lies on top there, as a real pointer's would.
inline void PressOn(const QWidget* control, Qt::MouseButton button = Qt::LeftButton,
                    QPoint inside = QPoint(-1, -1)) {
    const QPoint local = inside.x() < 0 ? control->rect().center() : inside;
    QWidget* window = control->window();
    const QPoint at = control->mapTo(window, local);
    QTest::mousePress(window->windowHandle(), button, Qt::NoModifier, at);
    QTest::mouseRelease(window->windowHandle(), button, Qt::NoModifier, at);
}

// The main window, shown and exposed on the offscreen screen.
class ShownFormTest : public ::testing::Test {
protected:
    void SetUp() override {
        form_ = std::make_unique<TmainForm>();
        form_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form_.get()));
    }

    TmainForm& form() { return *form_; }
    const ChainBoard& board() { return form_->board(); }
    template <typename T = QWidget>
    T* control(QStringView name) { return Control<T>(*form_, name); }
    void Click(QStringView button) { PressOn(control(button)); }
    // Presses the button of exercise n, as the check sheet names it.
    void Load(int exercise) { Click(QString::fromStdString(SheetFor(exercise).button)); }

private:
    std::unique_ptr<TmainForm> form_;
};
