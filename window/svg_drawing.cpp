// SPDX-License-Identifier: GPL-3.0-or-later
// Qt Svg behind SvgDrawing.

#include "svg_drawing.h"

#include <QByteArray>
#include <QPainter>
#include <QSvgRenderer>

#include <memory>

namespace {

class QtSvgDrawing final : public SvgDrawing {
public:
    bool Load(const QByteArray& document) { return renderer_.load(document); }
    QSize size() const override { return renderer_.defaultSize(); }
    void Render(QPainter& painter, const QRectF& target) override { renderer_.render(&painter, target); }

private:
    QSvgRenderer renderer_;
};

}  // namespace

std::unique_ptr<SvgDrawing> ReadSvgWithQt(const QByteArray& document) {
    auto drawing = std::make_unique<QtSvgDrawing>();
    // A document the renderer rejects destroys the new drawing here, so a non-null result has
    // loaded and its size and Render can be used at once without another check.
    if (!drawing->Load(document)) return nullptr;
    return drawing;
}
