// SPDX-License-Identifier: GPL-3.0-or-later
#include "shrunk_window.h"

#include <QCloseEvent>
#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QScreen>
#include <QWindow>

#include <algorithm>
#include <cmath>

#include "window_system.h"

namespace {

// Draws `widget` and then each of its shown children, each on its own picture that starts on
// a whole pixel of `canvas` (drawn at `ratio` device pixels to the form's). One picture for
// the whole form would let Qt clip each control to its rectangle at that ratio, rounded, and
// drop the outlines along some of its edges.
void DrawOnWholePixels(QWidget& widget, QPointF origin, qreal ratio, QPainter& canvas) {
    const QPoint at = (origin * ratio).toPoint();
    const QSize pixels(int(std::ceil(widget.width() * ratio)), int(std::ceil(widget.height() * ratio)));
    if (pixels.isEmpty()) return;
    QImage piece(pixels, QImage::Format_ARGB32_Premultiplied);
    piece.setDevicePixelRatio(ratio);
    piece.fill(Qt::transparent);
    // A background only where the widget fills its own, as when Qt draws it in its window.
    const QWidget::RenderFlags background = widget.isWindow() || widget.autoFillBackground()
                                                ? QWidget::RenderFlags(QWidget::DrawWindowBackground)
                                                : QWidget::RenderFlags();
    widget.render(&piece, QPoint(), QRegion(), background);
    piece.setDevicePixelRatio(1);
    canvas.drawImage(at, piece);
    for (QObject* object : widget.children()) {
        auto* child = qobject_cast<QWidget*>(object);
        if (child != nullptr && !child->isWindow() && !child->isHidden())
            DrawOnWholePixels(*child, origin + QPointF(child->pos()), ratio, canvas);
    }
}

// The form in the scene. Drawn through a transform under 1, Qt clips each control to its
// rectangle rounded down to whole pixels and so drops the outlines along its right and bottom
// edges. This proxy draws the form as a picture of its own instead. Where the screen has at
// least one device pixel for each of the form's (Windows at 150 % made a little smaller), the
// form is drawn at that very density, its text and outlines laid on the screen's own pixels,
// each control from a whole pixel. Where it has fewer (a small screen), Qt draws no ratio under
// 1: the form is drawn at a whole ratio, at least twice the density it is shown at, where every
// edge falls on whole pixels, and averaged down onto the pixels it covers.
class ShrunkForm : public QGraphicsProxyWidget {
public:
    void paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) override {
        QWidget* form = widget();
        if (form == nullptr) return;
        const qreal screenRatio = painter->device()->devicePixelRatioF();
        const qreal shownRatio = screenRatio * painter->transform().m11();
        const QRectF target = painter->transform().mapRect(QRectF(rect()));
        const QSize pixels = (target.size() * screenRatio).toSize();
        QImage shown;
        if (shownRatio >= 1) {
            shown = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
            shown.fill(Qt::transparent);
            QPainter canvas(&shown);
            DrawOnWholePixels(*form, QPointF(0, 0), shownRatio, canvas);
        } else {
            const qreal drawnRatio = 2 * std::ceil(shownRatio);
            QImage drawn(form->size() * drawnRatio, QImage::Format_ARGB32_Premultiplied);
            drawn.setDevicePixelRatio(drawnRatio);
            drawn.fill(Qt::transparent);
            form->render(&drawn);
            shown = drawn.scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        }
        shown.setDevicePixelRatio(screenRatio);
        painter->save();
        painter->resetTransform();
        painter->drawImage(target.topLeft(), shown);
        painter->restore();
    }
};

}  // namespace

double ShrinkToFit(QSize outer, QSize area) {
    if (outer.isEmpty() || area.isEmpty()) return 1.0;
    const double exact = std::min(double(area.width()) / outer.width(),
                                  double(area.height()) / outer.height());
    if (exact >= 1.0) return 1.0;
    // Down to a thousandth: a window of a few thousand pixels then loses at most a few.
    return std::floor(exact * 1000.0) / 1000.0;
}

ShrunkWindow::ShrunkWindow(QWidget& form, QRect area, double factor)
    : form_(form), factor_(factor), area_(area) {
    // The form in the scene first: the accessibility factory knows this view by the form it
    // shows, and Qt 6.8's setWindowTitle already asks for the view's interface.
    auto* scene = new QGraphicsScene(this);
    proxy_ = new ShrunkForm;
    proxy_->setWidget(&form);
    scene->addItem(proxy_);
    proxy_->setPos(0, 0);
    setScene(scene);
    setWindowTitle(form.windowTitle());
    setWindowFlags(form.windowFlags());
    setSceneRect(QRectF(QPointF(0, 0), form.size()));
    setTransform(QTransform::fromScale(factor, factor));
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing |
                   QPainter::SmoothPixmapTransform);
    setBackgroundBrush(form.palette().window());
    // Rounded down: what falls off is the form's empty right and bottom margin, never a control.
    setFixedSize(int(std::floor(form.width() * factor)), int(std::floor(form.height() * factor)));

    move(area.x() + (area.width() - width()) / 2, area.y() + (area.height() - height()) / 2);
    // Keys go to the form's focused control from the start, as in the window of its own.
    proxy_->setFocus();
    form.show();
    // Shown inside this view, the form has its icon now.
    setWindowIcon(form.windowIcon());
}

ShrunkWindow::~ShrunkWindow() {
    // Give the form back to its owner; hidden, so it does not come up as a window of its own.
    form_.hide();
    proxy_->setWidget(nullptr);
}

QPoint ShrunkWindow::FromForm(QPointF point) const { return mapFromScene(proxy_->mapToScene(point)); }

void ShrunkWindow::showEvent(QShowEvent* event) {
    QGraphicsView::showEvent(event);
    // Shown, the window has its frame where the platform says it (Windows does): the frame,
    // not the client area, is what is centred, as for the form in a window of its own.
    if (const QRect frame = frameGeometry(); frame.size() != size())
        move(area_.x() + (area_.width() - frame.width()) / 2, area_.y() + (area_.height() - frame.height()) / 2);
    // As the form asks of a window manager for its own window (main_form.cpp).
    if (QWindow* window = windowHandle()) SkipTaskbarAndPager(*window);
    QMetaObject::invokeMethod(this, [this] { activateWindow(); }, Qt::QueuedConnection);
}

void ShrunkWindow::closeEvent(QCloseEvent* event) {
    form_.close();
    event->accept();
}

QSize PanelsOf(QRect screen, QRect workArea) {
    if (!screen.contains(workArea)) return {0, 0};
    const auto side = [](int whole, int left) { return 4 * (whole - left) < whole ? whole - left : 0; };
    return {side(screen.width(), workArea.width()), side(screen.height(), workArea.height())};
}

std::unique_ptr<ShrunkWindow> ShowWhole(QWidget& form, QRect area) {
    QSize panels;
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        panels = PanelsOf(screen->geometry(), screen->availableGeometry());
    // The screen reports a switched mode only later; its panels stay as they are.
    const double factor =
        ShrinkToFit(form.size() + kFrameAllowance, area.size() - panels);
    if (factor >= 1.0) {
        form.show();
        return nullptr;
    }
    auto shrunk = std::make_unique<ShrunkWindow>(form, area, factor);
    shrunk->show();
    return shrunk;
}
