#pragma once

#include "platform/linux/wake_grid.h"
#include "platform/port/scheduler.h"

#include <QElapsedTimer>
#include <QHash>
#include <QObject>

#include <vector>

class QSocketNotifier;
class QTimer;

// The scheduler on Qt's event loop. The main queue is the thread this object lives in (the GUI
// thread); post() may be called from any thread, the rest from the main thread only.
class QtScheduler : public Scheduler {
public:
    QtScheduler();
    ~QtScheduler() override;

    void post(std::function<void()> block) override;
    TimerId after(double seconds, std::function<void()> block, TimerMode mode = TimerMode::Default) override;
    TimerId every(double interval, double tolerance, std::function<void()> block,
        TimerMode mode = TimerMode::Default) override;
    void cancel(TimerId id) override;
    void beginTracking() override;
    void endTracking() override;
    double now() const override;
    QDateTime currentDateTime() const override;
    qint64 currentMSecsSinceEpoch() const override;
    // A timer of the kernel's on the wall clock (timerfd), which also ends when the clock is set or
    // the machine resumes from sleep; the base's bounded wait where none can be made.
    TimerId atWallClock(qint64 msecsSinceEpoch, std::function<void()> block) override;
    std::shared_ptr<WorkQueue> serialQueue(const QString& label, Priority priority) override;

    bool tracking() const { return m_trackingDepth > 0; }
    // How many timers are armed: each is a wake of its own. All repeating timers that allow slack,
    // of whatever periods, share one, which wakes for as many of them at once as their slack allows.
    int wakeTimers() const;

private:
    struct Timer {
        QTimer* timer = nullptr;
        std::function<void()> block;
        TimerMode mode = TimerMode::Default;
        bool repeats = false;
        bool shared = false; // runs on the shared wake (timer is null)
        QSocketNotifier* wall = nullptr; // a wall clock's timer: its descriptor (timer is null)
    };

    TimerId add(double seconds, double tolerance, bool repeats, std::function<void()> block, TimerMode mode);
    void sharedFired();
    void armSharedWake();
    void fired(TimerId id);
    void run(TimerId id);
    // Ends what waits for a timer that is done with: its QTimer or wall clock descriptor.
    static void release(const Timer& t);

    QObject m_context;
    QElapsedTimer m_clock;
    QHash<TimerId, Timer> m_timers;
    WakeGrid m_grid; // the repeating timers with slack
    QTimer* m_sharedWake = nullptr;
    std::vector<TimerId> m_held; // came due while tracking, in the order they did
    TimerId m_nextId = 1;
    int m_trackingDepth = 0;
};
