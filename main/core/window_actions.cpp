/*
 * Turns what was asked for a window into calls on ports that the object refers to but does not
 * own. Actions on an item go by the state recorded in it, not by a fresh reading, while
 * moveAndSize, which has only an element, asks the window whether it is minimised. moveAndSize
 * also notes where it sent the window in a table shared by the whole process; onItsWay reads that
 * table and clears an entry on arrival or expiry.
 */
#include "main/core/window_actions.h"
#include "main/core/shared_instance.h"

#include "main/core/ax.h"
#include "platform/port/ax_names.h"
#include "platform/port/desktops.h"
#include "platform/port/platform.h"
#include "platform/port/scheduler.h"
#include "platform/port/synthetic_keys.h"
#include "platform/port/workspace.h"

#include <QHash>
#include <QSet>

#include <cmath>

namespace {

struct Placing {
    Rect frame;
    double since;
};

// The windows moveAndSize sent somewhere, until they are seen there or placingTime has passed.
QHash<AxElement, Placing>& placing()
{
    // Static rather than a member, because onItsWay is called without an instance and a placing
    // must outlive a shared instance that is made again.
    static QHash<AxElement, Placing> table;
    return table;
}

// With a placingTime of 2, a placing made at 10 still counts at 11.9 and has expired at 12.
bool expired(const Placing& p, double now)
{
    // A clock behind the placing is another one (a new simulated desktop starts again at 0).
    return now < p.since || now - p.since >= WindowActions::placingTime;
}

bool arrived(const Rect& got, const Rect& wanted)
{
    // The slack of a frame's edges, and the largest character cell a terminal is likely to size by.
    constexpr double slack = 8, sizeStep = 48;
    // The range is lopsided: for a wanted width of 800, anything above 752 and up to 808 fits, so
    // a window may stop well short but hardly overshoot.
    const auto fits = [](double g, double w) { return g <= w + slack && g > w - sizeStep; };
    return std::abs(got.minX() - wanted.minX()) <= slack && std::abs(got.minY() - wanted.minY()) <= slack
        && fits(got.width(), wanted.width()) && fits(got.height(), wanted.height());
}

} // namespace

WindowActions::WindowActions(Accessibility& accessibility, Workspace* workspace, Scheduler& scheduler,
    SyntheticKeys* keys, Desktops* desktops)
    : m_ax(accessibility)
    , m_workspace(workspace)
    , m_scheduler(scheduler)
    , m_keys(keys)
    , m_desktops(desktops)
{
}

WindowActions& WindowActions::shared()
{
    return SharedInstance<WindowActions>::get("WindowActions");
}

bool WindowActions::uses(Accessibility* accessibility, Workspace* workspace, Scheduler* scheduler,
    SyntheticKeys* keys, Desktops* desktops) const
{
    // Compares identity, not content: the same port objects must be behind every reference and
    // pointer, and a null matches only a null.
    return &m_ax == accessibility && m_workspace == workspace && &m_scheduler == scheduler && m_keys == keys
        && m_desktops == desktops;
}

void WindowActions::toggle(const WinItemRef& item)
{
    // Minimised is tested before focused, so an item carrying both flags is brought back instead
    // of being minimised again.
    if (item->minimized) {
        unminimise(item->el);
        raise(item);
    } else if (item->focused) {
        minimise(item->el);
    } else {
        raise(item);
    }
}

void WindowActions::raise(const WinItemRef& item)
{
    Ax::raise(m_ax, item->el);
    Ax::makeMain(m_ax, item->el);
    if (item->app) {
        item->app->activate();
    }
}

void WindowActions::pick(const WinItemRef& item)
{
    if (item->minimized) {
        unminimise(item->el);
    }
    raise(item);
}

