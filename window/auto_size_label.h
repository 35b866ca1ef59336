#pragma once

#include <QLabel>

// Width in pixels of text drawn in font: what the board's TextMeasure and the auto-sized
// labels both use, so a box and its text always agree.
int TextWidth(const QFont& font, const QString& text);

// A label whose width can follow its caption. Its left edge stays where it is when the
// caption changes; height, top and alignment never change with the text.
class AutoSizeLabel : public QLabel {
    Q_OBJECT

public:
    explicit AutoSizeLabel(QWidget* parent = nullptr);

    void SetAutoSize(bool autoSize);
    bool autoSize() const { return autoSize_; }

    void SetCaption(const QString& caption);

private:
    void FitWidth();

    bool autoSize_ = false;
};
