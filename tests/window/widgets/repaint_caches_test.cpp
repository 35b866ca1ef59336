// SPDX-License-Identifier: GPL-3.0-or-later
// What the window keeps to repaint and measure quickly must never show anything stale: each
// cached drawing equals a fresh one and is made again when what it shows changes.
#include <QApplication>
#include <QFile>
#include <QGroupBox>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>
#include <utility>

#include "auto_size_label.h"
#include "qt_compat.h"
#include "form_fixture.h"
#include "cached_group_box.h"
#include "paint_cache.h"
#include "picture_reference.h"
#include "picture_widget.h"
#include "shape_widget.h"

using namespace Qt::StringLiterals;

namespace {

// The largest difference of any channel of any pixel; 256 for images of different sizes.
int MaxDifference(const QImage& a, const QImage& b) {
    if (a.size() != b.size()) return 256;
    int largest = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            largest = std::max({largest, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
        }
    }
    return largest;
}

// Paints through the cache into a fresh image of that scale and counts the drawings made.
struct CacheProbe {
    PaintCache cache;
    int drawings = 0;

    QImage Paint(QSize size, std::uint64_t key, qreal scale = 1, const QBrush* background = nullptr) {
        QImage image(size * scale, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(scale);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        cache.Paint(painter, size, key, [&](QPainter& target) {
            ++drawings;
            target.fillRect(QRect(1, 1, 2, 2), QColor(key == 1 ? Qt::red : Qt::blue));
        }, background);
        return image;
    }
};

// A look is drawn straight when first shown, into a kept pixmap when shown again, and
// blitted from then on; the two looks shown last are kept.
TEST(PaintCache, KeepsALookFromItsSecondShowingAndKeepsTheLastTwo) {
    CacheProbe probe;
    const QImage red = probe.Paint({4, 4}, 1);
    EXPECT_EQ(red.pixelColor(1, 1), QColor(Qt::red));
    EXPECT_EQ(red.pixelColor(0, 0).alpha(), 0);
    EXPECT_EQ(probe.drawings, 1);
    EXPECT_EQ(probe.Paint({4, 4}, 1), red);
    EXPECT_EQ(probe.drawings, 2);
    EXPECT_EQ(probe.Paint({4, 4}, 1), red);
    EXPECT_EQ(probe.drawings, 2);

    // Two looks in turn: each is kept from its second showing.
    EXPECT_EQ(probe.Paint({4, 4}, 2).pixelColor(1, 1), QColor(Qt::blue));
    EXPECT_EQ(probe.Paint({4, 4}, 1), red);
    EXPECT_EQ(probe.Paint({4, 4}, 2).pixelColor(2, 2), QColor(Qt::blue));
    EXPECT_EQ(probe.drawings, 4);
    EXPECT_EQ(probe.Paint({4, 4}, 1), red);
    EXPECT_EQ(probe.Paint({4, 4}, 2).pixelColor(2, 2), QColor(Qt::blue));
    EXPECT_EQ(probe.drawings, 4);

    // A new size or scale is a new look, the same when drawn straight and from the pixmap.
    probe.Paint({5, 4}, 1);
    EXPECT_EQ(probe.drawings, 5);
    const QImage doubled = probe.Paint({5, 4}, 1, 2);
    EXPECT_EQ(probe.drawings, 6);
    EXPECT_EQ(probe.Paint({5, 4}, 1, 2), doubled);
    EXPECT_EQ(probe.Paint({5, 4}, 1, 2), doubled);
    EXPECT_EQ(probe.drawings, 7);
    EXPECT_EQ(doubled.size(), QSize(10, 8));
    EXPECT_EQ(doubled.pixelColor(2, 2), QColor(Qt::red));
    EXPECT_EQ(doubled.pixelColor(5, 5), QColor(Qt::red));
    EXPECT_EQ(doubled.pixelColor(6, 6).alpha(), 0);

    probe.cache.Clear();
    probe.Paint({5, 4}, 1, 2);
    probe.Paint({5, 4}, 1, 2);
    EXPECT_EQ(probe.drawings, 9);
}

// A cache told to hold three looks keeps three that come round in turn (the group's frame
// for the three caption widths of exercises 1 to 10) and forgets the one shown longest ago.
TEST(PaintCache, KeepsAsManyLooksAsItIsToldAndDropsTheOldest) {
    CacheProbe probe{PaintCache(3)};
    for (int round = 0; round < 3; ++round)
        for (int width : {4, 5, 6}) probe.Paint({width, 4}, 1);
    EXPECT_EQ(probe.drawings, 6);  // each drawn straight, then once into its pixmap
    probe.Paint({7, 4}, 1);        // a fourth look drops the size-4 one
    probe.Paint({5, 4}, 1);
    probe.Paint({6, 4}, 1);
    EXPECT_EQ(probe.drawings, 7);
    probe.Paint({4, 4}, 1);
    EXPECT_EQ(probe.drawings, 8);
}

TEST(PaintCache, FillsTheBackgroundFirstAndDrawsDirectlyForARotatedPainter) {
    CacheProbe probe;
    const QBrush white(Qt::white);
    const QImage filled = probe.Paint({4, 4}, 1, 1, &white);
    EXPECT_EQ(filled.pixelColor(0, 0), QColor(Qt::white));
    EXPECT_EQ(filled.pixelColor(1, 1), QColor(Qt::red));
    EXPECT_EQ(probe.Paint({4, 4}, 1, 1, &white), filled);  // now from the kept pixmap

    QImage image(8, 8, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.translate(8, 8);
    painter.rotate(180);
    for (int k = 0; k < 2; ++k)
        probe.cache.Paint(painter, {4, 4}, 1, [&](QPainter& target) {
            ++probe.drawings;
            target.fillRect(QRect(1, 1, 2, 2), Qt::red);
        });
    painter.end();
    EXPECT_EQ(probe.drawings, 4);
    EXPECT_EQ(image.pixelColor(6, 6), QColor(Qt::red));
}

// An opaque look whose middle is one colour (a frame's inside) is repainted by filling the
// middle and copying the rest: exactly the pixels of drawing it afresh, at every scale and
// wherever the painter puts it, and as exact for a middle that is not one colour.
TEST(PaintCache, RepaintsAFramedLookExactlyWhereverAndAtEveryScale) {
    const QBrush background(QColor(240, 240, 240));
    auto framed = [](QPainter& target) {
        target.fillRect(QRect(0, 3, 40, 1), QColor(160, 160, 160));
        target.fillRect(QRect(0, 3, 1, 27), QColor(160, 160, 160));
        target.fillRect(QRect(39, 3, 1, 27), QColor(160, 160, 160));
        target.fillRect(QRect(1, 4, 38, 25), QColor(0, 0, 0, 3));
        target.fillRect(QRect(0, 29, 40, 1), QColor(255, 255, 255));
    };
    auto shaded = [&framed](QPainter& target) {
        framed(target);
        target.fillRect(QRect(10, 10, 20, 1), Qt::red);  // a line across the middle
    };
    for (const auto& [name, draw] : {std::pair<const char*, std::function<void(QPainter&)>>{"framed", framed},
                                     {"shaded", shaded}}) {
        for (qreal scale : {1.0, 2.0, 1.5}) {
            SCOPED_TRACE(std::string(name) + " at " + std::to_string(scale));
            auto paint = [&](PaintCache* cache) {
                QImage image(QSize(50, 40) * scale, QImage::Format_RGB32);
                image.setDevicePixelRatio(scale);
                image.fill(Qt::black);
                QPainter painter(&image);
                painter.translate(4, 6);  // whole device pixels at 1.5 too
                if (cache != nullptr) cache->Paint(painter, {40, 30}, 1, draw, &background);
                else {
                    painter.fillRect(QRect(0, 0, 40, 30), background);
                    draw(painter);
                }
                return image;
            };
            const QImage direct = paint(nullptr);
            PaintCache cache;
            for (int showing = 1; showing <= 3; ++showing)
                EXPECT_EQ(MaxDifference(paint(&cache), direct), 0) << "showing " << showing;
        }
    }
}

// A fill or size set after a paint shows at the next one.
TEST(ShapeWidget, ShowsEachNewFillAndSize) {
    ShapeWidget box(ShapeOutline::RoundRect);
    box.resize(86, 41);
    for (const QColor& fill : {QColor(Qt::white), QColor(240, 202, 166), QColor(Qt::white)}) {
        box.SetFill(fill);
        EXPECT_EQ(Painted(box).pixelColor(43, 20), fill);
    }
    box.resize(120, 41);
    const QImage wider = Painted(box);
    EXPECT_EQ(wider.pixelColor(119, 20), QColor(Qt::black));
    EXPECT_EQ(wider.pixelColor(100, 20), QColor(Qt::white));
}

// At every scale the picture is the SVG rendered at that scale over what lies below, as if
// drawn directly, but for rounding: the direct drawing rounds each shape's edge to 8 bits.
TEST(PictureWidget, PaintsWhatTheSvgRendersAtEachScale) {
    const QColor below(240, 240, 240);
    auto painted = [&](PictureWidget& picture, qreal ratio) {
        QImage image(picture.size() * ratio, QImage::Format_RGB32);
        image.setDevicePixelRatio(ratio);
        image.fill(below);
        picture.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        return image;
    };
    auto rendered = [&](const Picture& picture, qreal ratio) {
        QImage image(picture.size() * ratio, QImage::Format_RGB32);
        image.setDevicePixelRatio(ratio);
        image.fill(below);
        QPainter painter(&image);
        QImage reference = ReferencePicture(picture, (QSizeF(picture.size()) * ratio).toSize());
        reference.setDevicePixelRatio(ratio);
        painter.drawImage(QPointF(0, 0), reference);
        return image;
    };
    PictureWidget picture;
    picture.SetAutoSize(true);
    for (const char16_t* name : {u"owl", u"arrow"}) {
        picture.SetPicture(Picture::Load(name));
        ASSERT_FALSE(picture.picture().isNull());
        // The steps come from the PNGs rendered at build time; 1.1 lies between them, where
        // Linux reads the SVG itself (Windows scales the 125 % step down, a little softer).
#if defined(_WIN32)
        const auto ratios = {1.0, 2.0, 1.0};
#else
        const auto ratios = {1.0, 2.0, 1.1, 1.0};
#endif
        for (qreal ratio : ratios) {
            SCOPED_TRACE(ratio);
            EXPECT_LE(MaxDifference(painted(picture, ratio), rendered(picture.picture(), ratio)), 2)
                << QStringView(name).toString().toStdString();
        }
    }
}

// The pixels of Qt's own group box, whatever the caption, size or palette, but for rounding:
// the frame is blended into the pixmap rather than onto the window.
TEST(CachedGroupBox, PaintsLikeAGroupBoxThroughEveryChange) {
    QFont arial(u"Arial"_s);
    arial.setPixelSize(19);
    CachedGroupBox cached(u"Пример 1"_s);
    QGroupBox plain(u"Пример 1"_s);
    for (QGroupBox* group : {static_cast<QGroupBox*>(&cached), &plain}) {
        group->setFont(arial);
        group->resize(900, 370);
        group->setAutoFillBackground(true);
    }
    auto expectSame = [&](const char* step) {
        SCOPED_TRACE(step);
        // Drawn straight, then from the kept pixmap.
        EXPECT_LE(MaxDifference(Painted(cached), Painted(plain)), 1);
        EXPECT_LE(MaxDifference(Painted(cached), Painted(plain)), 1);
    };
    expectSame("design");
    for (QGroupBox* group : {static_cast<QGroupBox*>(&cached), &plain}) group->setTitle(u"Пример 10"_s);
    expectSame("wider caption");
    for (QGroupBox* group : {static_cast<QGroupBox*>(&cached), &plain}) group->setTitle(u"Пример 3"_s);
    expectSame("caption back to the narrow width");
    for (QGroupBox* group : {static_cast<QGroupBox*>(&cached), &plain}) group->resize(600, 200);
    expectSame("smaller");
    for (QGroupBox* group : {static_cast<QGroupBox*>(&cached), &plain}) {
        QPalette palette = group->palette();
        palette.setColor(QPalette::Window, QColor(200, 220, 240));
        group->setPalette(palette);
    }
    expectSame("other background");
}

#if defined(__linux__)
// What the process has mapped from Qt's image-format plugins' folder.
bool ImageFormatPluginLoaded() {
    QFile maps(u"/proc/self/maps"_s);
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("/imageformats/");
}

// The style's frame image comes from the style's own resources: reading it needs no plugin,
// though a plain group box loads them all to find out who reads PNG.
TEST(CachedGroupBox, DrawsItsFrameWithoutImageFormatPlugins) {
    ASSERT_FALSE(ImageFormatPluginLoaded());
    CachedGroupBox cached(u"Пример 1"_s);
    cached.resize(300, 200);
    Painted(cached);
    EXPECT_FALSE(ImageFormatPluginLoaded());
    QGroupBox plain(u"Пример 1"_s);
    plain.resize(300, 200);
    Painted(plain);
    EXPECT_TRUE(ImageFormatPluginLoaded()) << "the check sees no plugin load at all";
}
#endif

TEST(CachedTextWidth, GivesTextWidthOfEachText) {
    QFont arial(u"Arial"_s);
    arial.setPixelSize(29);
    CachedTextWidth measure(arial);
    for (int round = 0; round < 2; ++round)
        for (const char* text : {"1200 см", "- __", "4", ""})
            EXPECT_EQ(measure(text), TextWidth(arial, QString::fromStdString(text))) << text;
}

// A caption shown before is measured again in a font set since.
TEST(AutoSizeLabel, FitsACaptionShownBeforeToANewFont) {
    QFont small(u"Arial"_s);
    small.setPixelSize(19);
    QFont large = small;
    large.setPixelSize(29);
    AutoSizeLabel label;
    label.setFont(small);
    label.SetAutoSize(true);
    label.SetCaption(u"1200 см"_s);
    label.SetCaption(u"14"_s);
    EXPECT_EQ(label.width(), TextWidth(small, u"14"_s));
    label.setFont(large);
    label.SetCaption(u"1200 см"_s);
    EXPECT_EQ(label.width(), TextWidth(large, u"1200 см"_s));
}

}  // namespace
