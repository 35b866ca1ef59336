// SPDX-License-Identifier: GPL-3.0-or-later
// Windows places, frames and lists a window as asked through Qt, and the window takes the
// executable's own icon: nothing more to ask.

#include "window_system.h"

// In place: under Wine a process that has started a thread of its own is killed at a log-off
// (exit status 137) where it otherwise ends as asked, and the PNG pictures and the system's
// fonts are quick to read.
std::launch StartUpWorkLaunch() { return std::launch::deferred; }

QIcon ApplicationIcon() { return {}; }

void SkipTaskbarAndPager(QWindow&) {}

std::optional<QMargins> RequestFrameExtents(QWindow&) { return std::nullopt; }

std::optional<QMargins> CurrentFrameExtents(QWindow&) { return std::nullopt; }

std::optional<QPoint> ClientOrigin(QWindow&) { return std::nullopt; }

void MoveClientTo(QWindow&, QPoint) {}

WindowDestroyedWatch::WindowDestroyedWatch(QWindow& window, std::function<void()> destroyed)
    : window_(&window), destroyed_(std::move(destroyed)) {}

WindowDestroyedWatch::~WindowDestroyedWatch() = default;

bool WindowDestroyedWatch::nativeEventFilter(const QByteArray&, void*, NativeEventResult*) { return false; }
