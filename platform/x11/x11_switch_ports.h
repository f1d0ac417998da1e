#pragma once

#include "platform/port/desktops.h"
#include "platform/port/window_capture.h"

#include <QHash>
#include <QImage>
#include <QSet>

#include <xcb/xcb.h>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class X11Desktop;
class X11Display;

// Window images through Composite: each window is redirected off screen once (automatic, so the
// server still draws it), its pixmap named and read on a worker thread, scaled there and handed
// back on the main thread. Covered windows give their own content; an unmapped (minimised) one
// gives the last image taken.
class X11WindowCapture final : public WindowCapture {
public:
    // desktop, when given, answers a window's size from what it already holds, without asking
    // the server while the caller waits.
    explicit X11WindowCapture(X11Display& display, X11Desktop* desktop = nullptr);
    ~X11WindowCapture() override;
    QSize windowSize(quint32 window) override;
    void capture(quint32 window, QSize maxPixels, std::function<void(QImage)> done) override;
    QImage lastImage(quint32 window) override;
    ObserverId observeGone(std::function<void(quint32 window)> gone) override;
    void removeGoneObserver(ObserverId id) override;
    bool available() const { return m_composite; }

private:
    QImage read(xcb_window_t window);
    void gone(xcb_window_t window);

    X11Display& m_d;
    X11Desktop* m_desktop = nullptr;
    bool m_composite = false;
    std::mutex m_lock;
    QSet<xcb_window_t> m_redirected;
    QHash<xcb_window_t, QImage> m_last;
    QHash<ObserverId, std::function<void(quint32)>> m_goneObservers;
    ObserverId m_nextObserver = 0;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

// The EWMH desktops (_NET_NUMBER_OF_DESKTOPS, _NET_CURRENT_DESKTOP, _NET_WM_DESKTOP). A window
// on another desktop is reached directly by its number, and brought forward by switching to its
// desktop and activating it. Desktop identifiers are the desktop's index + 1. What was read is kept
// until a PropertyNotify of it (or the window's end) says it changed: an Alt+Tab asks every window's
// desktop, and each would otherwise be a round trip the switcher waits for.
class X11Desktops final : public Desktops {
public:
    explicit X11Desktops(X11Desktop& desktop);
    ~X11Desktops() override;
    Calls available() override;
    std::optional<QList<Display>> displays() override;
    QList<quint64> desktopsOf(quint32 window) override;
    QList<ListedWindow> windowList(bool onScreenOnly) override;
    bool lookupIsDirect() override { return true; }
    std::optional<AxElement> directElement(qint32 pid, quint32 window) override;
    std::optional<AxElement> elementForToken(const QByteArray&) override { return std::nullopt; }
    bool bringForward(qint32 pid, quint32 window) override;

private:
    std::optional<quint32> rootCardinal(xcb_atom_t atom);
    QHash<xcb_window_t, quint32> windowDesktops(const QList<xcb_window_t>& windows);
    void changed(const xcb_generic_event_t* e);

    X11Desktop& m_desktop;
    xcb_atom_t m_number = 0;
    xcb_atom_t m_current = 0;
    // Kept answers; the scan of other desktops asks from a work queue, the switcher from the main
    // thread. A read stores its answer only when no change was told while it was on its way.
    std::mutex m_lock;
    quint64 m_generation = 0;
    QHash<xcb_atom_t, std::optional<quint32>> m_root;
    QHash<xcb_window_t, std::optional<quint32>> m_windows;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
