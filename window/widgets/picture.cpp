// SPDX-License-Identifier: GPL-3.0-or-later
#include "picture.h"
#include "qt_compat.h"

#include <QImageReader>

#include <cstdio>

struct Picture::Source {
    QSize size;
    QImage read;
};

Picture Picture::Load(QStringView name) {
    const QString file = PictureFile(name.toString(), 1);
    QImageReader reader(file, kPictureFormat);
    reader.setAutoDetectImageFormat(false);
    const QSize size = reader.size();
    if (!size.isValid()) {
        std::fprintf(stderr, "natural-chains: the picture %s is left out: %s\n", qPrintable(file),
                     qPrintable(reader.errorString()));
        return {};
    }
    Picture picture;
    picture.name_ = name.toString();
    picture.source_ = std::make_shared<Source>(Source{size, {}});
    return picture;
}

QSize Picture::size() const { return source_ ? source_->size : QSize(); }

QImage Picture::Read(QSize deviceSize) const {
    if (!source_ || deviceSize.isEmpty()) return {};
    if (source_->read.size() != deviceSize) {
        QImageReader reader(PictureFile(name_, double(deviceSize.width()) / source_->size.width()), kPictureFormat);
        reader.setAutoDetectImageFormat(false);
        reader.setScaledSize(deviceSize);
        source_->read = reader.read();
    }
    return source_->read;
}
