// SPDX-License-Identifier: GPL-3.0-or-later
#include "focus_ring.h"
#include "qt_compat.h"

#include <QApplication>
#include <QEvent>
#include <QPainter>

using namespace Qt::StringLiterals;

FocusRing::FocusRing(QWidget* window) : QWidget(window), window_(window) {
    setObjectName(u"focusRing"_s);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    hide();
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) { Follow(now); });
}

// Moves the ring to the newly focused control. Focus on nothing, on the window itself or in
// another window leaves no target and hides it.
void FocusRing::Follow(QWidget* focused) {
    if (target_ != nullptr) target_->removeEventFilter(this);
    target_ = focused != nullptr && focused != window_ && focused->window() == window_ ? focused : nullptr;
    if (target_ == nullptr) {
        hide();
        return;
    }
    target_->installEventFilter(this);
    // The ring becomes the control's sibling, so the control's geometry can be used unconverted.
    // Reparenting hides a widget, so Fit has to come after it.
    if (parentWidget() != target_->parentWidget()) setParent(target_->parentWidget());
    Fit();
}

void FocusRing::Fit() {
    if (target_ == nullptr || !target_->isVisible()) {
        hide();
        return;
    }
    setGeometry(target_->geometry());
    // Above its siblings, or the control would cover the ring.
    raise();
    show();
    update();
}

bool FocusRing::eventFilter(QObject* watched, QEvent* event) {
    if (watched == target_) {
        switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Show:
        // On Hide the control is no longer visible, so Fit hides the ring too.
        case QEvent::Hide: Fit(); break;
        default: break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void FocusRing::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QPen pen(palette().color(QPalette::Highlight), 2);
    pen.setJoinStyle(Qt::MiterJoin);
    painter.setPen(pen);
    // The 2-pixel pen straddles its line: one pixel in, it covers 0 to 2 and nothing is cut off.
    painter.drawRect(QRectF(rect()).adjusted(1, 1, -1, -1));
}
