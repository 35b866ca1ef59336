// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>

#include "picture.h"

// A picture drawn at its own size in the top-left corner, over a transparent background, so it
// stays crisp at any device pixel ratio: read at the pixels it covers, once per scale.
class PictureWidget : public QWidget {
    Q_OBJECT

public:
    explicit PictureWidget(QWidget* parent = nullptr);

    // An auto-sized picture takes the size of every picture it is given.
    void SetAutoSize(bool autoSize) { autoSize_ = autoSize; }
    bool autoSize() const { return autoSize_; }

    // A null picture clears it.
    void SetPicture(const Picture& picture);
    const Picture& picture() const { return picture_; }
    // The picture's own size; empty when there is none.
    QSize pictureSize() const { return picture_.size(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool autoSize_ = false;
    Picture picture_;
};
