#pragma once

#include <xcb/xcb.h>

#include <QtGlobal>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

// Frees the keyboard when the shell's main thread stops answering while it holds a keyboard grab.
// The grab is taken on a small window of the shell's own; a grab ends when its window is no longer
// viewable, and any client may unmap a window, so a thread with a connection of its own unmaps it
// once the main thread has left a ping unanswered for `limit`. A hung shell then leaves the
// keyboard to the other programs instead of keeping it for as long as it lives.
class X11GrabWatchdog {
public:
    static constexpr std::chrono::milliseconds limit { 2000 };

    // window: the grab window, made by the shell on its own connection. Without an application
    // object or a connection of its own the watchdog does nothing.
    explicit X11GrabWatchdog(xcb_window_t window);
    ~X11GrabWatchdog();
    X11GrabWatchdog(const X11GrabWatchdog&) = delete;
    X11GrabWatchdog& operator=(const X11GrabWatchdog&) = delete;

    // Main thread: the grab was taken, or given back.
    void arm();
    void disarm();
    // Whether the watchdog ended the grab since the last arm().
    bool fired() const { return m_fired.load(); }
    // How often the thread has woken: every 250 ms while a grab is held, else only for the next one.
    int wakes() const { return m_wakes.load(); }

private:
    void run();

    xcb_window_t m_window;
    xcb_connection_t* m_c = nullptr;
    struct Answer {
        std::atomic<qint64> at { 0 }; // steady clock, milliseconds
    };
    std::shared_ptr<Answer> m_answer = std::make_shared<Answer>();
    std::atomic<bool> m_armed { false };
    std::atomic<bool> m_fired { false };
    std::atomic<int> m_wakes { 0 };
    std::mutex m_lock;
    std::condition_variable m_wake;
    bool m_stop = false;
    int m_grabs = 0; // arms so far, under m_lock
    std::thread m_thread;
};
