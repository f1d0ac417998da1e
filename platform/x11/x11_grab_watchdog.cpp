#include "platform/x11/x11_grab_watchdog.h"

#include "platform/port/thread_handoff.h"

#include <QCoreApplication>

namespace {

qint64 nowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// How often the main thread is asked to answer while the grab is held.
constexpr std::chrono::milliseconds pingEvery { 250 };

} // namespace

X11GrabWatchdog::X11GrabWatchdog(xcb_window_t window)
    : m_window(window)
{
    if (!QCoreApplication::instance() || !window) {
        return;
    }
    m_c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(m_c)) {
        xcb_disconnect(m_c);
        m_c = nullptr;
        return;
    }
    m_thread = std::thread([this] { run(); });
}

X11GrabWatchdog::~X11GrabWatchdog()
{
    {
        std::lock_guard lock(m_lock);
        m_stop = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable()) {
        m_thread.join();
    }
    if (m_c) {
        xcb_disconnect(m_c);
    }
}

void X11GrabWatchdog::arm()
{
    {
        // Under the lock: the thread tests m_armed under it before it sleeps, so the wake is not lost.
        std::lock_guard lock(m_lock);
        m_answer->at = nowMs();
        m_fired = false;
        m_armed = true;
        ++m_grabs;
    }
    m_wake.notify_all();
}

void X11GrabWatchdog::disarm()
{
    m_armed = false;
}

void X11GrabWatchdog::run()
{
    std::unique_lock lock(m_lock);
    while (!m_stop) {
        if (!m_armed) {
            // No grab, nothing to watch: the thread sleeps until the next one, so an idle shell
            // does not wake for it.
            m_wake.wait(lock, [this] { return m_stop || m_armed.load(); });
            ++m_wakes;
            continue;
        }
        m_wake.wait_for(lock, pingEvery);
        ++m_wakes;
        if (m_stop || !m_armed) {
            continue;
        }
        // Without the lock, which arm() takes on the main thread: a flush may wait on the server.
        const bool hung = nowMs() - m_answer->at.load() > limit.count();
        const int grab = m_grabs;
        lock.unlock();
        if (hung) {
            xcb_unmap_window(m_c, m_window);
            xcb_flush(m_c);
        } else {
            // Answered when the main thread's event loop comes round; the answer outlives this object.
            handoff::post(QCoreApplication::instance(), [answer = m_answer] { answer->at = nowMs(); });
        }
        lock.lock();
        // Unless a new grab was armed meanwhile: that one is alive and watched afresh.
        if (hung && grab == m_grabs) {
            m_armed = false;
            m_fired = true;
        }
    }
}
