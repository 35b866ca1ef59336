// SPDX-License-Identifier: GPL-3.0-or-later
#include "window_placement.h"
#include "qt_compat.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <cmath>
#include <string>
#include <utility>

#include "main_form_design.h"
#include "window_system.h"

using namespace Qt::StringLiterals;

// A scale factor Qt could not use (QT_SCALE_FACTOR=0) leaves the screen no ratio and no size
// either: the ratio counts as 1, and the screen is not measured.
bool Measured(const QScreen& screen) {
    const qreal ratio = screen.devicePixelRatio();
    return ratio > 0 && std::isfinite(ratio);
}

qreal UsableRatio(const QScreen& screen) { return Measured(screen) ? screen.devicePixelRatio() : 1; }

namespace {

bool OnQtWayland() { return QGuiApplication::platformName().startsWith(u"wayland"_s); }

// The switch's pixels per pixel of Qt's screen. On X11 that is Qt's ratio. Qt's Wayland platform
// measures its screen in the compositor's logical pixels, in which the switch measures too, but
// its ratio is the compositor's scale rounded up (Qt 6.4: 2 at 1.25) or Qt's own: there the
// output as the switch found it, against Qt's screen as it was then, tells, where the two
// agree across and down (the same output).
qreal DesktopRatio(const QScreen& screen, QSize qtSizeAtStart, const DisplayModeSwitch& display) {
    const qreal ratio = UsableRatio(screen);
    const auto found = display.AreaAtStart();
    if (!OnQtWayland() || !found || qtSizeAtStart.isEmpty() ||
        found->width <= 0 || found->height <= 0)
        return ratio;
    const qreal across = qreal(found->width) / qtSizeAtStart.width();
    const qreal down = qreal(found->height) / qtSizeAtStart.height();
    return std::abs(across - down) <= 0.02 * across ? across : ratio;
}

}  // namespace

WindowPlacement::WindowPlacement(QWidget& window, const DisplayModeSwitch& display, DisplayModeDiagnostics tell)
    : window_(window), display_(display), tell_(std::move(tell)) {}

void WindowPlacement::DisplaySwitched(bool switched, QSize qtSizeAtStart) {
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        desktopRatio_ = DesktopRatio(*screen, qtSizeAtStart, display_);
    WatchScreen(switched);
}

void WindowPlacement::TellWhereTheDesktopDecides() {
    // Qt's Wayland platform can neither place a window nor keep it above the others: the
    // compositor decides. XWayland, which the start prefers where the session has it, can.
    if (OnQtWayland())
        tell_("on Qt's Wayland platform the window can neither place itself nor stay above other "
              "windows: the desktop decides where it goes (without -platform wayland or "
              "QT_QPA_PLATFORM=wayland the program runs through XWayland where the session has it)");
}

void WindowPlacement::CentreOnScreen(bool switched) {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr) return;
    // Without a measured screen only the switch measures it.
    const qreal ratio = UsableRatio(*screen);
    QRect area = Measured(*screen) ? screen->geometry() : QRect();
    // The screen reports a new mode only later: take the area the switch says every screen
    // showing the picture shows, or else the size just switched to.
    if (const auto shared = SharedAreaOnQtScreen()) area = *shared;
    else if (switched)
        area.setSize(kFormDesign.switchedScreen / ratio);
    CentreIn(area);
}

std::optional<QRect> WindowPlacement::SharedAreaOnQtScreen() const {
    const auto shared = display_.SharedArea();
    if (!shared || shared->width <= 0 || shared->height <= 0) return std::nullopt;
    return QRectF(QPointF(shared->x, shared->y) / desktopRatio_, QSizeF(shared->width, shared->height) / desktopRatio_)
        .toRect();
}

void WindowPlacement::CentreIn(const QRect& area) {
    screenArea_ = area;
    if (area.isEmpty()) return;  // nowhere to centre in
    window_.setGeometry(CentredClient(area));
}

QRect WindowPlacement::CentredClient(const QRect& area) const {
    // The frame, where the window manager has said how wide it is, is what is centred.
    const QSize client = kFormDesign.clientSize;
    const QSize outer = client.grownBy(frame_);
    return QRect(area.x() + (area.width() - outer.width()) / 2 + frame_.left(),
                 area.y() + (area.height() - outer.height()) / 2 + frame_.top(), client.width(), client.height());
}

