// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QFont>
#include <QHash>
#include <QLabel>

#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

// Width in pixels of text drawn in font: what the board's TextMeasure and the auto-sized
// labels both use, so a box and its text always agree.
int TextWidth(const QFont& font, const QString& text);

// TextWidth in one fixed font for UTF-8 texts, each text measured once: shaping a text
// costs about a microsecond, and the chain's texts come back with every exercise.
class CachedTextWidth {
public:
    explicit CachedTextWidth(const QFont& font) : font_(font) {}

    int operator()(std::string_view text);

private:
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
    };

    QFont font_;
    std::unordered_map<std::string, int, Hash, std::equal_to<>> widths_;
};

// A label whose width can follow its caption. Its left edge stays where it is when the
// caption changes; height, top and alignment never change with the text.
class AutoSizeLabel : public QLabel {
    Q_OBJECT

public:
    explicit AutoSizeLabel(QWidget* parent = nullptr);

    void SetAutoSize(bool autoSize);
    bool autoSize() const { return autoSize_; }

    // Measures again only when the caption changes.
    void SetCaption(const QString& caption);

protected:
    void changeEvent(QEvent* event) override;

private:
    void FitWidth();

    bool autoSize_ = false;
    // Widths of the captions shown so far, in the label's font: a label shows a few texts
    // in turn, and shaping one costs about a microsecond.
    QHash<QString, int> widths_;
};
