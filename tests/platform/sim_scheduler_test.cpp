/*
 * Drives a SimScheduler by hand and checks which blocks ran, in what order and at what virtual
 * time. Scheduling a block runs nothing by itself: the tests then move time with advance, run what
 * is due with runPending, or release held timers with endTracking. Timer tests mostly record
 * through Trace, which stamps each block with the clock as it runs. The last test switches the
 * serial queues to real threads and must wait for them before it reads their results.
 */
#include "platform/sim/sim_scheduler.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <thread>

namespace {

// What ran, and when on the virtual clock.
struct Trace {
    SimScheduler& clock;
    QStringList lines;
    std::function<void()> mark(const QString& name)
    {
        // The block keeps a pointer to this Trace, so the Trace must stay in place while the block
        // can still run. The clock is read when the block runs, not when mark is called. The
        // number is printed with six significant digits, so a sum such as 0.3 + 0.3 + 0.3 still
        // shows as 0.9.
        return [this, name] { lines.append(QStringLiteral("%1@%2").arg(name).arg(clock.now())); };
    }
};

} // namespace

TEST(SimScheduler, TimersRunInTimeOrderAndRepeatEachPeriod)
{
    SimScheduler s;
    Trace t { s, {} };
    s.after(0.5, t.mark("once"));
    s.after(0.2, t.mark("early"));
    // Beats are expected at whole multiples of 0.3, unmoved by the second argument; the one due at
    // 1.2 lies past the advance to 1.0.
    s.every(0.3, 0.05, t.mark("beat"));
    s.advance(1.0);
    EXPECT_EQ(t.lines, QStringList({ "early@0.2", "beat@0.3", "once@0.5", "beat@0.6", "beat@0.9" }));
    EXPECT_DOUBLE_EQ(s.now(), 1.0);
}

TEST(SimScheduler, SameDueTimeRunsInSchedulingOrder)
{
    SimScheduler s;
    Trace t { s, {} };
    s.after(0.15, t.mark("first"));
    s.after(0.15, t.mark("second"));
    s.after(0.15, t.mark("third"));
    // The end of an advance is inclusive: timers due exactly at 0.15 run.
    s.advance(0.15);
    EXPECT_EQ(t.lines, QStringList({ "first@0.15", "second@0.15", "third@0.15" }));
}

TEST(SimScheduler, BlocksPostedWhileAdvancingRunBeforeLaterTimers)
{
    SimScheduler s;
    Trace t { s, {} };
    s.after(0.1, [&] {
        t.mark("timer")();
        s.post(t.mark("posted"));
        // The delay counts from the running timer's time, 0.1 + 0.05 = 0.15, so advance must look
        // for the next due timer again after each block.
        s.after(0.05, t.mark("chained"));
    });
    s.after(0.2, t.mark("later"));
    s.advance(1);
    EXPECT_EQ(t.lines, QStringList({ "timer@0.1", "posted@0.1", "chained@0.15", "later@0.2" }));
}

TEST(SimScheduler, RunPendingRunsOnlyWhatIsDueNow)
{
    SimScheduler s;
    Trace t { s, {} };
    s.post(t.mark("posted"));
    s.after(0, t.mark("now"));
    s.after(0.1, t.mark("later"));
    s.runPending();
    EXPECT_EQ(t.lines, QStringList({ "posted@0", "now@0" }));
    EXPECT_TRUE(s.scheduledCount() == 1);
}

TEST(SimScheduler, CancelledTimersDoNotRunAndARepeatingTimerCanCancelItself)
{
    SimScheduler s;
    int once = 0;
    int beats = 0;
    const TimerId gone = s.after(0.5, [&] { ++once; });
    TimerId beat = 0;
    // The block reads beat by reference, because the id is known only once every has returned.
    // Without the cancel at the third beat, at 2.1, the advance to 10 would give 14 beats.
    beat = s.every(0.7, 0.15, [&] {
        if (++beats == 3) {
            s.cancel(beat);
        }
    });
    s.cancel(gone);
    s.advance(10);
    EXPECT_EQ(once, 0);
    EXPECT_EQ(beats, 3);
    EXPECT_FALSE(s.isScheduled(beat));
}

