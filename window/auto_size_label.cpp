/*
 * Fits a label's width to its caption: each setter stores its value, then remeasures.
 */
#include "auto_size_label.h"

#include <QFontMetrics>

int TextWidth(const QFont& font, const QString& text) {
    return QFontMetrics(font).horizontalAdvance(text);
}

AutoSizeLabel::AutoSizeLabel(QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    // FitWidth adds no room for a margin or indent, so both must be zero.
    setMargin(0);
    setIndent(0);
}

void AutoSizeLabel::SetAutoSize(bool autoSize) {
    autoSize_ = autoSize;
    FitWidth();
}

void AutoSizeLabel::SetCaption(const QString& caption) {
    setText(caption);
    FitWidth();
}

void AutoSizeLabel::FitWidth() {
    if (autoSize_) resize(TextWidth(font(), text()), height());
}
