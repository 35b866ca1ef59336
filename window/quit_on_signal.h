// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>

#include <initializer_list>
#include <vector>

class QSocketNotifier;

// Turns termination signals into an orderly quit through the event loop. The handler only
// writes the signal number into a pipe; the loop reads it and reports it. One instance at a
// time; the previous handlers are put back when it is destroyed. A signal that was ignored
// when it was made stays ignored.
class QuitOnSignal : public QObject {
    Q_OBJECT

public:
    explicit QuitOnSignal(std::initializer_list<int> signalNumbers, QObject* parent = nullptr);
    ~QuitOnSignal() override;

    // The first signal that arrived, or 0.
    int caughtSignal() const { return caught_; }

    // Once everything is cleaned up, ends the process by the signal that arrived, with the
    // system's default action, so that whoever sent it sees it obeyed. Returns if none came.
    void ReraiseCaught();

Q_SIGNALS:
    void Caught(int signalNumber);

private:
    void ReadPipe();

    struct Previous;
    std::vector<Previous> previous_;
    QSocketNotifier* notifier_ = nullptr;
    int caught_ = 0;
};
