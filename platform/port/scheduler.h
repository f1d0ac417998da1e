#pragma once

#include <QDateTime>
#include <QString>

#include <algorithm>
#include <functional>
#include <memory>

using TimerId = quint64;

// Default timers wait while a mouse-tracking loop runs (a button held down, a menu open);
// common-mode timers fire all the same.
enum class TimerMode { Default, Common };

// A background serial queue: blocks run one after another, off the main thread.
class WorkQueue {
public:
    virtual ~WorkQueue() = default;
    virtual void async(std::function<void()> block) = 0;
};

class Scheduler {
public:
    virtual ~Scheduler() = default;

    // The main queue.
    virtual void post(std::function<void()> block) = 0;
    virtual TimerId after(double seconds, std::function<void()> block, TimerMode mode = TimerMode::Default)
        = 0;
    virtual TimerId every(
        double interval, double tolerance, std::function<void()> block, TimerMode mode = TimerMode::Default)
        = 0;
    virtual void cancel(TimerId id) = 0;

    // While tracking, default-mode timers and delayed blocks hold until the tracking ends.
    virtual void beginTracking() = 0;
    virtual void endTracking() = 0;

    // Monotonic seconds, for intervals.
    virtual double now() const = 0;
    // The wall clock, for what a user reads (the bar's clock, file names).
    virtual QDateTime currentDateTime() const = 0;
    // The wall clock as milliseconds since the epoch: no time zone is looked up, so a caller that
    // only needs to know whether a minute has passed does not read the zone on every call.
    virtual qint64 currentMSecsSinceEpoch() const { return currentDateTime().toMSecsSinceEpoch(); }

    // Runs block once when the wall clock reaches msecsSinceEpoch, and sooner, once, when the wall
    // clock is set meanwhile or the machine wakes from sleep: the caller then works out again what
    // time of day it waits for. cancel() ends it. Where the system does not tell of a set clock, the
    // block runs at the latest after unwatchedWallClock seconds.
    virtual TimerId atWallClock(qint64 msecsSinceEpoch, std::function<void()> block)
    {
        const double wait = double(msecsSinceEpoch - currentMSecsSinceEpoch()) / 1000.0;
        return after(std::clamp(wait, 0.0, unwatchedWallClock), std::move(block));
    }
    static constexpr double unwatchedWallClock = 5.0;

    enum class Priority { Utility, UserInitiated };
    virtual std::shared_ptr<WorkQueue> serialQueue(const QString& label, Priority priority) = 0;
};
