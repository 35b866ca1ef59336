// SPDX-License-Identifier: GPL-3.0-or-later
#include "cached_group_box.h"

#include <QPainter>

namespace {

std::uint64_t RectKey(const QRect& rect) {
    auto part = [](int value, int shift) { return std::uint64_t(std::uint16_t(value)) << shift; };
    return part(rect.x(), 0) | part(rect.y(), 16) | part(rect.width(), 32) | part(rect.height(), 48);
}

}  // namespace

CachedGroupBox::CachedGroupBox(const QString& title, QWidget* parent) : QGroupBox(title, parent) {
    setAutoFillBackground(true);
    // The pixmap holds the background too, so Qt need not fill it first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void CachedGroupBox::paintEvent(QPaintEvent*) {
    QStyleOptionGroupBox option;
    initStyleOption(&option);
    Look look{option.text.isEmpty(), option.rect,          option.state,
              option.subControls,    option.activeSubControls, option.features,
              option.lineWidth,      option.midLineWidth,  option.direction,
              option.palette,        font(),               style()};
    if (!(look == look_)) {
        look_ = std::move(look);
        frame_.Clear();
    }
    QPainter painter(this);
    const QBrush background = palette().brush(backgroundRole());
    QStyleOptionGroupBox frameOnly = option;
    frameOnly.subControls &= ~QStyle::SC_GroupBoxLabel;
    // The caption changes with every exercise; the frame sees only where it stands (some
    // styles break the frame line there), and "Пример 10" is wider than the other nine.
    const QRect caption = style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, this);
    frame_.Paint(painter, size(), RectKey(caption), [this, &frameOnly](QPainter& target) {
        style()->drawComplexControl(QStyle::CC_GroupBox, &frameOnly, &target, this);
    }, &background);
    QStyleOptionGroupBox captionOnly = option;
    captionOnly.subControls &= ~(QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxCheckBox);
    style()->drawComplexControl(QStyle::CC_GroupBox, &captionOnly, &painter, this);
}
