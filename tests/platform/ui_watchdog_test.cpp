/*
 * Checks that UiWatchdog reports a thread that stays away from its event loop, and leaves alone
 * one that keeps handling events or waits inside an Allow scope.
 */
#include "ui_watchdog.h"

#include <QElapsedTimer>
#include <QThread>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

namespace {

void runEventsFor(int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(2);
    }
}

} // namespace

TEST(UiWatchdogTest, ABlockedUiThreadFailsTheTest)
{
    // The watchdog lives entirely inside the statement, so a failure raised as late as its
    // destructor is still caught here.
    EXPECT_NONFATAL_FAILURE(
        {
            UiWatchdog dog;
            runEventsFor(30);
            QThread::msleep(400);
            runEventsFor(30);
        },
        "did not return to its event loop");
}

TEST(UiWatchdogTest, AThreadThatKeepsHandlingEventsPasses)
{
    UiWatchdog dog;
    runEventsFor(300);
    EXPECT_LT(dog.longestStall().count(), 100);
}

TEST(UiWatchdogTest, TheTestsOwnWaitsAreAllowed)
{
    UiWatchdog dog;
    runEventsFor(30);
    {
        UiWatchdog::Allow waiting(dog);
        QThread::msleep(300);
        runEventsFor(20);
    }
    runEventsFor(30);
    EXPECT_LT(dog.longestStall().count(), 100);
}
