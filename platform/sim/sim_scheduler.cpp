/*
 * Runs main-queue blocks, timers and serial work queues against a clock that moves only in
 * advance() and elapse(). Posted blocks wait in m_posted and timers in m_timers, ordered by due
 * time and then by scheduling order; advance() drains the first before it takes each timer from
 * the second. Default-mode timers that fall due while tracking are set aside in m_held until the
 * outermost endTracking(). Queues hand their blocks to post() or to a worker thread, so m_mutex
 * guards the shared state, and blocks are run after the functions here have released it.
 */
#include "sim_scheduler.h"

#include <QTimeZone>

#include <cmath>
#include <vector>

// A serial queue. Inline, its blocks join the main queue's posted blocks (so they run in order at
// the next runPending/advance); with real threads, each queue has one worker thread.
class SimScheduler::Queue final : public WorkQueue, public std::enable_shared_from_this<SimScheduler::Queue> {
public:
    explicit Queue(SimScheduler* owner)
        : m_owner(owner)
    {
    }
    ~Queue() override { stop(); }

    void async(std::function<void()> block) override
    {
        std::unique_lock lock(m_mutex);
        if (m_owner == nullptr) {
            return;
        }
        // Without a thread the block goes straight to the main queue, so m_blocks stays empty. The
        // queue's lock is released first so that it is not held while post() takes the scheduler's
        // lock; serialQueue nests the two the other way round, scheduler first.
        if (!m_threaded) {
            SimScheduler* owner = m_owner;
            lock.unlock();
            owner->post(std::move(block));
            return;
        }
        m_blocks.push_back(std::move(block));
        m_changed.notify_all();
    }

    void startThread()
    {
        std::lock_guard lock(m_mutex);
        // A second call does nothing, so setQueueMode can go over queues that already have a
        // worker. m_threaded is not reset afterwards: a queue that got its thread keeps it when
        // the mode goes back to Inline.
        if (m_threaded) {
            return;
        }
        m_threaded = true;
        m_thread = std::thread([this] { work(); });
    }

    void waitIdle()
    {
        std::unique_lock lock(m_mutex);
        // An empty list is not enough, because the worker removes a block before running it;
        // m_busy covers that gap. An inline queue counts as idle at once, even if its blocks still
        // wait in the main queue.
        m_changed.wait(lock, [this] { return m_blocks.empty() && !m_busy; });
    }

