// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QAbstractNativeEventFilter>
#include <QIcon>
#include <QMargins>
#include <QPoint>
#include <QPointer>
#include <QWindow>

#include <functional>
#include <future>
#include <optional>

#include "qt_compat.h"


// What the main window asks of the window system beyond what Qt asks for itself: on X11 of
// the window manager (EWMH), over Qt's own connection (window_system_x11.cpp); Windows does
// what is asked here by itself (window_system_windows.cpp). Each call does nothing on another
// platform or without a window manager.

// How the work the first frame waits for (the fonts, the pictures) is started: on a thread of
// its own while the window comes up, or in place when it is first needed.
std::launch StartUpWorkLaunch();

// The icon at the sizes window managers show, read from the program's own; on Windows none,
// as the window takes the executable's icon.
QIcon ApplicationIcon();

// No taskbar or pager entry: the window is a tool of its own with no place among the tasks.
void SkipTaskbarAndPager(QWindow& window);

// The frame the manager will draw around the window, asked for before the window is mapped
// (_NET_REQUEST_FRAME_EXTENTS) and waited for a moment, so the frame can be placed before it
// shows; nothing when the manager does not say.
std::optional<QMargins> RequestFrameExtents(QWindow& window);

// The frame as the manager has set it on the window so far; nothing before it has.
std::optional<QMargins> CurrentFrameExtents(QWindow& window);

// Where the window's client area really is on the screen, as the server has it now: a manager
// may have put it elsewhere than asked. Nothing when the server cannot say.
std::optional<QPoint> ClientOrigin(QWindow& window);

// Moves the window's client area to topLeft, asked of the server outright: Qt, not yet told
// where the manager put the window, may take the move for one to where the window already is.
void MoveClientTo(QWindow& window, QPoint topLeft);

// Calls destroyed once another client destroys the window (XDestroyWindow, as `xdotool
// windowclose` does), which Qt does not notice: it would run on without a window. Watches the
// events of Qt's own connection. Does nothing on another platform.
class WindowDestroyedWatch : public QAbstractNativeEventFilter {
public:
    WindowDestroyedWatch(QWindow& window, std::function<void()> destroyed);
    ~WindowDestroyedWatch() override;
    WindowDestroyedWatch(const WindowDestroyedWatch&) = delete;
    WindowDestroyedWatch& operator=(const WindowDestroyedWatch&) = delete;

    bool nativeEventFilter(const QByteArray& eventType, void* message, NativeEventResult* result) override;

private:
    QPointer<QWindow> window_;
    std::function<void()> destroyed_;
};
