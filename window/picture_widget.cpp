/*
 * Shows an SVG at its own size: SetPicture parses the source and drops the cached rendering, and
 * paintEvent draws through the cache.
 */
#include "picture_widget.h"

#include <QFile>
#include <QPainter>
#include <QSvgRenderer>

using namespace Qt::StringLiterals;

PictureWidget::PictureWidget(QWidget* parent)
    : QWidget(parent), renderer_(new QSvgRenderer(this)) {}

void PictureWidget::SetPicture(const QByteArray& svg) {
    svg_ = svg;
    // Every picture is cached under key 0, so without this a new one of the same size could show
    // the old image.
    rendered_.Clear();
    if (!svg_.isEmpty()) renderer_->load(svg_);
    if (autoSize_ && !svg_.isEmpty()) resize(pictureSize());
    update();
}

QSize PictureWidget::pictureSize() const {
    // Clearing the picture leaves the renderer with its last SVG, so isValid() alone would not
    // tell.
    return svg_.isEmpty() || !renderer_->isValid() ? QSize() : renderer_->defaultSize();
}

void PictureWidget::paintEvent(QPaintEvent*) {
    if (svg_.isEmpty() || !renderer_->isValid()) return;
    QPainter painter(this);
    const QSize size = renderer_->defaultSize();
    // Rendering the SVG costs far more than a blit, and every repaint of the group asks again.
    rendered_.Paint(painter, size, 0, [this, size](QPainter& target) {
        renderer_->render(&target, QRectF(QPointF(0, 0), size));
    });
}

QByteArray LoadPicture(QStringView fileName) {
    QFile file(u":/pictures/"_s + fileName);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
