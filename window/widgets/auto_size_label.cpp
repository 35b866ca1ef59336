// SPDX-License-Identifier: GPL-3.0-or-later
#include "auto_size_label.h"

#include <QEvent>
#include <QFontMetrics>

int TextWidth(const QFont& font, const QString& text) {
    return QFontMetrics(font).horizontalAdvance(text);
}

int CachedTextWidth::operator()(std::string_view text) {
    // The transparent hash looks the view up as it is; a std::string is built only when a new text
    // is stored, so the caller's buffer need not outlive the call.
    if (auto found = widths_.find(text); found != widths_.end()) return found->second;
    const int width = TextWidth(font_, QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
    widths_.emplace(text, width);
    return width;
}

AutoSizeLabel::AutoSizeLabel(QWidget* parent) : QLabel(parent) {
    // Markup in a caption must show as typed, and with no margin or indent the text's advance
    // alone is the label's width.
    setTextFormat(Qt::PlainText);
    setMargin(0);
    setIndent(0);
}

void AutoSizeLabel::SetAutoSize(bool autoSize) {
    autoSize_ = autoSize;
    FitWidth();
}

void AutoSizeLabel::SetCaption(const QString& caption) {
    if (caption == text()) return;
    setText(caption);
    FitWidth();
}

void AutoSizeLabel::FitWidth() {
    if (!autoSize_) return;
    auto found = widths_.constFind(text());
    if (found == widths_.cend()) found = widths_.insert(text(), TextWidth(font(), text()));
    resize(*found, height());
}

void AutoSizeLabel::changeEvent(QEvent* event) {
    // Stored widths hold for the old font only; the next FitWidth measures again.
    if (event->type() == QEvent::FontChange) widths_.clear();
    QLabel::changeEvent(event);
}
