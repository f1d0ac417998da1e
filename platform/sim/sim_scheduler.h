#pragma once

#include "platform/port/scheduler.h"

#include <QDateTime>
#include <QList>
#include <QSet>

#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

// The main queue and its timers on a virtual clock: nothing runs until a test says so, and a
// 10 s timer takes no real time.
//
// - advance(seconds) moves the clock forward and runs, in time order, every posted block and every
//   timer or delayed block that falls due on the way (same due time: the one scheduled first). A
//   repeating timer fires each time its period passes. Blocks posted while advancing run before
//   the next later timer.
// - runPending() runs posted blocks and whatever is already due, without moving the clock.
// - elapse(seconds) moves the clock without running anything: the main thread was blocked (a hung
//   application's Accessibility call). Overdue timers then run, late, at the next advance or
//   runPending, as they would on a real run loop.
// - While tracking, default-mode timers and delayed blocks that fall due wait; endTracking runs
//   them (once each; a repeating timer then goes on from the present). Common-mode ones and
//   posted blocks run all the same.
//
// Serial work queues run their blocks, in order, when the test calls runPending() or advance(),
// on the calling thread (QueueMode::Inline, the default). QueueMode::Threads runs each queue on a
// real thread of its own, for tests that prove a port is safe from background threads;
// waitForQueues() then waits until every queue is idle.
//
// post() and the queues' async() may be called from any thread; everything else from the test's.
class SimScheduler final : public Scheduler {
public:
    SimScheduler();
    ~SimScheduler() override;

    void post(std::function<void()> block) override;
    TimerId after(double seconds, std::function<void()> block, TimerMode mode = TimerMode::Default) override;
    TimerId every(double interval, double tolerance, std::function<void()> block,
        TimerMode mode = TimerMode::Default) override;
    void cancel(TimerId id) override;
    void beginTracking() override;
    void endTracking() override;
    double now() const override;
    QDateTime currentDateTime() const override;
    // Due when the virtual wall clock reaches the time; a setDateTime() before then makes it due at
    // once, as a set clock does on the system.
    TimerId atWallClock(qint64 msecsSinceEpoch, std::function<void()> block) override;
    std::shared_ptr<WorkQueue> serialQueue(const QString& label, Priority priority) override;

    void advance(double seconds);
    void runPending();
    void elapse(double seconds);

    bool isTracking() const;
    // Timers and delayed blocks that have not run (or, repeating, not been cancelled).
    int scheduledCount() const;
    bool isScheduled(TimerId id) const;
    // The wall clock at virtual time 0; currentDateTime() is this plus now(). The wall clock's timers
    // (atWallClock) fall due at once.
    void setDateTime(const QDateTime& atZero);

    enum class QueueMode { Inline, Threads };
    void setQueueMode(QueueMode mode);
    void waitForQueues();
    // Ends every queue: what runs finishes, what waits is dropped, later blocks are ignored.
    void stopQueues();

private:
    struct Timer {
        TimerId id = 0;
        double due = 0;
        double interval = 0; // 0: runs once
        TimerMode mode = TimerMode::Default;
        std::shared_ptr<std::function<void()>> block;
    };
    class Queue;
    friend class Queue;

    std::optional<Timer> takeNextDue(double limit);
    bool runOnePosted();
    void runTimer(Timer t);
    void forEachQueue(const std::function<void(Queue&)>& f);

    mutable std::recursive_mutex m_mutex;
    double m_now = 0;
    QDateTime m_atZero;
    TimerId m_nextId = 1;
    quint64 m_seq = 0;
    // Keyed by (due, order of scheduling).
    std::map<std::pair<double, quint64>, Timer> m_timers;
    std::deque<std::function<void()>> m_posted;
    int m_tracking = 0;
    QList<Timer> m_held;
    QSet<TimerId> m_wallTimers; // made by atWallClock; some may have run or been cancelled
    QueueMode m_queueMode = QueueMode::Inline;
    QList<std::weak_ptr<Queue>> m_queues;
};
