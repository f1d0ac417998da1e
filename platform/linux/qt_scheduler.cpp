#include "qt_scheduler.h"

#include "platform/port/thread_handoff.h"

#include <QThreadPool>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace {

// One thread, so that blocks run one after another in the order given.
class PoolQueue : public WorkQueue {
public:
    PoolQueue(const QString& label, Scheduler::Priority priority)
    {
        m_pool.setObjectName(label);
        m_pool.setMaxThreadCount(1);
        m_pool.setThreadPriority(
            priority == Scheduler::Priority::Utility ? QThread::LowPriority : QThread::NormalPriority);
    }
    ~PoolQueue() override { m_pool.waitForDone(); }

    void async(std::function<void()> block) override { handoff::start(m_pool, std::move(block)); }

private:
    QThreadPool m_pool;
};

int milliseconds(double seconds)
{
    if (!(seconds > 0)) {
        return 0;
    }
    return int(std::min(std::ceil(seconds * 1000.0), double(std::numeric_limits<int>::max())));
}

} // namespace

QtScheduler::QtScheduler()
{
    m_clock.start();
}

QtScheduler::~QtScheduler()
{
    for (Timer& t : m_timers) {
        if (!t.shared) {
            delete t.timer;
        }
    }
    for (auto it = m_sharers.cbegin(); it != m_sharers.cend(); ++it) {
        delete it.key();
    }
}

int QtScheduler::wakeTimers() const
{
    int solo = 0;
    for (const Timer& t : m_timers) {
        solo += t.shared ? 0 : 1;
    }
    return solo + int(m_sharers.size());
}

QTimer* QtScheduler::sharedTimer(int intervalMs, int toleranceMs, bool* skipNext) const
{
    for (auto it = m_sharers.cbegin(); it != m_sharers.cend(); ++it) {
        QTimer* timer = it.key();
        if (timer->interval() != intervalMs || !timer->isActive()) {
            continue;
        }
        const int remaining = timer->remainingTime();
        if (remaining >= intervalMs - toleranceMs) {
            *skipNext = false;
            return timer;
        }
        if (remaining <= toleranceMs) {
            *skipNext = true;
            return timer;
        }
    }
    return nullptr;
}

void QtScheduler::sharedFired(QTimer* timer)
{
    // A copy: a block may cancel itself or another, or add one.
    const std::vector<TimerId> ids = m_sharers.value(timer);
    for (TimerId id : ids) {
        auto it = m_timers.find(id);
        if (it == m_timers.end()) {
            continue;
        }
        if (std::exchange(it->skipNext, false)) {
            continue;
        }
        fired(id);
    }
}

void QtScheduler::post(std::function<void()> block)
{
    handoff::post(&m_context, std::move(block));
}

TimerId QtScheduler::after(double seconds, std::function<void()> block, TimerMode mode)
{
    return add(seconds, 0, false, std::move(block), mode);
}

TimerId QtScheduler::every(double interval, double tolerance, std::function<void()> block, TimerMode mode)
{
    return add(interval, tolerance, true, std::move(block), mode);
}

TimerId QtScheduler::add(
    double seconds, double tolerance, bool repeats, std::function<void()> block, TimerMode mode)
{
    const TimerId id = m_nextId++;
    if (repeats && tolerance > 0) {
        const int intervalMs = milliseconds(seconds);
        const int toleranceMs = milliseconds(tolerance);
        bool skipNext = false;
        QTimer* timer = sharedTimer(intervalMs, toleranceMs, &skipNext);
        if (!timer) {
            timer = new QTimer(&m_context);
            timer->setTimerType(Qt::CoarseTimer);
            timer->setInterval(intervalMs);
            QObject::connect(timer, &QTimer::timeout, &m_context, [this, timer] { sharedFired(timer); });
            timer->start();
        }
        m_sharers[timer].push_back(id);
        m_timers.insert(id, Timer { timer, std::move(block), mode, repeats, true, skipNext });
        return id;
    }
    auto* timer = new QTimer(&m_context);
    timer->setSingleShot(!repeats);
    timer->setTimerType(tolerance > 0 ? Qt::CoarseTimer : Qt::PreciseTimer);
    timer->setInterval(milliseconds(seconds));
    QObject::connect(timer, &QTimer::timeout, &m_context, [this, id] { fired(id); });
    m_timers.insert(id, Timer { timer, std::move(block), mode, repeats, false, false });
    timer->start();
    return id;
}

void QtScheduler::fired(TimerId id)
{
    auto it = m_timers.find(id);
    if (it == m_timers.end()) {
        return;
    }
    if (tracking() && it->mode == TimerMode::Default) {
        // Held until the tracking ends; a repeating timer that comes due again meanwhile fires once.
        if (std::find(m_held.begin(), m_held.end(), id) == m_held.end()) {
            m_held.push_back(id);
        }
        return;
    }
    run(id);
}

void QtScheduler::run(TimerId id)
{
    auto it = m_timers.find(id);
    if (it == m_timers.end()) {
        return;
    }
    // A copy: the block may cancel its own timer.
    const std::function<void()> block = it->block;
    if (!it->repeats) {
        it->timer->deleteLater();
        m_timers.erase(it);
    }
    block();
}

void QtScheduler::cancel(TimerId id)
{
    auto it = m_timers.find(id);
    if (it == m_timers.end()) {
        return;
    }
    if (it->shared) {
        auto sharers = m_sharers.find(it->timer);
        if (sharers != m_sharers.end()) {
            std::erase(*sharers, id);
            if (sharers->empty()) {
                it->timer->stop();
                it->timer->deleteLater();
                m_sharers.erase(sharers);
            }
        }
    } else {
        it->timer->stop();
        it->timer->deleteLater();
    }
    m_timers.erase(it);
    std::erase(m_held, id);
}

void QtScheduler::beginTracking()
{
    ++m_trackingDepth;
}

void QtScheduler::endTracking()
{
    if (m_trackingDepth == 0) {
        return;
    }
    if (--m_trackingDepth > 0) {
        return;
    }
    const std::vector<TimerId> held = std::exchange(m_held, {});
    for (TimerId id : held) {
        if (tracking()) {
            // A held block began tracking again: the rest waits for that to end.
            m_held.push_back(id);
            continue;
        }
        run(id);
    }
}

double QtScheduler::now() const
{
    return double(m_clock.nsecsElapsed()) / 1e9;
}

QDateTime QtScheduler::currentDateTime() const
{
    return QDateTime::currentDateTime();
}

qint64 QtScheduler::currentMSecsSinceEpoch() const
{
    // The local time would stat the zone file (/etc/localtime) on each call.
    return QDateTime::currentMSecsSinceEpoch();
}

std::shared_ptr<WorkQueue> QtScheduler::serialQueue(const QString& label, Priority priority)
{
    return std::make_shared<PoolQueue>(label, priority);
}
