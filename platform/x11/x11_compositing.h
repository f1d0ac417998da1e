#pragma once

#include "platform/port/compositing.h"

#include <QHash>

#include <xcb/xcb.h>

class X11Display;

// A compositor on X11 owns the selection _NET_WM_CM_S<screen> while it runs, as freedesktop.org's window
// manager rules have it. The owner is read once, then followed through XFixes' selection events;
// a server without XFixes is read once only.
class X11Compositing final : public Compositing {
public:
    explicit X11Compositing(X11Display& display);

    bool running() override { return m_running; }
    ObserverId observeChanges(std::function<void()> handler) override
    {
        return m_observers.add(std::move(handler));
    }
    void removeObserver(ObserverId id) override { m_observers.remove(id); }

private:
    void ownerChanged(bool running);

    X11Display& m_d;
    xcb_atom_t m_selection = 0;
    quint8 m_xfixesEventBase = 0;
    bool m_running = false;
    ObserverList m_observers;
};
