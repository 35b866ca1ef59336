// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QJsonObject>
#include <QString>

// The widget tests run on Qt's offscreen platform, on the one screen a configuration file in
// the format of Qt 6's offscreen platform describes ("screens": geometry, logical DPI), with
// window-system events delivered at once. Made before the application object, applied after.
class OffscreenScreen {
public:
    explicit OffscreenScreen(const QString& configFile);
    void Apply() const;

private:
    QJsonObject screen_;  // the file's first screen
};
