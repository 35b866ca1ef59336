// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What differs between the Qt 6 the Linux build uses and the Qt 5.15 the Windows one does, in
// one place; the rest of the sources are written for both.

#include <QtGlobal>
#include <QEvent>
#include <QLibraryInfo>
#include <QString>

#include <cstddef>

#if QT_VERSION < QT_VERSION_CHECK(6, 4, 0)
// Qt 6.4's u"..."_s: a QString of a UTF-16 literal.
namespace Qt {
inline namespace Literals {
inline namespace StringLiterals {
inline QString operator""_s(const char16_t* text, std::size_t size) {
    return QString(reinterpret_cast<const QChar*>(text), static_cast<int>(size));
}
}  // namespace StringLiterals
}  // namespace Literals
}  // namespace Qt
#endif

#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
class QEnterEvent;
// What QWidget::enterEvent takes.
using WidgetEnterEvent = QEnterEvent;
// The result QWidget::nativeEvent writes.
using NativeEventResult = qintptr;
#else
using WidgetEnterEvent = QEvent;
using NativeEventResult = long;
#endif

// Where Qt's own plugins are installed.
inline QString QtPluginsFolder() {
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
    return QLibraryInfo::path(QLibraryInfo::PluginsPath);
#else
    return QLibraryInfo::location(QLibraryInfo::PluginsPath);
#endif
}

// A style's name ("fusion", "windowsvista"): Qt 5 keeps it as the style's object name.
template <typename Style>
QString StyleName(const Style& style) {
#if QT_VERSION >= QT_VERSION_CHECK(6, 1, 0)
    return style.name();
#else
    return style.objectName();
#endif
}

// Qt 6 scales windows by the screen's DPI as it is, 125 % by 1.25, and draws pictures at the
// device's pixels; Qt 5 does either only when told so before the application object is made.
// A template so that files without Qt Gui can include this header.
class QGuiApplication;
template <typename GuiApplication = QGuiApplication>
void ScaleForHighDpiScreens() {
#if QT_VERSION < QT_VERSION_CHECK(6, 0, 0)
    GuiApplication::setAttribute(Qt::AA_EnableHighDpiScaling);
    GuiApplication::setAttribute(Qt::AA_UseHighDpiPixmaps);
    GuiApplication::setHighDpiScaleFactorRoundingPolicy(Qt::HighDpiScaleFactorRoundingPolicy::PassThrough);
#endif
}

// When the system asks whether the session may end, Qt 5 closes every window, so the window is
// gone before the system says that the session ends and the display is put back; Qt 6 leaves
// the windows to the program, as this one wants.
template <typename GuiApplication = QGuiApplication>
void KeepWindowsOpenAtSessionEnd() {
#if QT_VERSION < QT_VERSION_CHECK(6, 0, 0)
    GuiApplication::setFallbackSessionManagementEnabled(false);
#endif
}

// Reads the machine's fonts into Qt's font database, which Qt otherwise does at the first text
// it lays out: Qt 6's database is a set of static functions, Qt 5's an object. A template so
// that files without Qt Gui can include this header.
class QFontDatabase;
template <typename FontDatabase = QFontDatabase>
void LoadFontDatabase() {
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
    FontDatabase::families();
#else
    FontDatabase().families();
#endif
}
