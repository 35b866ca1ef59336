// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QMargins>
#include <QObject>
#include <QRect>
#include <QSize>

#include <optional>

#include "display_mode.h"

class QScreen;
class QWidget;

// A scale factor Qt could not use (QT_SCALE_FACTOR=0) leaves the screen no ratio and no size
// either: the ratio counts as 1, and the screen is not measured.
bool Measured(const QScreen& screen);
qreal UsableRatio(const QScreen& screen);

// Where the main window goes: centred, frame and all, on the screen as the display switch left
// it, in Qt's pixels; checked once the window manager has framed it, and again whenever the
// desktop gives the screen another mode. Lines for a person reading standard error go to tell.
class WindowPlacement : public QObject {
public:
    WindowPlacement(QWidget& window, const DisplayModeSwitch& display, DisplayModeDiagnostics tell);

    // The screen area the window was centred in (TmainForm::screenArea).
    QRect screenArea() const { return screenArea_; }
    // Once the display has switched (switched: to the design's mode), against Qt's screen as it
    // was before (qtSizeAtStart, empty where it was not measured).
    void DisplaySwitched(bool switched, QSize qtSizeAtStart);
    void CentreOnScreen(bool switched);
    // Created, not yet mapped: the frame asked of the window manager, and the window centred
    // with it where the manager says.
    void CentreInRequestedFrame(bool switched);
    void CentreFrameOnceKnown();
    // Says, on Qt's Wayland platform, that the compositor decides where the window goes.
    void TellWhereTheDesktopDecides();
    // The display is being put back: the change that follows is the program's own.
    void Restoring() { restoring_ = true; }

private:
    // The switch's SharedArea in Qt's pixels; nothing when the switch cannot tell.
    std::optional<QRect> SharedAreaOnQtScreen() const;
    // Places the window so that its frame is centred in area, which it then takes as its own.
    void CentreIn(const QRect& area);
    // Where the client area goes for its frame to be centred in area.
    QRect CentredClient(const QRect& area) const;
    // Says once, where the desktop keeps the window elsewhere than centred (a kiosk shell).
    void CheckPlacement();
    // From the switch on, a screen that takes another mode than the one the window is placed
    // for (a desktop putting its own back) is said on standard error and the window centred on
    // it.
    void WatchScreen(bool switched);
    void ScreenChanged(const QRect& geometry);

    QWidget& window_;
    const DisplayModeSwitch& display_;
    DisplayModeDiagnostics tell_;
    // The switch's pixels (SharedArea's) per pixel of Qt's screen.
    qreal desktopRatio_ = 1;
    QRect screenArea_;
    // The window manager's frame around the client area, once it has said (X11).
    QMargins frame_;
    // Whether the framed window was checked for where it really is (X11).
    bool framePlaced_ = false;
    // How often the frame was looked for again, while the manager had not said it.
    static constexpr int kFrameLooks = 40;
    static constexpr int kFrameLookIntervalMs = 50;
    int frameLooks_ = 0;
    // A moment after the window was placed: where it really is then is the desktop's choice.
    static constexpr int kPlacementSettleMs = 1000;
    bool placementChecked_ = false;
    // The screen size the window is placed for.
    QSize screenSize_;
    bool restoring_ = false;
};
