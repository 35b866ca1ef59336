// SPDX-License-Identifier: GPL-3.0-or-later
#include "cached_group_box.h"
#include "qt_compat.h"

#include <QImageReader>
#include <QPainter>
#include <qdrawutil.h>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

std::uint64_t RectKey(const QRect& rect) {
    auto part = [](int value, int shift) { return std::uint64_t(std::uint16_t(value)) << shift; };
    return part(rect.x(), 0) | part(rect.y(), 16) | part(rect.width(), 32) | part(rect.height(), 48);
}

// Fusion draws a group's frame by stretching a small image from its resources, which it
// loads by file name on each paint: the first such load asks every image-format plugin on the
// machine whether it reads PNG, loading each of them into the process. Read here as the PNG
// it is, the same image is drawn the same way without them. Null where the style has none.
const QImage& FusionFrameImage() {
    static const QImage image = [] {
        QImageReader reader(u":/qt-project.org/styles/commonstyle/images/fusion_groupbox.png"_s, "png");
        reader.setAutoDetectImageFormat(false);
        return reader.read();
    }();
    return image;
}

bool DrawsFusionFrame(const QStyle* style) {
    return StyleName(*style).compare(u"fusion"_s, Qt::CaseInsensitive) == 0 && !FusionFrameImage().isNull();
}

}  // namespace

void CachedGroupBox::DrawFrame(QPainter& painter, const QStyleOptionGroupBox& frameOnly) const {
    if (!DrawsFusionFrame(style())) {
        style()->drawComplexControl(QStyle::CC_GroupBox, &frameOnly, &painter, this);
        return;
    }
    // Where Fusion puts it: below the caption's line (or 3 px down without a caption), the
    // image's 6-pixel borders kept and its middle stretched. Qt 6.8's Fusion says so in the
    // frame's rectangle; older ones give the whole group there and move it down as they paint.
    constexpr int kFusionTopMargin = 3;
    const int belowCaption = title().isEmpty() && !isCheckable()
                                 ? kFusionTopMargin
                                 : std::max(style()->pixelMetric(QStyle::PM_ExclusiveIndicatorHeight, &frameOnly, this),
                                            frameOnly.fontMetrics.height()) +
                                       kFusionTopMargin;
    QRect frame = style()->subControlRect(QStyle::CC_GroupBox, &frameOnly, QStyle::SC_GroupBoxFrame, this);
    if (frame.top() == frameOnly.rect.top()) frame.setTop(frame.top() + belowCaption);
    qDrawBorderPixmap(&painter, frame, QMargins(6, 6, 6, 6), QPixmap::fromImage(FusionFrameImage()));
}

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
        DrawFrame(target, frameOnly);
    }, &background);
    QStyleOptionGroupBox captionOnly = option;
    captionOnly.subControls &= ~(QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxCheckBox);
    style()->drawComplexControl(QStyle::CC_GroupBox, &captionOnly, &painter, this);
}
