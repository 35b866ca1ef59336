// SPDX-License-Identifier: GPL-3.0-or-later
// Pictures drawn from PNGs rendered at build time at each scale step (tools/render-pictures),
// named "<name>@<per cent>.png" in the resources.

#include "picture.h"
#include "qt_compat.h"

#include <QImage>
#include <QImageReader>
#include <QPainter>

#include <cmath>

using namespace Qt::StringLiterals;

namespace {

QString StepFile(const QString& name, int percent) {
    return u":/pictures/"_s + name + u'@' + QString::number(percent) + u".png"_s;
}

}  // namespace

struct Picture::Source {
    QSize size;
};

Picture Picture::Load(QStringView name) {
    const QSize size = QImageReader(StepFile(name.toString(), kScaleSteps[0])).size();
    if (!size.isValid()) return {};
    Picture picture;
    picture.name_ = name.toString();
    picture.source_ = std::make_shared<Source>(Source{size});
    return picture;
}

QSize Picture::size() const { return source_ ? source_->size : QSize(); }

void Picture::Render(QPainter& painter, const QRectF& target) const {
    if (!source_) return;
    // The device pixels each picture pixel covers, whatever scales the painter.
    const QTransform toDevice = painter.deviceTransform();
    const QSize size = source_->size;
    const qreal scale = std::max(std::hypot(toDevice.m11(), toDevice.m12()) * target.width() / size.width(),
                                 std::hypot(toDevice.m21(), toDevice.m22()) * target.height() / size.height());
    int step = kScaleSteps[std::size(kScaleSteps) - 1];
    for (int candidate : kScaleSteps) {
        if (candidate >= std::lround(scale * 100)) {
            step = candidate;
            break;
        }
    }
    const QImage image(StepFile(name_, step));
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, image);
    painter.restore();
}
