#pragma once

#include "platform/port/thread_handoff.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>

#include <sys/syscall.h>
#include <unistd.h>

// Fails the running test when the UI thread does not get back to its event loop for longer than a
// limit (250 ms unless told): what a user feels as a frozen bar. A thread of
// its own posts a small call to the UI thread every few milliseconds and notes how long each took to run.
// Time a loaded machine took away is not counted: the UI thread's wait for a processor (the kernel's run
// delay, /proc/<pid>/task/<tid>/schedstat) and the watchdog's own lateness. A UI thread waiting on another
// process sleeps, and that is counted. Made on the UI thread. The test's own waits on the UI thread
// (a synchronous call to a fake, a process started for the set-up) go inside an `Allow` scope.
class UiWatchdog {
public:
    // The tests run under sanitizers, which slow the UI thread's own work several times over, and a
    // busy machine makes it wait for the disk (fonts, plugins) as well; what the watchdog is for, a
    // thread waiting on a service that answers late or never, still stands out (the blocked-thread
    // test holds 400 ms; the fakes hold their answers for seconds).
    static constexpr std::chrono::milliseconds defaultLimit { 250 };
    explicit UiWatchdog(std::chrono::milliseconds limit = defaultLimit)
        : m_limit(limit)
        , m_uiSchedstat("/proc/self/task/" + std::to_string(::syscall(SYS_gettid)) + "/schedstat")
        , m_thread([this] { watch(); })
    {
    }

    ~UiWatchdog()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_all();
        m_thread.join();
        // Let the last posted call run, so that nothing of ours is left queued on the application.
        QCoreApplication::processEvents();
        const auto longest = longestStall();
        if (longest > m_limit) {
            ADD_FAILURE() << "the UI thread did not return to its event loop for " << longest.count()
                          << " ms (limit " << m_limit.count() << " ms)";
        }
    }

    UiWatchdog(const UiWatchdog&) = delete;
    UiWatchdog& operator=(const UiWatchdog&) = delete;

    std::chrono::milliseconds longestStall() const { return std::chrono::milliseconds(m_longest.load()); }

    // While it lives, the UI thread may wait: the test itself is waiting, not the shell.
    class Allow {
    public:
        explicit Allow(UiWatchdog& dog)
            : m_dog(dog)
        {
            ++m_dog.m_allowed;
        }
        ~Allow() { --m_dog.m_allowed; }
        Allow(const Allow&) = delete;
        Allow& operator=(const Allow&) = delete;

    private:
        UiWatchdog& m_dog;
    };

private:
    using Clock = std::chrono::steady_clock;
    static constexpr auto tick = std::chrono::milliseconds(5);

    // How long the UI thread has waited for a processor while ready to run; zero where the kernel
    // does not say.
    Clock::duration uiRunDelay() const
    {
        std::ifstream in(m_uiSchedstat);
        unsigned long long onCpu = 0;
        unsigned long long waiting = 0;
        if (!(in >> onCpu >> waiting)) {
            return {};
        }
        return std::chrono::duration_cast<Clock::duration>(std::chrono::nanoseconds(waiting));
    }

    void watch()
    {
        std::unique_lock lock(m_mutex);
        while (!m_stop) {
            const auto posted = Clock::now();
            const auto delayBefore = uiRunDelay();
            auto answered = std::make_shared<std::atomic<bool>>(false);
            handoff::post(qApp, [answered] { answered->store(true); });
            auto lastBeat = posted;
            Clock::duration ownDelay {};
            bool allowedMeanwhile = false;
            while (!answered->load() && !m_stop) {
                m_wake.wait_for(lock, tick);
                const auto now = Clock::now();
                // How late this thread woke beyond its tick: the machine's load, not the UI's.
                ownDelay = std::max(ownDelay, now - lastBeat - tick);
                lastBeat = now;
                allowedMeanwhile = allowedMeanwhile || m_allowed.load() > 0;
            }
            if (answered->load() && !allowedMeanwhile) {
                const auto stall = Clock::now() - posted - ownDelay - (uiRunDelay() - delayBefore);
                const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(stall).count();
                if (ms > m_longest.load()) {
                    m_longest.store(ms);
                }
            }
            m_wake.wait_for(lock, tick);
        }
    }

    std::chrono::milliseconds m_limit;
    std::string m_uiSchedstat;
    std::atomic<long long> m_longest { 0 };
    std::atomic<int> m_allowed { 0 };
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stop = false;
    std::thread m_thread;
};
