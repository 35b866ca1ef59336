#include "picture_widget.h"

#include <QFile>
#include <QPainter>
#include <QSvgRenderer>

using namespace Qt::StringLiterals;

PictureWidget::PictureWidget(QWidget* parent)
    : QWidget(parent), renderer_(new QSvgRenderer(this)) {}

void PictureWidget::SetPicture(const QByteArray& svg) {
    svg_ = svg;
    if (!svg_.isEmpty()) renderer_->load(svg_);
    if (autoSize_ && !svg_.isEmpty()) resize(pictureSize());
    update();
}

QSize PictureWidget::pictureSize() const {
    return svg_.isEmpty() || !renderer_->isValid() ? QSize() : renderer_->defaultSize();
}

void PictureWidget::paintEvent(QPaintEvent*) {
    if (svg_.isEmpty() || !renderer_->isValid()) return;
    QPainter painter(this);
    renderer_->render(&painter, QRectF(QPointF(0, 0), renderer_->defaultSize()));
}

QByteArray LoadPicture(QStringView fileName) {
    QFile file(u":/pictures/"_s + fileName);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
