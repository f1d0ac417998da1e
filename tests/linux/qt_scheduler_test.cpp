#include "platform/linux/qt_scheduler.h"

#include <QCoreApplication>
#include <QStringList>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <thread>

using namespace Qt::StringLiterals;

// The real scheduler runs on Qt's event loop: these tests spin it until what they wait for has
// happened (bounded by QTest::qWaitFor's time-out), and never assert how long it took.

TEST(QtScheduler, PostedBlocksRunInOrderOnTheMainThread)
{
    QtScheduler s;
    QStringList order;
    QThread* ran = nullptr;
    s.post([&] { order.append(u"a"_s); });
    s.post([&] {
        order.append(u"b"_s);
        ran = QThread::currentThread();
    });
    EXPECT_TRUE(order.isEmpty()) << "post runs later, not inside the call";
    ASSERT_TRUE(QTest::qWaitFor([&] { return order.size() == 2; }));
    EXPECT_EQ(order, (QStringList { u"a"_s, u"b"_s }));
    EXPECT_EQ(ran, QCoreApplication::instance()->thread());
}

TEST(QtScheduler, PostFromABackgroundThreadRunsOnTheMainThread)
{
    QtScheduler s;
    std::atomic<QThread*> ran = nullptr;
    std::thread worker([&] { s.post([&] { ran = QThread::currentThread(); }); });
    worker.join();
    ASSERT_TRUE(QTest::qWaitFor([&] { return ran.load() != nullptr; }));
    EXPECT_EQ(ran.load(), QCoreApplication::instance()->thread());
}

TEST(QtScheduler, DelayedBlocksRunOnceAndCancelledOnesNever)
{
    QtScheduler s;
    int ran = 0;
    int cancelled = 0;
    s.after(0, [&] { ++ran; });
    const TimerId id = s.after(0, [&] { ++cancelled; });
    s.cancel(id);
    int marker = 0;
    s.after(0.001, [&] { ++marker; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return marker == 1; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(ran, 1);
    EXPECT_EQ(cancelled, 0);
}

TEST(QtScheduler, RepeatingTimerFiresUntilCancelledEvenFromItsOwnBlock)
{
    QtScheduler s;
    int fired = 0;
    TimerId id = 0;
    id = s.every(0.001, 0.0005, [&] {
        if (++fired == 3) {
            s.cancel(id);
        }
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return fired >= 3; }));
    int marker = 0;
    s.after(0.01, [&] { ++marker; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return marker == 1; }));
    EXPECT_EQ(fired, 3);
}

// Repeating timers that allow slack share a wake, whatever their periods: each still runs once a
// period, until cancelled, and cancelling one leaves the others running. A timer without slack
// keeps a wake of its own.
TEST(QtScheduler, RepeatingTimersWithSlackShareAWake)
{
    QtScheduler s;
    const int before = s.wakeTimers();
    int a = 0;
    int b = 0;
    int c = 0;
    int precise = 0;
    int other = 0;
    const TimerId first = s.every(0.3, 0.15, [&] { ++a; });
    s.every(0.3, 0.15, [&] { ++b; });
    s.every(0.3, 0.15, [&] { ++c; });
    s.every(0.3, 0, [&] { ++precise; });
    const TimerId longer = s.every(0.5, 0.15, [&] { ++other; });
    EXPECT_EQ(s.wakeTimers() - before, 2);
    ASSERT_TRUE(QTest::qWaitFor([&] { return a >= 2 && b >= 2 && c >= 2 && precise >= 2 && other >= 2; }));
    // Run together, they keep step.
    EXPECT_LE(std::abs(a - b), 1);
    EXPECT_LE(std::abs(b - c), 1);
    s.cancel(first);
    const int aThen = a;
    const int bThen = b;
    ASSERT_TRUE(QTest::qWaitFor([&] { return b >= bThen + 2; }));
    EXPECT_EQ(a, aThen);
    EXPECT_EQ(s.wakeTimers() - before, 2);
    // The longer period kept running beside them, and still does alone.
    s.cancel(longer);
    const int otherThen = other;
    EXPECT_GE(otherThen, 2);
    const int cThen = c;
    ASSERT_TRUE(QTest::qWaitFor([&] { return c >= cThen + 2; }));
    EXPECT_EQ(other, otherThen);
}

