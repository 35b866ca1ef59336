// SPDX-License-Identifier: GPL-3.0-or-later
// A plugin that declares itself a Qt platform named "natural-chains-test" and is nothing more:
// the tests look for it where Qt looks for platforms, by its metadata, and never load it.
#include <QObject>

class FakePlatformPlugin : public QObject {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "org.qt-project.Qt.QPA.QPlatformIntegrationFactoryInterface.5.3" FILE "fake_platform_plugin.json")
};

#include "fake_platform_plugin.moc"
