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
    m_answer->at = nowMs();
    m_fired = false;
    m_armed = true;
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
        m_wake.wait_for(lock, pingEvery);
        if (m_stop || !m_armed) {
            continue;
        }
        if (nowMs() - m_answer->at.load() > limit.count()) {
            xcb_unmap_window(m_c, m_window);
            xcb_flush(m_c);
            m_armed = false;
            m_fired = true;
            continue;
        }
        // Answered when the main thread's event loop comes round; the answer outlives this object.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [answer = m_answer] { answer->at = nowMs(); },
            Qt::QueuedConnection);
    }
}
