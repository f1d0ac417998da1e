#include "qt_scheduler.h"

#include "platform/port/thread_handoff.h"

#include <QSocketNotifier>
#include <QThreadPool>
#include <QTimer>

#include <sys/timerfd.h>
#include <unistd.h>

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
    m_sharedWake = new QTimer(&m_context);
    m_sharedWake->setSingleShot(true);
    // The wake's time is worked out here from every sharer's slack; a coarse timer would add
    // slack of its own and miss the others' wakes.
    m_sharedWake->setTimerType(Qt::PreciseTimer);
    QObject::connect(m_sharedWake, &QTimer::timeout, &m_context, [this] { sharedFired(); });
}

QtScheduler::~QtScheduler()
{
    for (Timer& t : m_timers) {
        delete t.timer;
        if (t.wall) {
            const int fd = int(t.wall->socket());
            delete t.wall;
            ::close(fd);
        }
    }
    delete m_sharedWake;
}

int QtScheduler::wakeTimers() const
{
    int solo = 0;
    for (const Timer& t : m_timers) {
        solo += t.shared ? 0 : 1;
    }
    return solo + (m_grid.empty() ? 0 : 1);
}

void QtScheduler::armSharedWake()
{
    const std::optional<double> wake = m_grid.nextWake();
    if (!wake) {
        m_sharedWake->stop();
        return;
    }
    m_sharedWake->start(milliseconds(*wake - now()));
}

void QtScheduler::sharedFired()
{
    // Each block is looked up as it comes: an earlier one may cancel a later one, or add one.
    const std::vector<TimerId> due = m_grid.takeDue(now());
    for (TimerId id : due) {
        fired(id);
    }
    armSharedWake();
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
        m_timers.insert(id, Timer { nullptr, std::move(block), mode, repeats, true });
        m_grid.add(id, now(), seconds, tolerance);
        armSharedWake();
        return id;
    }
    auto* timer = new QTimer(&m_context);
    timer->setSingleShot(!repeats);
    timer->setTimerType(tolerance > 0 ? Qt::CoarseTimer : Qt::PreciseTimer);
    timer->setInterval(milliseconds(seconds));
    QObject::connect(timer, &QTimer::timeout, &m_context, [this, id] { fired(id); });
    m_timers.insert(id, Timer { timer, std::move(block), mode, repeats, false });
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
        release(*it);
        m_timers.erase(it);
    }
    block();
}

void QtScheduler::release(const Timer& t)
{
    if (t.timer) {
        t.timer->stop();
        t.timer->deleteLater();
    }
    if (t.wall) {
        t.wall->setEnabled(false);
        ::close(int(t.wall->socket()));
        t.wall->deleteLater();
    }
}

TimerId QtScheduler::atWallClock(qint64 msecsSinceEpoch, std::function<void()> block)
{
    const int fd = timerfd_create(CLOCK_REALTIME, TFD_NONBLOCK | TFD_CLOEXEC);
    if (fd < 0) {
        return Scheduler::atWallClock(msecsSinceEpoch, std::move(block));
    }
    // Absolute, so that it ends on time after a sleep (the monotonic clock stands still in one);
    // cancelled on a set clock, which ends the wait as its time would.
    const qint64 at = std::max<qint64>(msecsSinceEpoch, 1);
    itimerspec spec {};
    spec.it_value.tv_sec = time_t(at / 1000);
    spec.it_value.tv_nsec = long(at % 1000) * 1000000L;
    if (timerfd_settime(fd, TFD_TIMER_ABSTIME | TFD_TIMER_CANCEL_ON_SET, &spec, nullptr) != 0) {
        ::close(fd);
        return Scheduler::atWallClock(msecsSinceEpoch, std::move(block));
    }
    const TimerId id = m_nextId++;
    auto* notifier = new QSocketNotifier(fd, QSocketNotifier::Read, &m_context);
    QObject::connect(notifier, &QSocketNotifier::activated, &m_context, [this, id, notifier] {
        // Read (the count, or ECANCELED for a set clock) and stop listening: the descriptor stays
        // readable otherwise, and a timer held while tracking would wake the loop again and again.
        quint64 expirations = 0;
        [[maybe_unused]] const ssize_t got
            = ::read(int(notifier->socket()), &expirations, sizeof expirations);
        notifier->setEnabled(false);
        fired(id);
    });
    m_timers.insert(id, Timer { nullptr, std::move(block), TimerMode::Default, false, false, notifier });
    return id;
}

void QtScheduler::cancel(TimerId id)
{
    auto it = m_timers.find(id);
    if (it == m_timers.end()) {
        return;
    }
    if (it->shared) {
        m_grid.remove(id);
        armSharedWake();
    } else {
        release(*it);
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