TEST(SimScheduler, TrackingHoldsDefaultTimersUntilItEnds)
{
    SimScheduler s;
    Trace t { s, {} };
    s.every(0.7, 0.15, t.mark("heartbeat"));
    // Common mode lets this timer run during tracking, while the two without a mode are held.
    s.after(0.3, t.mark("hover"), TimerMode::Common);
    s.after(0.2, t.mark("delayed"));
    s.beginTracking();
    s.advance(2.0);
    EXPECT_EQ(t.lines, QStringList({ "hover@0.3" }));
    s.endTracking();
    // Each held timer fires once at the release, in due order; the heartbeat then keeps its rhythm.
    EXPECT_EQ(t.lines, QStringList({ "hover@0.3", "delayed@2", "heartbeat@2" }));
    // The beats missed at 0.7 and 1.4 were merged into one at 2. The next stays on the multiples
    // of 0.7, at 2.1 and not 2.7.
    s.advance(0.5);
    EXPECT_EQ(t.lines.last(), "heartbeat@2.1");
}

TEST(SimScheduler, NestedTrackingEndsWithTheOuterLoop)
{
    SimScheduler s;
    int fired = 0;
    s.after(0.1, [&] { ++fired; });
    s.beginTracking();
    s.beginTracking();
    s.advance(1);
    // Tracking is counted: the first end only undoes the inner begin, so the timer overdue since
    // 0.1 stays held.
    s.endTracking();
    EXPECT_EQ(fired, 0);
    EXPECT_TRUE(s.isTracking());
    s.endTracking();
    EXPECT_EQ(fired, 1);
}

TEST(SimScheduler, ElapsedTimeMakesTimersLateNotLost)
{
    SimScheduler s;
    Trace t { s, {} };
    s.after(0.2, t.mark("due"));
    // Moves the clock without running anything, so the timer later records 0.5, when it ran, and
    // not 0.2, when it was due.
    s.elapse(0.5); // the main thread was blocked
    EXPECT_TRUE(t.lines.isEmpty());
    s.runPending();
    EXPECT_EQ(t.lines, QStringList({ "due@0.5" }));
}

TEST(SimScheduler, WallClockFollowsTheVirtualClock)
{
    SimScheduler s;
    const QDateTime start(QDate(2025, 1, 31), QTime(23, 59, 30));
    s.setDateTime(start);
    s.advance(45);
    EXPECT_EQ(s.currentDateTime(), start.addSecs(45));
}

// A wait for a time of day runs when the wall clock reaches it, or at once when the clock is set.
TEST(SimScheduler, AWallClockWaitEndsAtItsTimeOrWhenTheClockIsSet)
{
    SimScheduler s;
    const QDateTime start(QDate(2025, 1, 31), QTime(23, 59, 30));
    s.setDateTime(start);
    QList<double> ran;
    s.atWallClock(start.addSecs(30).toMSecsSinceEpoch(), [&] { ran.append(s.now()); });
    s.advance(29.5);
    EXPECT_TRUE(ran.isEmpty());
    s.advance(1);
    EXPECT_EQ(ran, QList<double> { 30.0 });
    s.atWallClock(start.addSecs(90).toMSecsSinceEpoch(), [&] { ran.append(s.now()); });
    s.advance(10);
    // Setting the clock back ends the wait although its time is still ahead. Virtual time does not
    // move with it, so the block records 30.5 + 10 = 40.5.
    s.setDateTime(start.addSecs(-3600));
    s.runPending();
    EXPECT_EQ(ran, (QList<double> { 30.0, 40.5 }));
    s.advance(3600);
    EXPECT_EQ(ran.size(), 2) << "ran once";
}

TEST(SimScheduler, SerialQueueRunsInOrderWhenTheTestSaysSo)
{
    SimScheduler s;
    QStringList ran;
    auto q = s.serialQueue("scan", Scheduler::Priority::Utility);
    q->async([&] { ran.append("a"); });
    q->async([&] {
        ran.append("b");
        s.post([&] { ran.append("back on main"); });
    });
    EXPECT_TRUE(ran.isEmpty());
    // One call runs both queued blocks and also the block that the second one posts.
    s.runPending();
    EXPECT_EQ(ran, QStringList({ "a", "b", "back on main" }));
}

TEST(SimScheduler, SerialQueueOnRealThreadsRunsOffTheCallingThread)
{
    SimScheduler s;
    s.setQueueMode(SimScheduler::QueueMode::Threads);
    auto q = s.serialQueue("scan", Scheduler::Priority::UserInitiated);
    std::thread::id worker;
    QList<int> order;
    for (int i = 0; i < 100; ++i) {
        q->async([&, i] {
            worker = std::this_thread::get_id();
            order.append(i);
        });
    }
    // The blocks write worker and order without a lock, so both may be read only after this wait.
    s.waitForQueues();
    EXPECT_NE(worker, std::this_thread::get_id());
    ASSERT_EQ(order.size(), 100);
    EXPECT_TRUE(std::is_sorted(order.begin(), order.end()));
}