void WindowPlacement::WatchScreen(bool switched) {
    QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr) return;
    // The window is placed for the screen as the switch left it, which Qt may hear of only
    // later: the area the switch read (in the desktop's own pixels, a scaled or turned output's
    // included), else the mode switched to; without a switch, the screen as it is.
    const qreal ratio = UsableRatio(*screen);
    const auto shared = SharedAreaOnQtScreen();
    if (!Measured(*screen))
        screenSize_ = kFormDesign.switchedScreen / ratio;
    else if (shared)
        screenSize_ = shared->size();
    else if (switched)
        screenSize_ = kFormDesign.switchedScreen / ratio;
    else
        screenSize_ = screen->geometry().size();
    connect(screen, &QScreen::geometryChanged, this, &WindowPlacement::ScreenChanged);
}

void WindowPlacement::ScreenChanged(const QRect& geometry) {
    // Only another size is news: not the switch itself, which Qt hears of only later, nor a
    // screen moved beside another, which keeps its mode. Drawn inside another view
    // (shrunk_window.h), the form has no place on the screen to change.
    // Nor the program's own restore, which Qt 6.8 can still report after the window is gone.
    // A fractional scale may round the logical size either way.
    const QSize change = geometry.size() - screenSize_;
    const bool same = std::abs(change.width()) <= 1 && std::abs(change.height()) <= 1;
    if (same || window_.testAttribute(Qt::WA_DontShowOnScreen) || restoring_) return;
    screenSize_ = geometry.size();
    const QSize mode = geometry.size() * window_.devicePixelRatioF();
    tell_("the desktop changed the screen to " + std::to_string(mode.width()) + "x" +
          std::to_string(mode.height()) + " while the program runs; the window is centred on it");
    CentreIn(geometry);
}

void WindowPlacement::CentreFrameOnceKnown() {
    // The manager has framed the window by its first exposure or activation: the frame is
    // centred from where the window really is, moving it once. KWin says its frame only after
    // the map; i3 puts the frame's corner, not the window, where the window was asked to go.
    // (Windows places the frame itself and says nothing here.)
    if (framePlaced_ || window_.windowHandle() == nullptr) return;
    // The frame as the manager has it now, which may differ from its answer before the map.
    if (const auto frame = CurrentFrameExtents(*window_.windowHandle()); frame && !frame->isNull()) frame_ = *frame;
    if (frame_.isNull()) {
        // A busy manager says its frame later still (KWin under load, after the activation):
        // looked for again every 50 ms, at most 40 times in all (without a manager, in vain).
        if (frameLooks_ < kFrameLooks) {
            ++frameLooks_;
            QTimer::singleShot(kFrameLookIntervalMs, this, [this] { CentreFrameOnceKnown(); });
        } else {
            QTimer::singleShot(kPlacementSettleMs, this, [this] { CheckPlacement(); });
        }
        return;
    }
    framePlaced_ = true;
    const QRect wanted = CentredClient(screenArea_);
    if (ClientOrigin(*window_.windowHandle()) != wanted.topLeft()) MoveClientTo(*window_.windowHandle(), wanted.topLeft());
    QTimer::singleShot(kPlacementSettleMs, this, [this] { CheckPlacement(); });
}

void WindowPlacement::CheckPlacement() {
    if (placementChecked_ || restoring_ || window_.windowHandle() == nullptr || screenArea_.isEmpty()) return;
    placementChecked_ = true;
    const std::optional<QPoint> origin = ClientOrigin(*window_.windowHandle());
    if (!origin) return;
    const QPoint wanted = CentredClient(screenArea_).topLeft();
    if ((*origin - wanted).manhattanLength() <= 2) return;
    tell_("the desktop keeps the window at " + std::to_string(origin->x()) + "," +
          std::to_string(origin->y()) + ", not centred on the screen at " + std::to_string(wanted.x()) +
          "," + std::to_string(wanted.y()) + " (it decides where windows go, as a kiosk shell does)");
}

void WindowPlacement::CentreInRequestedFrame(bool switched) {
    if (const auto frame = RequestFrameExtents(*window_.windowHandle())) {
        frame_ = *frame;
        CentreOnScreen(switched);
    }
}
