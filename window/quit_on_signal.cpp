// SPDX-License-Identifier: GPL-3.0-or-later
#include "quit_on_signal.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <unistd.h>

namespace {

// Global, since a signal handler is given nothing but the signal number; -1 marks an end that is
// not open.
int gPipe[2] = {-1, -1};

// Runs as the signal handler, so it does no more than a write(); errno is put back for the code it
// interrupted.
void WriteToPipe(int signalNumber) {
    const int savedErrno = errno;
    const unsigned char byte = static_cast<unsigned char>(signalNumber);
    // Nothing to do if the pipe is full: one byte waiting is enough to quit.
    [[maybe_unused]] const ssize_t written = write(gPipe[1], &byte, 1);
    errno = savedErrno;
}

}  // namespace

struct QuitOnSignal::Previous {
    int signalNumber;
    struct sigaction action;
};

QuitOnSignal::QuitOnSignal(std::initializer_list<int> signalNumbers, QObject* parent)
    : QObject(parent) {
    if (pipe(gPipe) != 0) return;
    for (int fd : gPipe) {
        fcntl(fd, F_SETFD, FD_CLOEXEC);
        // Neither end may block: a full pipe must not hang the handler, and ReadPipe's loop ends
        // when the pipe is empty.
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    }
    notifier_ = new QSocketNotifier(gPipe[0], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &QuitOnSignal::ReadPipe);

    struct sigaction action = {};
    action.sa_handler = WriteToPipe;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signalNumber : signalNumbers) {
        Previous previous{signalNumber, {}};
        if (sigaction(signalNumber, nullptr, &previous.action) != 0) continue;
        // Started with the signal ignored (nohup, say): it stays ignored.
        if (previous.action.sa_handler == SIG_IGN) continue;
        if (sigaction(signalNumber, &action, nullptr) == 0) previous_.push_back(previous);
    }
}

QuitOnSignal::~QuitOnSignal() {
    // The earlier actions come back before the pipe closes, so that a late signal does not reach a
    // handler without its descriptor.
    for (const Previous& previous : previous_) sigaction(previous.signalNumber, &previous.action, nullptr);
    delete notifier_;
    for (int& fd : gPipe) {
        if (fd >= 0) close(fd);
        fd = -1;
    }
}

void QuitOnSignal::ReadPipe() {
    unsigned char byte = 0;
    while (read(gPipe[0], &byte, 1) == 1) {
        // The first signal is kept: SIGINT (2) followed by SIGTERM (15) leaves 2.
        if (caught_ == 0) caught_ = byte;
    }
    if (caught_ != 0) Q_EMIT Caught(caught_);
}

// With the default action back, raise() ends the process by the signal itself, where that is its
// default, and the parent process can see which it was.
void QuitOnSignal::ReraiseCaught() {
    if (caught_ == 0) return;
    struct sigaction action = {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(caught_, &action, nullptr);
    raise(caught_);
}
