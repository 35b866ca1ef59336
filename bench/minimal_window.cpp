// SPDX-License-Identifier: GPL-3.0-or-later
// The least a Qt Widgets program with this many controls costs to start: one window of the
// form's client size, forty labels and eleven buttons, nothing else.
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QWidget>

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("minimal window"));
    window.setFixedSize(1084, 380);
    for (int k = 0; k < 40; ++k) {
        auto* label = new QLabel(QString::number(k + 1), &window);
        label->setGeometry(20 + 110 * (k % 8), 20 + 60 * (k / 8), 100, 30);
    }
    for (int k = 0; k < 11; ++k) {
        auto* button = new QPushButton(QString::number(k + 1), &window);
        button->setGeometry(940 + 50 * (k % 2), 20 + 32 * (k / 2), 40, 25);
    }
    window.show();
    return QApplication::exec();
}
