/*
 * Checks that handoff::start runs a block on a pool thread and that handoff::post delivers blocks
 * to the thread of a context object. Posted blocks need that thread to handle events, so the tests
 * pump the event loop through runEventsUntil before they look at the results.
 */
#include "platform/port/thread_handoff.h"

#include <QDeadlineTimer>
#include <QList>
#include <QThread>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <atomic>

namespace {

// Handles events until done() holds, within a bound that only a hang reaches.
template <typename Done> bool runEventsUntil(Done done)
{
    QDeadlineTimer deadline(10000);
    while (!done() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
    return done();
}

} // namespace

TEST(ThreadHandoffTest, ABlockStartedInAPoolRunsOnAnotherThread)
{
    QThreadPool pool;
    // Atomic because the pool's thread writes it; null afterwards would mean that the block did
    // not run.
    std::atomic<QThread*> ranOn { nullptr };
    handoff::start(pool, [&] { ranOn = QThread::currentThread(); });
    pool.waitForDone();
    ASSERT_NE(ranOn.load(), nullptr);
    EXPECT_NE(ranOn.load(), QThread::currentThread());
}

TEST(ThreadHandoffTest, BlocksPostedFromAWorkerRunOnceEachOnTheContextsThreadInOrder)
{
    QObject context;
    QList<int> seen;
    QList<QThread*> threads;
    QThreadPool pool;
    handoff::start(pool, [&] {
        for (int i = 0; i < 3; ++i) {
            handoff::post(&context, [&, i] {
                seen << i;
                threads << QThread::currentThread();
            });
        }
    });
    // This only ensures that the three posts were made. Their blocks wait for this thread's event
    // loop, so the lists are touched by one thread.
    pool.waitForDone();
    ASSERT_TRUE(runEventsUntil([&] { return seen.size() >= 3; }));
    // One more round, so that a block delivered twice would show up as a fourth entry.
    QCoreApplication::processEvents();
    EXPECT_EQ(seen, QList<int>({ 0, 1, 2 }));
    for (QThread* t : std::as_const(threads)) {
        EXPECT_EQ(t, QThread::currentThread());
    }
}

TEST(ThreadHandoffTest, ABlockPostedToAContextDestroyedBeforeItRunsIsDropped)
{
    bool ran = false;
    {
        QObject context;
        handoff::post(&context, [&] { ran = true; });
    }
    // Posted afterwards, so handled afterwards: once it has run, the first had its turn.
    QObject witness;
    bool witnessRan = false;
    handoff::post(&witness, [&] { witnessRan = true; });
    ASSERT_TRUE(runEventsUntil([&] { return witnessRan; }));
    EXPECT_FALSE(ran);
}
