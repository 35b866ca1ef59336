// SPDX-License-Identifier: GPL-3.0-or-later
#include <QImage>
#include <QPainter>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "form_state.h"
#include "qt_compat.h"
#include "picture_reference.h"
#include "picture_widget.h"

using namespace Qt::StringLiterals;

// The grabs come from form_grab, run at device pixel ratios 1 and 2 (QT_SCALE_FACTOR) on the
// offscreen platform; this process runs at ratio 1 and shows the same state to know where
// the pictures are.

namespace {

QImage LoadGrab(const char* path) {
    QImage image(QString::fromLocal8Bit(path));
    return image.convertToFormat(QImage::Format_RGB32);
}

// Mean absolute difference per colour channel, 0-255, over the whole of two equal-sized images.
double MeanAbsDifference(const QImage& a, const QImage& b) {
    double sum = 0;
    for (int y = 0; y < a.height(); ++y) {
        const auto* pa = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const auto* pb = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x)
            sum += std::abs(qRed(pa[x]) - qRed(pb[x])) + std::abs(qGreen(pa[x]) - qGreen(pb[x])) +
                   std::abs(qBlue(pa[x]) - qBlue(pb[x]));
    }
    return sum / (3.0 * a.width() * a.height());
}

// Each factor x factor block averaged into one pixel.
QImage Reduce(const QImage& image, int factor) {
    QImage reduced(image.width() / factor, image.height() / factor, QImage::Format_RGB32);
    const int n = factor * factor;
    for (int y = 0; y < reduced.height(); ++y) {
        auto* out = reinterpret_cast<QRgb*>(reduced.scanLine(y));
        for (int x = 0; x < reduced.width(); ++x) {
            int r = 0, g = 0, b = 0;
            for (int j = 0; j < factor; ++j) {
                const auto* in = reinterpret_cast<const QRgb*>(image.constScanLine(y * factor + j));
                for (int i = 0; i < factor; ++i) {
                    const QRgb p = in[x * factor + i];
                    r += qRed(p), g += qGreen(p), b += qBlue(p);
                }
            }
            out[x] = qRgb((r + n / 2) / n, (g + n / 2) / n, (b + n / 2) / n);
        }
    }
    return reduced;
}

struct TileDifference {
    double worst = 0;
    QPoint at;  // in design pixels
};

// The worst of the mean differences over 24 x 24 tiles (design pixels, overlapping by half)
// between a single and a double grab, both averaged over blocks of 4 x 4 design pixels first.
// Averaging drowns the hinting that makes text at ratio 1 a little bolder (about 23 here),
// while one control two pixels out of place still stands out (over 50).
TileDifference WorstTile(const QImage& single, const QImage& twice) {
    constexpr int kBlock = 4;
    constexpr int kTile = 24 / kBlock;
    const QImage a = Reduce(single, kBlock);
    const QImage b = Reduce(twice, 2 * kBlock);
    TileDifference result;
    for (int y = 0; y + kTile <= a.height(); y += kTile / 2)
        for (int x = 0; x + kTile <= a.width(); x += kTile / 2) {
            const QRect tile(x, y, kTile, kTile);
            const double d = MeanAbsDifference(a.copy(tile), b.copy(tile));
            if (d > result.worst) result = {d, tile.topLeft() * kBlock};
        }
    return result;
}

constexpr double kWorstTileLimit = 40.0;

class HiDpiTest : public ::testing::Test {
protected:
    void SetUp() override {
        grab1_ = LoadGrab(NATURAL_CHAINS_GRAB_1X);
        grab2_ = LoadGrab(NATURAL_CHAINS_GRAB_2X);
        ASSERT_FALSE(grab1_.isNull()) << "no grab at ratio 1: " << NATURAL_CHAINS_GRAB_1X;
        ASSERT_FALSE(grab2_.isNull()) << "no grab at ratio 2: " << NATURAL_CHAINS_GRAB_2X;
    }
    QImage grab1_;
    QImage grab2_;
};

}  // namespace

TEST_F(HiDpiTest, TheWholeDesignScalesByTwo) {
    EXPECT_EQ(grab1_.size(), QSize(1084, 380));
    EXPECT_EQ(grab2_.size(), grab1_.size() * 2);
}

TEST_F(HiDpiTest, HalvedTheDoubleGrabMatchesTheSingleOneEverywhere) {
    ASSERT_EQ(grab2_.size(), grab1_.size() * 2);
    const double whole = MeanAbsDifference(Reduce(grab2_, 2), grab1_);
    const TileDifference tiles = WorstTile(grab1_, grab2_);
    std::printf("halved 2x grab vs 1x grab: mean %.2f of 255; worst tile %.2f at %d,%d\n", whole,
                tiles.worst, tiles.at.x(), tiles.at.y());
    EXPECT_LT(whole, 2.0);
    EXPECT_LT(tiles.worst, kWorstTileLimit) << "at " << tiles.at.x() << "," << tiles.at.y();

    // The tiles do see a small slip: value box 1 and its text two pixels to the right.
    QImage slipped = grab1_.copy();
    {
        QPainter painter(&slipped);
        const QRect box(48, 160, 86, 41);
        painter.drawImage(box.topLeft() + QPoint(2, 0), grab1_.copy(box));
    }
    EXPECT_GT(WorstTile(slipped, grab2_).worst, kWorstTileLimit);
}

TEST_F(HiDpiTest, PicturesAreDrawnAfreshAtTheDoubleDensity) {
    ASSERT_EQ(grab2_.size(), grab1_.size() * 2);
    TmainForm form;
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    ShowEveryKindOfControl(form);
    const QList<PictureWidget*> pictures = form.findChildren<PictureWidget*>();
    int compared = 0;
    for (const PictureWidget* picture : pictures) {
        if (!picture->isVisible() || picture->picture().isNull()) continue;
        const QRect at1(picture->mapTo(&form, QPoint(0, 0)), picture->size());
        const QRect at2(at1.topLeft() * 2, at1.size() * 2);
        // What a crisp picture is: its SVG drawn at twice the size over the background, which
        // the single grab shows where the picture is transparent.
        const QImage svg = ReferencePicture(picture->picture(), at2.size());
        QPoint clear(-1, -1);
        for (int y = 0; y < svg.height() && clear.x() < 0; ++y)
            for (int x = 0; x < svg.width() && clear.x() < 0; ++x)
                if (qAlpha(svg.pixel(x, y)) == 0) clear = QPoint(x, y);
        ASSERT_GE(clear.x(), 0) << picture->objectName().toStdString() << " has no transparent pixel";
        QImage crisp(at2.size(), QImage::Format_RGB32);
        crisp.fill(grab1_.pixel(at1.topLeft() + clear / 2));
        {
            QPainter painter(&crisp);
            painter.drawImage(0, 0, svg);
        }
        const double drawn = MeanAbsDifference(grab2_.copy(at2), crisp);
        const double upscaled = MeanAbsDifference(
            grab1_.copy(at1).scaled(at2.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation),
            crisp);
        std::printf("%s: 2x grab vs SVG at 2x %.2f, 1x grab upscaled vs SVG at 2x %.2f\n",
                    qPrintable(picture->objectName()), drawn, upscaled);
        EXPECT_LT(drawn, 2.0) << picture->objectName().toStdString();
        EXPECT_LT(drawn * 3, upscaled) << picture->objectName().toStdString();
        ++compared;
    }
    // The marker, the owl and the four arrows.
    EXPECT_EQ(compared, 6);
}
