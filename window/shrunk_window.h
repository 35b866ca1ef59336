// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QGraphicsView>
#include <QRect>
#include <QSize>

#include <memory>

class QGraphicsProxyWidget;

// On a screen smaller than the window, such as a 1024 x 600 netbook that offers no 1600 x 900,
// the whole design is drawn smaller in proportion, so every control stays on the screen and
// takes its presses. Qt's own scale factor cannot do it: QT_SCALE_FACTOR is fixed before any
// window exists (whether the window fits is known only after the display switch) and Qt draws
// no device pixel ratio under 1. So the form is shown through a graphics view that scales it
// as one picture and hands presses and keys back to its controls.

// The window manager's frame around the client area, at most: the design's 8-pixel border
// on each side and room for a caption.
inline constexpr QSize kFrameAllowance{16, 40};

// The factor, at most 1, by which everything must be drawn smaller so that a window of outer
// size `outer` lies whole within `area` (both in the same pixels). It is 1 when the window
// fits already or when there is no area to measure; otherwise it stays a little under the
// exact ratio, so that rounding to whole pixels never makes the window spill over.
double ShrinkToFit(QSize outer, QSize area);

// What the desktop's panels take off each side of the screen, from the screen's geometry and
// its work area. A work area that leaves a quarter of a side or more is none that panels make:
// it is the last mode's, which the window manager has not yet fitted to this one (a start
// a moment after another copy put the screen back); such a side counts no panel.
QSize PanelsOf(QRect screen, QRect workArea);

// A window showing form drawn smaller by factor (under 1), with the form's title, icon and
// window flags, centred in area (the screen area the form was placed in). The form stays the
// caller's and must outlive this window. Closing this window closes the form.
class ShrunkWindow : public QGraphicsView {
    Q_OBJECT

public:
    ShrunkWindow(QWidget& form, QRect area, double factor);
    ~ShrunkWindow() override;

    double factor() const { return factor_; }
    QWidget& form() const { return form_; }
    // Where a point of the form (its own coordinates) is in this window's viewport.
    QPoint FromForm(QPointF point) const;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    QWidget& form_;
    double factor_;
    QRect area_;
    QGraphicsProxyWidget* proxy_;
};

// Shows form: as it is when it and its frame fit in area (its screen area), less what panels
// take; otherwise in a ShrunkWindow, which is returned (null when the form is shown itself).
std::unique_ptr<ShrunkWindow> ShowWhole(QWidget& form, QRect area);