void WindowActions::switchTo(const WinItemRef& item)
{
    if (item->app && item->app->isHidden()) {
        item->app->unhide();
    }
    if (item->minimized) {
        unminimise(item->el);
    }
    quint32 wid = 0;
    // Needs an item with an application, a desktops port able to do this and a non-zero window
    // number; if one is lacking, the window is just raised below.
    if (item->otherDesktop && item->app && m_desktops && m_desktops->available().bringForward
        && m_ax.windowNumber(item->el, &wid) == AxError::Success && wid != 0) {
        m_desktops->bringForward(item->app->processIdentifier(), wid);
    }
    raise(item);
}

void WindowActions::raise(const AxElement& window)
{
    Ax::raise(m_ax, window);
    qint32 pid = 0;
    if (m_workspace && m_ax.pid(window, &pid) == AxError::Success) {
        // A bare element carries no application, so it is looked up by process id; when that
        // fails, the window has still been raised.
        if (const AppRef app = m_workspace->applicationWithPid(pid)) {
            app->activate();
        }
    }
}

void WindowActions::minimise(const AxElement& window)
{
    Ax::setMinimized(m_ax, window, true);
}

void WindowActions::unminimise(const AxElement& window)
{
    Ax::setMinimized(m_ax, window, false);
}

void WindowActions::toggleMinimised(const WinItemRef& item)
{
    Ax::setMinimized(m_ax, item->el, !item->minimized);
}

void WindowActions::toggleFullScreen(const WinItemRef& item)
{
    Ax::setFullScreen(m_ax, item->el, !item->fullScreen);
}

void WindowActions::close(const QList<WinItemRef>& items)
{
    for (const WinItemRef& item : items) {
        Ax::pressButton(m_ax, item->el, AxName::closeButton);
    }
}

void WindowActions::quit(const QList<WinItemRef>& items)
{
    // Process ids already asked: two windows of process 5 and one of process 7 make two terminate
    // calls, not three.
    QSet<qint32> asked;
    for (const WinItemRef& item : items) {
        if (item->app && !asked.contains(item->app->processIdentifier())) {
            asked.insert(item->app->processIdentifier());
            item->app->terminate();
        }
    }
}

void WindowActions::moveAndSize(const AxElement& window, const Rect& frame)
{
    // A failed reading counts as not minimised, and the placing goes ahead.
    if (Ax::minimized(m_ax, window).value_or(false)) {
        unminimise(window);
    }
    // Position, size, position: an application that keeps its window on screen may refuse the size
    // at the old position and take it at the new one.
    Ax::setPosition(m_ax, window, frame.origin);
    Ax::setSize(m_ax, window, frame.size);
    Ax::setPosition(m_ax, window, frame.origin);
    const double now = m_scheduler.now();
    // Expired entries are swept here because a window that nobody asks about again would otherwise
    // stay in the table. The insert then replaces an earlier placing of the same window and starts
    // its time anew.
    placing().removeIf([now](const auto& entry) { return expired(entry.value(), now); });
    placing().insert(window, Placing { frame, now });
}

bool WindowActions::onItsWay(const AxElement& window, const std::optional<Rect>& frame, double now)
{
    const auto it = placing().find(window);
    if (it == placing().end()) {
        return false;
    }
    // Without a frame, arrival cannot be judged and only time ends the wait. Erasing the entry
    // makes the answer final: a later move away from the target does not count as being on its way
    // again.
    if (expired(*it, now) || (frame && arrived(*frame, it->frame))) {
        placing().erase(it);
        return false;
    }
    return true;
}

void WindowActions::resize(const AxElement& window, Size size)
{
    Ax::setSize(m_ax, window, size);
}

void WindowActions::sendKey(const AppRef& app, quint16 keyCode, quint64 modifiers, double delay)
{
    if (app) {
        app->activate();
    }
    // The port, not this object: the shared instance may be made again before the timer fires.
    SyntheticKeys* keys = m_keys;
    // The port has to outlive the delay, since the callback holds a plain pointer to it. With no
    // app the chord is still sent, just without an activation first.
    m_scheduler.after(delay, [keys, keyCode, modifiers] {
        if (keys) {
            keys->press(keyCode, modifiers);
        }
    });
}
