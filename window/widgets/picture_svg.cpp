// SPDX-License-Identifier: GPL-3.0-or-later
// Pictures drawn from their SVG source (svg_drawing.h).

#include "picture.h"
#include "qt_compat.h"

#include <QFile>
#include <QPainter>

#include <memory>

#include "svg_drawing.h"

using namespace Qt::StringLiterals;

struct Picture::Source {
    std::unique_ptr<SvgDrawing> drawing;
};

Picture Picture::Load(QStringView name) {
    QFile file(u":/pictures/"_s + name + u".svg"_s);
    SvgReader* read = FindSvgReader();
    if (read == nullptr || !file.open(QIODevice::ReadOnly)) return {};
    auto source = std::make_shared<Source>();
    source->drawing.reset(read(file.readAll()));
    if (!source->drawing) return {};
    Picture picture;
    picture.name_ = name.toString();
    picture.source_ = std::move(source);
    return picture;
}

QSize Picture::size() const { return source_ ? source_->drawing->size() : QSize(); }

void Picture::Render(QPainter& painter, const QRectF& target) const {
    if (source_) source_->drawing->Render(painter, target);
}
