// SPDX-License-Identifier: GPL-3.0-or-later
#include "picture.h"
#include "qt_compat.h"

#include <QImageReader>

#include <cstdio>

using namespace Qt::StringLiterals;

// Finds a compiled-in picture by name and decodes it at the pixel size asked for. Load takes the
// natural size from the 100 % PNG and keeps no pixels; Read lets PictureFileFor choose the
// resource, decodes it and stores the result here, in the one block that copies of a Picture
// share.
struct Picture::Source {
    QSize size;
    QImage read;
};

namespace {

// Named outright: guessing the format would ask every image-format plugin on the machine.
QImage ReadImage(const PictureFile& file, QSize size, QString& problem) {
    QImageReader reader(file.path, file.format);
    reader.setAutoDetectImageFormat(false);
    // Makes the decoded image exactly the requested size, which the size check in Read relies on
    // to recognise it next time.
    reader.setScaledSize(size);
    QImage image = reader.read();
    if (image.isNull()) problem = reader.errorString();
    return image;
}

}  // namespace

QString PictureStepFile(const QString& name, int percent) {
    return u":/pictures/"_s + name + u'@' + QString::number(percent) + u".png"_s;
}

Picture Picture::Load(QStringView name) {
    const QString file = PictureStepFile(name.toString(), kScaleSteps[0]);
    QImageReader reader(file, "png");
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
    // One size is kept, so alternating between two sizes decodes each time. A failed read leaves a
    // null image, which matches no non-empty size, so the next call tries again.
    if (source_->read.size() != deviceSize) {
        const PictureFile file = PictureFileFor(name_, source_->size, deviceSize);
        QString problem;
        source_->read = ReadImage(file, deviceSize, problem);
        if (source_->read.isNull())
            std::fprintf(stderr, "natural-chains: the picture %s is left out at %dx%d: %s\n", qPrintable(file.path),
                         deviceSize.width(), deviceSize.height(), qPrintable(problem));
    }
    return source_->read;
}
