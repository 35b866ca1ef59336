// SPDX-License-Identifier: GPL-3.0-or-later
// Renders SVG pictures into what the Windows build carries instead of an SVG renderer: one PNG
// per scale step, and the application icon as an .ico. Runs on the build machine.
//
//   render-pictures --pictures OUTDIR PERCENT,PERCENT,... FILE.svg...
//       writes OUTDIR/<name>@<percent>.png, the picture at its own size times percent / 100
//   render-pictures --icon OUT.ico FILE.svg
//       writes an icon with the sizes Windows shows, each a PNG inside (Windows Vista and later)
//   render-pictures --squares OUTDIR SIDE,SIDE,... FILE.svg
//       writes OUTDIR/<name>-<side>.png, the picture in a square of side pixels (the window
//       icon X11 window managers are given, decoded at start instead of rendered)

#include <QBuffer>
#include <QCoreApplication>
#include <QDataStream>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSaveFile>
#include <QStringList>
#include <QSvgRenderer>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

int Fail(const QString& message) {
    std::fprintf(stderr, "render-pictures: %s\n", qPrintable(message));
    return EXIT_FAILURE;
}

QImage Render(QSvgRenderer& renderer, QSize size) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    renderer.render(&painter, QRectF(QPointF(0, 0), size));
    painter.end();
    return image;
}

QByteArray Png(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

bool Write(const QString& path, const QByteArray& bytes) {
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
}

int Pictures(const QString& outDir, const QString& steps, const QStringList& files) {
    std::vector<int> percents;
    for (const QString& step : steps.split(u',')) {
        bool ok = false;
        const int percent = step.toInt(&ok);
        if (!ok || percent < 100) return Fail(u"not a scale step in per cent: "_s + step);
        percents.push_back(percent);
    }
    for (const QString& svg : files) {
        QSvgRenderer renderer(svg);
        if (!renderer.isValid()) return Fail(u"cannot read "_s + svg);
        const QString name = QFileInfo(svg).completeBaseName();
        const QSize own = renderer.defaultSize();
        for (int percent : percents) {
            const QSize size(static_cast<int>(std::lround(own.width() * percent / 100.0)),
                             static_cast<int>(std::lround(own.height() * percent / 100.0)));
            const QString out = outDir + u'/' + name + u'@' + QString::number(percent) + u".png"_s;
            if (!Write(out, Png(Render(renderer, size)))) return Fail(u"cannot write "_s + out);
        }
    }
    return EXIT_SUCCESS;
}

int Squares(const QString& outDir, const QString& sides, const QString& svg) {
    QSvgRenderer renderer(svg);
    if (!renderer.isValid()) return Fail(u"cannot read "_s + svg);
    const QString name = QFileInfo(svg).completeBaseName();
    for (const QString& text : sides.split(u',')) {
        bool ok = false;
        const int side = text.toInt(&ok);
        if (!ok || side < 1) return Fail(u"not a side in pixels: "_s + text);
        const QString out = outDir + u'/' + name + u'-' + QString::number(side) + u".png"_s;
        if (!Write(out, Png(Render(renderer, QSize(side, side))))) return Fail(u"cannot write "_s + out);
    }
    return EXIT_SUCCESS;
}

// ICONDIR, then one ICONDIRENTRY per image, then the images; all little-endian.
int Icon(const QString& out, const QString& svg) {
    QSvgRenderer renderer(svg);
    if (!renderer.isValid()) return Fail(u"cannot read "_s + svg);
    const int sides[] = {16, 20, 24, 32, 40, 48, 64, 256};
    std::vector<QByteArray> images;
    for (int side : sides) images.push_back(Png(Render(renderer, QSize(side, side))));

    QByteArray ico;
    QDataStream stream(&ico, QIODevice::WriteOnly);
    stream.setByteOrder(QDataStream::LittleEndian);
    const auto count = static_cast<quint16>(images.size());
    stream << quint16(0) << quint16(1) << count;
    quint32 offset = 6 + 16 * count;
    for (std::size_t k = 0; k < images.size(); ++k) {
        const auto side = static_cast<quint8>(sides[k] == 256 ? 0 : sides[k]);  // 0 means 256
        stream << side << side << quint8(0) << quint8(0) << quint16(1) << quint16(32)
               << static_cast<quint32>(images[k].size()) << offset;
        offset += static_cast<quint32>(images[k].size());
    }
    for (const QByteArray& image : images) stream.writeRawData(image.constData(), static_cast<int>(image.size()));
    if (!Write(out, ico)) return Fail(u"cannot write "_s + out);
    return EXIT_SUCCESS;
}

}  // namespace

int main(int argc, char* argv[]) {
    // Rendering needs Qt's GUI side, not a screen.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    const QStringList args = QCoreApplication::arguments().mid(1);
    if (args.size() >= 4 && args[0] == u"--pictures") return Pictures(args[1], args[2], args.mid(3));
    if (args.size() == 3 && args[0] == u"--icon") return Icon(args[1], args[2]);
    if (args.size() == 4 && args[0] == u"--squares") return Squares(args[1], args[2], args[3]);
    return Fail(u"usage: render-pictures --pictures OUTDIR PERCENT,... FILE.svg... | --icon OUT.ico FILE.svg"
                u" | --squares OUTDIR SIDE,... FILE.svg"_s);
}
