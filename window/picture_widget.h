#pragma once

#include <QByteArray>
#include <QWidget>

#include "paint_cache.h"

class QSvgRenderer;

// A picture drawn from its SVG source at its own size in the top-left corner, over a
// transparent background, so it stays crisp at any device pixel ratio. The SVG is rendered
// once per scale and blitted after that.
class PictureWidget : public QWidget {
    Q_OBJECT

public:
    explicit PictureWidget(QWidget* parent = nullptr);

    // An auto-sized picture takes the size of every picture it is given.
    void SetAutoSize(bool autoSize) { autoSize_ = autoSize; }
    bool autoSize() const { return autoSize_; }

    // Takes a copy of svg; an empty array clears the picture.
    void SetPicture(const QByteArray& svg);
    const QByteArray& picture() const { return svg_; }
    // The picture's own size; empty when there is none.
    QSize pictureSize() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool autoSize_ = false;
    QByteArray svg_;
    QSvgRenderer* renderer_;
    PaintCache rendered_;
};

// The SVG source of a picture compiled into the program, by its file name in assets/.
QByteArray LoadPicture(QStringView fileName);
