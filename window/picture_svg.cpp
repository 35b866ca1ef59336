// SPDX-License-Identifier: GPL-3.0-or-later
// Pictures drawn from their SVG source with Qt Svg.

#include "picture.h"

#include <QFile>
#include <QPainter>
#include <QSvgRenderer>

using namespace Qt::StringLiterals;

// Held by a shared pointer, so copies of a Picture use one parsed SVG.
struct Picture::Source {
    QSvgRenderer renderer;
};

// The name comes without folder or extension. A file that cannot be opened or parsed gives an
// empty Picture, whose size is empty and whose Render draws nothing.
Picture Picture::Load(QStringView name) {
    QFile file(u":/pictures/"_s + name + u".svg"_s);
    if (!file.open(QIODevice::ReadOnly)) return {};
    auto source = std::make_shared<Source>();
    if (!source->renderer.load(file.readAll())) return {};
    Picture picture;
    picture.name_ = name.toString();
    picture.source_ = std::move(source);
    return picture;
}

QSize Picture::size() const { return source_ ? source_->renderer.defaultSize() : QSize(); }

void Picture::Render(QPainter& painter, const QRectF& target) const {
    if (source_) source_->renderer.render(&painter, target);
}
