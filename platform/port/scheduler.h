#pragma once

#include <QDateTime>
#include <QString>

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

    enum class Priority { Utility, UserInitiated };
    virtual std::shared_ptr<WorkQueue> serialQueue(const QString& label, Priority priority) = 0;
};
