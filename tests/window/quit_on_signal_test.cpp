// SPDX-License-Identifier: GPL-3.0-or-later
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <csignal>

#include "quit_on_signal.h"

namespace {

// Raises real signals in the test process and checks that QuitOnSignal reports them through its
// Caught signal, restores earlier handlers when destroyed and leaves ignored signals alone.
// Handlers belong to the whole process, so the tests that install their own for SIGHUP set it back
// to the default before they end.
volatile std::sig_atomic_t gEarlierHandlerRan = 0;
void EarlierHandler(int) { gEarlierHandlerRan = 1; }

// The handler only wakes the event loop, which then reports the signal.
TEST(QuitOnSignal, ReportsEachSignalThroughTheEventLoop) {
    for (int signalNumber : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signalNumber);
        QuitOnSignal quit({SIGINT, SIGTERM, SIGHUP});
        QSignalSpy caught(&quit, &QuitOnSignal::Caught);
        std::raise(signalNumber);
        EXPECT_EQ(caught.count(), 0);  // not inside the handler
        ASSERT_TRUE(caught.wait(2000));
        EXPECT_EQ(caught.at(0).at(0).toInt(), signalNumber);
        EXPECT_EQ(quit.caughtSignal(), signalNumber);
    }
}

TEST(QuitOnSignal, PutsTheEarlierHandlersBack) {
    std::signal(SIGHUP, EarlierHandler);
    { QuitOnSignal quit({SIGHUP}); }
    // The guard's scope has closed, so this raise must reach EarlierHandler; under the default
    // action SIGHUP would end the test program.
    std::raise(SIGHUP);
    EXPECT_EQ(gEarlierHandlerRan, 1);
    std::signal(SIGHUP, SIG_DFL);
}

TEST(QuitOnSignal, LeavesAnIgnoredSignalIgnored) {
    std::signal(SIGHUP, SIG_IGN);
    {
        QuitOnSignal quit({SIGHUP});
        QSignalSpy caught(&quit, &QuitOnSignal::Caught);
        std::raise(SIGHUP);
        EXPECT_FALSE(caught.wait(200));
    }
    // std::signal returns the handler it replaces, so one call both checks that SIG_IGN survived
    // and resets SIGHUP.
    EXPECT_EQ(std::signal(SIGHUP, SIG_DFL), SIG_IGN);
}

TEST(QuitOnSignal, ReraiseWithoutASignalDoesNothing) {
    QuitOnSignal quit({SIGTERM});
    quit.ReraiseCaught();
    EXPECT_EQ(quit.caughtSignal(), 0);
}

TEST(QuitOnSignalDeathTest, ReraiseEndsTheProcessByTheCaughtSignal) {
    // The exit(0) in the statement below is reached only if ReraiseCaught returns, and then
    // KilledBySignal does not match.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            QuitOnSignal quit({SIGTERM});
            QSignalSpy caught(&quit, &QuitOnSignal::Caught);
            std::raise(SIGTERM);
            caught.wait(2000);
            quit.ReraiseCaught();
            std::exit(0);
        },
        ::testing::KilledBySignal(SIGTERM), "");
}

}  // namespace