    // The scheduler is going away: finish what runs, drop the rest.
    void stop()
    {
        std::unique_lock lock(m_mutex);
        // With no owner, async() drops later blocks, so a caller may keep its queue after the
        // scheduler is gone.
        m_owner = nullptr;
        m_stopping = true;
        m_blocks.clear();
        m_changed.notify_all();
        // The worker needs this mutex to finish its block and see m_stopping, so joining with it
        // held would deadlock. A second stop() finds the thread no longer joinable and skips the
        // join.
        lock.unlock();
        if (m_thread.joinable()) {
            m_thread.join();
        }
    }

private:
    void work()
    {
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_changed.wait(lock, [this] { return m_stopping || !m_blocks.empty(); });
            if (m_stopping) {
                return;
            }
            auto block = std::move(m_blocks.front());
            m_blocks.pop_front();
            // Set in the same locked stretch that removes the block, so waitIdle() cannot see an
            // empty, idle queue before the block has run.
            m_busy = true;
            // The block runs unlocked so that it can call async() on its own queue, and other
            // threads can add blocks meanwhile.
            lock.unlock();
            block();
            lock.lock();
            m_busy = false;
            m_changed.notify_all();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    SimScheduler* m_owner;
    bool m_threaded = false;
    bool m_stopping = false;
    bool m_busy = false;
    std::deque<std::function<void()>> m_blocks;
    std::thread m_thread;
};

SimScheduler::SimScheduler()
    : m_atZero(QDate(2024, 3, 14), QTime(9, 41), QTimeZone::systemTimeZone())
{
}

SimScheduler::~SimScheduler()
{
    // Workers are joined before the members are destroyed, because a block still running may call
    // post().
    stopQueues();
}

void SimScheduler::stopQueues()
{
    forEachQueue([](Queue& q) { q.stop(); });
}

// Outside the lock: a queue's block may be posting to the main queue meanwhile.
void SimScheduler::forEachQueue(const std::function<void(Queue&)>& f)
{
    // The copy holds weak pointers; each queue is locked only for its own call, so one that its
    // users have dropped is skipped and one in use stays alive until f returns.
    QList<std::weak_ptr<Queue>> queues;
    {
        std::lock_guard lock(m_mutex);
        queues = m_queues;
    }
    for (const auto& weak : queues) {
        if (auto q = weak.lock()) {
            f(*q);
        }
    }
}

void SimScheduler::post(std::function<void()> block)
{
    std::lock_guard lock(m_mutex);
    m_posted.push_back(std::move(block));
}

TimerId SimScheduler::after(double seconds, std::function<void()> block, TimerMode mode)
{
    std::lock_guard lock(m_mutex);
    Timer t;
    t.id = m_nextId++;
    // Negative and non-finite delays become 0: the block is due now, but still waits for the next
    // advance() or runPending().
    t.due = m_now + (std::isfinite(seconds) ? std::max(0.0, seconds) : 0.0);
    t.mode = mode;
    t.block = std::make_shared<std::function<void()>>(std::move(block));
    // m_seq breaks ties between equal due times, so they fire in scheduling order and no two keys
    // collide.
    m_timers.emplace(std::pair(t.due, m_seq++), t);
    return t.id;
}

TimerId SimScheduler::every(
    double interval, double /*tolerance*/, std::function<void()> block, TimerMode mode)
{
    // A repeating timer with no positive period would fire forever at one instant; it fires as
    // one of a millisecond instead.
    const double period = std::isfinite(interval) && interval > 0 ? interval : 0.001;
    std::lock_guard lock(m_mutex);
    Timer t;
    t.id = m_nextId++;
    t.due = m_now + period;
    t.interval = period;
    t.mode = mode;
    t.block = std::make_shared<std::function<void()>>(std::move(block));
    m_timers.emplace(std::pair(t.due, m_seq++), t);
    return t.id;
}

void SimScheduler::cancel(TimerId id)
{
    std::lock_guard lock(m_mutex);
    for (auto it = m_timers.begin(); it != m_timers.end(); ++it) {
        if (it->second.id == id) {
            m_timers.erase(it);
            break;
        }
    }
    // A timer that fell due during tracking has left m_timers, so the held list must be searched
    // too. An unknown id changes nothing.
    m_held.removeIf([id](const Timer& t) { return t.id == id; });
    m_wallTimers.remove(id);
}

void SimScheduler::beginTracking()
{
    std::lock_guard lock(m_mutex);
    ++m_tracking;
}

void SimScheduler::endTracking()
{
    QList<Timer> held;
    {
        std::lock_guard lock(m_mutex);
        // Tracking nests: after two beginTracking() calls the first endTracking() only lowers the
        // count to 1, and the second releases the held timers. A call without a matching begin is
        // ignored.
        if (m_tracking == 0 || --m_tracking > 0) {
            return;
        }
        held.swap(m_held);
    }
    for (const Timer& t : held) {
        runTimer(t);
    }
}

double SimScheduler::now() const
{
    std::lock_guard lock(m_mutex);
    return m_now;
}

QDateTime SimScheduler::currentDateTime() const
{
    std::lock_guard lock(m_mutex);
    // Rounding to the nearest millisecond keeps small floating-point errors in m_now from losing
    // one, as truncation would.
    return m_atZero.addMSecs(qint64(std::llround(m_now * 1000)));
}

TimerId SimScheduler::atWallClock(qint64 msecsSinceEpoch, std::function<void()> block)
{
    std::lock_guard lock(m_mutex);
    // A time 1500 ms ahead gives a wait of 1.5 s; one already past gives 0. The nested calls to
    // currentDateTime() and after() take m_mutex again, which works because it is recursive.
    const double wait = double(msecsSinceEpoch - currentDateTime().toMSecsSinceEpoch()) / 1000.0;
    const TimerId id = after(std::max(0.0, wait), std::move(block));
    m_wallTimers.insert(id);
    return id;
}

std::shared_ptr<WorkQueue> SimScheduler::serialQueue(const QString& /*label*/, Priority /*priority*/)
{
    auto q = std::make_shared<Queue>(this);
    std::lock_guard lock(m_mutex);
    if (m_queueMode == QueueMode::Threads) {
        q->startThread();
    }
    // The scheduler holds queues weakly, and callers own them. Dead entries are cleared here so
    // the list doesn't grow with every queue ever made.
    m_queues.removeIf([](const std::weak_ptr<Queue>& w) { return w.expired(); });
    m_queues.append(q);
    return q;
}

bool SimScheduler::runOnePosted()
{
    std::function<void()> block;
    {
        std::lock_guard lock(m_mutex);
        if (m_posted.empty()) {
            return false;
        }
        block = std::move(m_posted.front());
        m_posted.pop_front();
    }
    block();
    return true;
}

// The earliest timer due at or before limit that may run now; held timers move aside on the way.
std::optional<SimScheduler::Timer> SimScheduler::takeNextDue(double limit)
{
    std::lock_guard lock(m_mutex);
    while (!m_timers.empty()) {
        auto it = m_timers.begin();
        // The map is sorted by due time, so once its first entry lies beyond the limit, no other
        // can be due.
        if (it->first.first > limit) {
            return std::nullopt;
        }
        Timer t = it->second;
        m_timers.erase(it);
        m_wallTimers.remove(t.id);
        if (m_tracking > 0 && t.mode == TimerMode::Default) {
            m_held.append(t);
            continue;
        }
        // A timer made overdue by elapse() must not turn the clock back: due at 2 with the clock
        // at 5, it runs at 5.
        m_now = std::max(m_now, t.due);
        return t;
    }
    return std::nullopt;
}

void SimScheduler::runTimer(Timer t)
{
    if (t.interval > 0) {
        std::lock_guard lock(m_mutex);
        // The next firing is the first multiple of the period after now: a timer that could not
        // fire for a while (tracking, a blocked main thread) fires once, not once per missed period.
        double next = t.due + t.interval;
        // With due 1, period 1 and the clock at 3.5, the plain next time 2 has passed, so
        // ceil(2.5) = 3 periods give 4. With the clock exactly at 3, the small addition lifts 2 to
        // 3 periods, again giving 4 rather than firing twice at 3.
        if (next <= m_now) {
            next = t.due + std::ceil((m_now - t.due) / t.interval + 1e-9) * t.interval;
        }
        Timer again = t;
        again.due = next;
        // Queued again before the block runs, so that the block can cancel its own timer by id.
        m_timers.emplace(std::pair(again.due, m_seq++), again);
    }
    (*t.block)();
}

void SimScheduler::advance(double seconds)
{
    double target;
    {
        std::lock_guard lock(m_mutex);
        // The target is fixed before anything runs. With timers at 2 and 4, advance(5) from 0 runs
        // them with now() at 2 and 4, then leaves the clock at 5.
        target = m_now + (std::isfinite(seconds) && seconds > 0 ? seconds : 0.0);
    }
    for (;;) {
        if (runOnePosted()) {
            continue;
        }
        auto t = takeNextDue(target);
        if (!t) {
            break;
        }
        runTimer(*t);
    }
    std::lock_guard lock(m_mutex);
    m_now = std::max(m_now, target);
}

void SimScheduler::runPending()
{
    advance(0);
}

void SimScheduler::elapse(double seconds)
{
    if (!std::isfinite(seconds) || seconds <= 0) {
        return;
    }
    std::lock_guard lock(m_mutex);
    m_now += seconds;
}

bool SimScheduler::isTracking() const
{
    std::lock_guard lock(m_mutex);
    return m_tracking > 0;
}

int SimScheduler::scheduledCount() const
{
    std::lock_guard lock(m_mutex);
    return int(m_timers.size()) + int(m_held.size());
}

bool SimScheduler::isScheduled(TimerId id) const
{
    std::lock_guard lock(m_mutex);
    for (const auto& [key, t] : m_timers) {
        if (t.id == id) {
            return true;
        }
    }
    return std::any_of(m_held.begin(), m_held.end(), [id](const Timer& t) { return t.id == id; });
}

void SimScheduler::setDateTime(const QDateTime& atZero)
{
    std::lock_guard lock(m_mutex);
    m_atZero = atZero;
    std::vector<Timer> set;
    for (auto it = m_timers.begin(); it != m_timers.end();) {
        if (m_wallTimers.contains(it->second.id)) {
            set.push_back(it->second);
            it = m_timers.erase(it);
        } else {
            ++it;
        }
    }
    m_wallTimers.clear();
    for (Timer& t : set) {
        // Wall-clock timers are moved to the present in their old order, behind those already due
        // at this instant. They then count as ordinary timers, which a further setDateTime()
        // leaves alone.
        t.due = m_now;
        m_timers.emplace(std::pair(t.due, m_seq++), t);
    }
}

void SimScheduler::setQueueMode(QueueMode mode)
{
    {
        std::lock_guard lock(m_mutex);
        m_queueMode = mode;
    }
    if (mode == QueueMode::Threads) {
        forEachQueue([](Queue& q) { q.startThread(); });
    }
}

void SimScheduler::waitForQueues()
{
    forEachQueue([](Queue& q) { q.waitIdle(); });
}
