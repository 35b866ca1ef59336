// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QPointer>
#include <QWidget>

// A ring two pixels wide, in the system's highlight colour, drawn over whichever control of the
// window has the keyboard focus, inside its rectangle: a pupil working with the keyboard sees
// where it is, and nothing of the design moves or changes size. It takes no presses.
class FocusRing : public QWidget {
    Q_OBJECT

public:
    explicit FocusRing(QWidget* window);

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Follow(QWidget* focused);
    void Fit();

    QWidget* window_;
    QPointer<QWidget> target_;
};