TEST(QtScheduler, TrackingHoldsDefaultModeTimersOnly)
{
    QtScheduler s;
    QStringList order;
    s.beginTracking();
    s.after(0, [&] { order.append(u"default"_s); });
    s.after(
        0, [&] { order.append(u"common"_s); }, TimerMode::Common);
    ASSERT_TRUE(QTest::qWaitFor([&] { return order.contains(u"common"_s); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(order, QStringList { u"common"_s });
    s.endTracking();
    EXPECT_EQ(order, (QStringList { u"common"_s, u"default"_s }));
}

TEST(QtScheduler, HeldTimerCancelledDuringTrackingNeverRuns)
{
    QtScheduler s;
    int ran = 0;
    bool common = false;
    s.beginTracking();
    const TimerId id = s.after(0, [&] { ++ran; });
    s.after(
        0, [&] { common = true; }, TimerMode::Common);
    ASSERT_TRUE(QTest::qWaitFor([&] { return common; }));
    s.cancel(id);
    s.endTracking();
    EXPECT_EQ(ran, 0);
}

// A wait on the wall clock runs once its time of day has come, not before, and not at all when
// cancelled; one held while tracking runs once the tracking ends.
TEST(QtScheduler, AWallClockWaitRunsAtItsTimeOfDay)
{
    QtScheduler s;
    const qint64 due = s.currentMSecsSinceEpoch() + 150;
    qint64 ranAt = 0;
    int cancelled = 0;
    s.atWallClock(due, [&] { ranAt = s.currentMSecsSinceEpoch(); });
    s.cancel(s.atWallClock(due, [&] { ++cancelled; }));
    ASSERT_TRUE(QTest::qWaitFor([&] { return ranAt != 0; }));
    EXPECT_GE(ranAt, due);
    QCoreApplication::processEvents();
    EXPECT_EQ(cancelled, 0);

    int held = 0;
    bool common = false;
    s.beginTracking();
    s.atWallClock(s.currentMSecsSinceEpoch() + 20, [&] { ++held; });
    s.after(
        0.2, [&] { common = true; }, TimerMode::Common);
    ASSERT_TRUE(QTest::qWaitFor([&] { return common; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(held, 0);
    s.endTracking();
    EXPECT_EQ(held, 1);
    QCoreApplication::processEvents();
    EXPECT_EQ(held, 1) << "its descriptor, read and let go, wakes nothing again";
}

TEST(QtScheduler, SerialQueueRunsBlocksInOrderOffTheMainThread)
{
    QtScheduler s;
    auto queue = s.serialQueue(u"test"_s, Scheduler::Priority::Utility);
    std::mutex mutex;
    std::vector<int> order;
    std::atomic<bool> offMain = true;
    QThread* main = QThread::currentThread();
    for (int i = 0; i < 200; ++i) {
        queue->async([&, i] {
            if (QThread::currentThread() == main) {
                offMain = false;
            }
            std::lock_guard lock(mutex);
            order.push_back(i);
        });
    }
    queue.reset(); // waits for what was given
    ASSERT_EQ(order.size(), 200u);
    for (int i = 0; i < 200; ++i) {
        ASSERT_EQ(order[size_t(i)], i);
    }
    EXPECT_TRUE(offMain);
}

TEST(QtScheduler, ClockNeverGoesBack)
{
    QtScheduler s;
    double last = s.now();
    EXPECT_GE(last, 0);
    for (int i = 0; i < 1000; ++i) {
        const double t = s.now();
        ASSERT_GE(t, last);
        last = t;
    }
    EXPECT_TRUE(s.currentDateTime().isValid());
}
