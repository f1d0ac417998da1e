/*
 * Serves window images and desktop numbers, both from caches that X events keep up to date.
 * X11WindowCapture reads a window's composite pixmap on a pool thread and remembers the last
 * image, which stands in when a later read yields nothing, until the window is destroyed.
 * X11Desktops caches desktop properties and counts events in m_generation, so that a reply
 * overtaken by an event is returned but not stored. The event handlers of both hold a weak pointer
 * to m_alive and do nothing once their object is gone.
 */
#include "platform/x11/x11_switch_ports.h"

#include "platform/port/thread_handoff.h"
#include "platform/x11/x11_desktop.h"
#include "platform/x11/x11_display.h"
#include "platform/x11/x11_scale.h"

#include <QMetaObject>
#include <QThreadPool>

#include <xcb/composite.h>

#include <cstdlib>
#include <memory>

namespace {

template <typename T> using Reply = std::unique_ptr<T, decltype(&std::free)>;

template <typename T> Reply<T> reply(T* r)
{
    return Reply<T>(r, &std::free);
}

} // namespace

X11WindowCapture::X11WindowCapture(X11Display& display, X11Desktop* desktop)
    : m_d(display)
    , m_desktop(desktop)
{
    xcb_connection_t* c = m_d.connection();
    // The extension data belongs to xcb and must not be freed, unlike the version reply below.
    const xcb_query_extension_reply_t* ext = xcb_get_extension_data(c, &xcb_composite_id);
    if (ext && ext->present) {
        auto v = reply(xcb_composite_query_version_reply(c, xcb_composite_query_version(c, 0, 4), nullptr));
        // Naming a window's pixmap came with Composite 0.2; below that read() returns a null image
        // at once.
        m_composite = v && (v->major_version > 0 || v->minor_version >= 2);
    }
    // The desktop watches every client window's structure on this connection: its destruction
    // reaches us too.
    std::weak_ptr<bool> alive = m_alive;
    m_d.addEventHandler([this, alive](const xcb_generic_event_t* e) {
        // The mask strips the bit that marks an event sent by another client, leaving the plain
        // event type.
        if (!alive.expired() && (e->response_type & 0x7f) == XCB_DESTROY_NOTIFY) {
            gone(reinterpret_cast<const xcb_destroy_notify_event_t*>(e)->window);
        }
    });
}

void X11WindowCapture::gone(xcb_window_t window)
{
    {
        std::lock_guard g(m_lock);
        const bool hadImage = m_last.remove(window);
        const bool redirected = m_redirected.remove(window);
        // A window that was never captured has neither an image nor a mark, and observers hear
        // nothing of it.
        if (!hadImage && !redirected) {
            return;
        }
    }
    // Called after the lock is released, so an observer may use lastImage(), and from a copy, so
    // it may add or remove observers. One removed during this round is still called.
    const QList<std::function<void(quint32)>> observers = m_goneObservers.values();
    for (const auto& observer : observers) {
        observer(window);
    }
}

ObserverId X11WindowCapture::observeGone(std::function<void(quint32 window)> gone)
{
    m_goneObservers.insert(++m_nextObserver, std::move(gone));
    return m_nextObserver;
}

void X11WindowCapture::removeGoneObserver(ObserverId id)
{
    m_goneObservers.remove(id);
}

X11WindowCapture::~X11WindowCapture()
{
    *m_alive = false;
    // Jobs on the pool use this object's members, which are destroyed only after this body, so the
    // wait has to come here.
    QThreadPool::globalInstance()->waitForDone();
}

QSize X11WindowCapture::windowSize(quint32 window)
{
    // The desktop's own record saves a round trip; without one the server is asked, and a failed
    // reply gives an invalid size.
    if (m_desktop) {
        if (const std::optional<XWin> w = m_desktop->window(window); w && !w->client.isEmpty()) {
            return w->client.size();
        }
    }
    auto g = reply(
        xcb_get_geometry_reply(m_d.connection(), xcb_get_geometry(m_d.connection(), window), nullptr));
    m_d.countRequests(1);
    return g ? QSize(g->width, g->height) : QSize();
}

// Blocks for several round trips, which is why capture() runs it on the pool. A null image stands
// for every failure, and the caller then falls back on the remembered one.
QImage X11WindowCapture::read(xcb_window_t window)
{
    if (!m_composite) {
        return {};
    }
    xcb_connection_t* c = m_d.connection();
    {
        std::lock_guard g(m_lock);
        // Checked and marked under one lock, so two jobs for the same window redirect it once. The
        // mark also tells capture() that the window has not been destroyed.
        if (!m_redirected.contains(window)) {
            xcb_composite_redirect_window(c, window, XCB_COMPOSITE_REDIRECT_AUTOMATIC);
            m_redirected.insert(window);
        }
    }
    auto attrs = reply(xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr));
    if (!attrs) {
        // Destroyed, perhaps before we marked it: nothing will say it went.
        std::lock_guard g(m_lock);
        m_redirected.remove(window);
        return {};
    }
    // Only a viewable window has a pixmap to name; a minimised one ends here.
    if (attrs->map_state != XCB_MAP_STATE_VIEWABLE) {
        return {};
    }
    const xcb_pixmap_t pixmap = xcb_generate_id(c);
    // The window can be unmapped after the check above. The checked form brings that error back
    // here rather than into the event queue.
    xcb_void_cookie_t named = xcb_composite_name_window_pixmap_checked(c, window, pixmap);
    if (auto* err = xcb_request_check(c, named)) {
        std::free(err);
        return {};
    }
    QImage out;
    // Size and depth are taken from the pixmap, not the window: it keeps its size when the window
    // is resized in the meantime.
    auto geo = reply(xcb_get_geometry_reply(c, xcb_get_geometry(c, pixmap), nullptr));
    if (geo && geo->width > 0 && geo->height > 0 && (geo->depth == 24 || geo->depth == 32)) {
        auto img = reply(xcb_get_image_reply(c,
            xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap, 0, 0, geo->width, geo->height, ~0u),
            nullptr));
        // Four bytes a pixel are read below, so the reply must hold that many: 1920 × 1080 needs
        // 8294400.
        if (img && xcb_get_image_data_length(img.get()) >= int(geo->width) * geo->height * 4) {
            // The QImage only borrows the reply's bytes, which are freed with img; the copy owns
            // its own.
            out = QImage(
                xcb_get_image_data(img.get()), geo->width, geo->height, geo->width * 4, QImage::Format_RGB32)
                      .copy();
        }
    }
    // The pixmap's name would otherwise keep its memory in the server after the window has moved
    // on to another.
    xcb_free_pixmap(c, pixmap);
    xcb_flush(c);
    m_d.countRequests(5);
    return out;
}

// done gets the new image, else the remembered one, else a null image. It is not called at all if
// this object goes first.
void X11WindowCapture::capture(quint32 window, QSize maxPixels, std::function<void(QImage)> done)
{
    std::weak_ptr<bool> alive = m_alive;
    handoff::start(*QThreadPool::globalInstance(), [this, alive, window, maxPixels, done = std::move(done)] {
        if (alive.expired()) {
            return;
        }
        QImage img = read(window);
        if (!img.isNull()) {
            // Only ever shrinks, keeping the proportions: 3840 × 2160 into 400 × 300 gives 400 ×
            // 225.
            if (img.width() > maxPixels.width() || img.height() > maxPixels.height()) {
                img = img.scaled(maxPixels, Qt::KeepAspectRatio, Qt::SmoothTransformation);
            }
            std::lock_guard g(m_lock);
            // Only while the window lives: one destroyed while it was read has been forgotten
            // already, and an image kept now would stay for the rest of the session.
            if (m_redirected.contains(window)) {
                m_last.insert(window, img);
            }
        } else {
            std::lock_guard g(m_lock);
            img = m_last.value(window);
        }
        // Checked again on delivery, since the object may go between the read and the posted call.
        handoff::post(&m_d, [alive, done, img] {
            if (!alive.expired()) {
                done(img);
            }
        });
    });
}

QImage X11WindowCapture::lastImage(quint32 window)
{
    std::lock_guard g(m_lock);
    return m_last.value(window);
}

X11Desktops::X11Desktops(X11Desktop& desktop)
    : m_desktop(desktop)
{
    xcb_connection_t* c = m_desktop.display().connection();
    // Both requests go out before either reply is awaited, which saves a round trip. 23 and 20 are
    // the lengths of the names.
    auto a = xcb_intern_atom(c, 0, 23, "_NET_NUMBER_OF_DESKTOPS");
    auto b = xcb_intern_atom(c, 0, 20, "_NET_CURRENT_DESKTOP");
    if (auto r = reply(xcb_intern_atom_reply(c, a, nullptr))) {
        m_number = r->atom;
    }
    if (auto r = reply(xcb_intern_atom_reply(c, b, nullptr))) {
        m_current = r->atom;
    }
    // The root's and every client's property changes reach this connection (X11Desktop asks for them).
    std::weak_ptr<bool> alive = m_alive;
    m_desktop.display().addEventHandler([this, alive](const xcb_generic_event_t* e) {
        if (!alive.expired()) {
            changed(e);
        }
    });
}

X11Desktops::~X11Desktops()
{
    *m_alive = false;
}

void X11Desktops::changed(const xcb_generic_event_t* e)
{
    const int type = e->response_type & 0x7f;
    std::lock_guard g(m_lock);
    if (type == XCB_PROPERTY_NOTIFY) {
        const auto* p = reinterpret_cast<const xcb_property_notify_event_t*>(e);
        if (p->window == m_desktop.display().root()) {
            if (p->atom == m_number || p->atom == m_current) {
                m_root.remove(p->atom);
                // Raised even when nothing was cached: a read under way may carry the old value.
                // If it noted 7 and finds 8, it does not store its reply.
                ++m_generation;
            }
        } else if (p->atom == m_desktop.display().atom(Atom::NetWmDesktop)) {
            m_windows.remove(p->window);
            ++m_generation;
        }
    } else if (type == XCB_DESTROY_NOTIFY) {
        // Its number may come back for another window; and a read on its way may have been of it.
        m_windows.remove(reinterpret_cast<const xcb_destroy_notify_event_t*>(e)->window);
        ++m_generation;
    }
}

Desktops::Calls X11Desktops::available()
{
    return { true, true, true, true, true };
}

std::optional<quint32> X11Desktops::rootCardinal(xcb_atom_t atom)
{
    quint64 generation = 0;
    {
        std::lock_guard g(m_lock);
        // A property found missing is cached too, as an empty optional, and is not asked for again
        // until an event drops it.
        if (const auto it = m_root.constFind(atom); it != m_root.constEnd()) {
            return *it;
        }
        // Noted before the request is sent and with the lock let go for the round trip, so
        // changed() can run meanwhile and be noticed.
        generation = m_generation;
    }
    X11Display& d = m_desktop.display();
    const XProperty p = takeProperty(
        d.connection(), xcb_get_property(d.connection(), 0, d.root(), atom, XCB_ATOM_CARDINAL, 0, 1));
    d.countRequests(1);
    const QList<quint32> w = p.words();
    const std::optional<quint32> value = w.isEmpty() ? std::nullopt : std::optional<quint32>(w.first());
    std::lock_guard g(m_lock);
    if (m_generation == generation) {
        m_root.insert(atom, value);
    }
    return value;
}

std::optional<QList<Desktops::Display>> X11Desktops::displays()
{
    const auto count = rootCardinal(m_number);
    if (!count || *count == 0) {
        return std::nullopt;
    }
    Display d;
    if (const auto cur = rootCardinal(m_current)) {
        // X counts desktops from 0, the ids given out here from 1: X's desktop 0 becomes 1.
        d.current = quint64(*cur) + 1;
    }
    // The count is whatever the root property says; the cap keeps a senseless one from filling
    // memory.
    for (quint32 i = 0; i < std::min<quint32>(*count, 1024); ++i) {
        d.desktops.append(quint64(i) + 1);
    }
    return QList<Display> { d };
}

// Looks up many windows at once. Those without a desktop property are left out of the result,
// though the cache remembers that they have none.
QHash<xcb_window_t, quint32> X11Desktops::windowDesktops(const QList<xcb_window_t>& windows)
{
    QHash<xcb_window_t, quint32> out;
    QList<xcb_window_t> unknown;
    quint64 generation = 0;
    {
        std::lock_guard g(m_lock);
        for (xcb_window_t w : windows) {
            if (const auto it = m_windows.constFind(w); it == m_windows.constEnd()) {
                unknown.append(w);
            } else if (*it) {
                out.insert(w, **it);
            }
        }
        generation = m_generation;
    }
    if (unknown.isEmpty()) {
        return out;
    }
    X11Display& d = m_desktop.display();
    QList<xcb_get_property_cookie_t> cookies;
    // All requests are sent before the first reply is read, so many windows cost about one round
    // trip. Replies are taken in the same order, so read[i] belongs to unknown[i].
    for (xcb_window_t w : unknown) {
        cookies.append(
            xcb_get_property(d.connection(), 0, w, d.atom(Atom::NetWmDesktop), XCB_ATOM_CARDINAL, 0, 1));
    }
    d.countRequests(int(unknown.size()));
    QList<std::optional<quint32>> read;
    for (int i = 0; i < unknown.size(); ++i) {
        const QList<quint32> w = takeProperty(d.connection(), cookies[i]).words();
        read.append(w.isEmpty() ? std::nullopt : std::optional<quint32>(w.first()));
        if (read.last()) {
            out.insert(unknown[i], *read.last());
        }
    }
    std::lock_guard g(m_lock);
    // An event for any window in the meantime keeps the whole batch out of the cache; the next
    // call simply reads it again.
    if (m_generation == generation) {
        for (int i = 0; i < unknown.size(); ++i) {
            m_windows.insert(unknown[i], read[i]);
        }
    }
    return out;
}

// An empty list means the desktop is not known.
QList<quint64> X11Desktops::desktopsOf(quint32 window)
{
    const auto desks = windowDesktops({ window });
    if (!desks.contains(window)) {
        return {};
    }
    const quint32 desk = desks.value(window);
    if (desk == 0xFFFFFFFF) {
        // On every desktop.
        QList<quint64> all;
        // Without a count one desktop is assumed, giving the list { 1 }.
        const quint32 count = rootCardinal(m_number).value_or(1);
        for (quint32 i = 0; i < std::min<quint32>(count, 1024); ++i) {
            all.append(quint64(i) + 1);
        }
        return all;
    }
    return { quint64(desk) + 1 };
}

QList<ListedWindow> X11Desktops::windowList(bool onScreenOnly)
{
    m_desktop.sync();
    const QList<xcb_window_t> stack = m_desktop.stackingTopFirst();
    // Fetched for the whole stack in one batch rather than window by window in the loop.
    const auto desks = windowDesktops(stack);
    const quint32 current = rootCardinal(m_current).value_or(0);
    const QPoint origin = m_desktop.origin();
    const QList<X11ScaleArea> scale = X11Scale::areas();
    QList<ListedWindow> out;
    for (xcb_window_t id : stack) {
        const auto w = m_desktop.window(id);
        // The window may have gone since the stack was read.
        if (!w) {
            continue;
        }
        // A window that names no desktop counts as being on the current one.
        const quint32 desk = desks.value(id, current);
        const bool on = !w->hidden && (desk == current || desk == 0xFFFFFFFF);
        if (onScreenOnly && !on) {
            continue;
        }
        const QRect f = X11Scale::toLogical(w->frame(), scale).translated(-origin);
        const bool ordinary = w->kind == WinKind::Normal || w->kind == WinKind::Dialog;
        out.append({ id, w->pid, ordinary ? 0 : 3, on, Rect(f.x(), f.y(), f.width(), f.height()) });
    }
    return out;
}

std::optional<AxElement> X11Desktops::directElement(qint32 pid, quint32 window)
{
    const auto w = m_desktop.window(window);
    // X reuses window ids, so one that now belongs to another process is turned down.
    if (!w || w->pid != pid) {
        return std::nullopt;
    }
    return AxElement { AxElement::Role::Window, pid, window };
}

bool X11Desktops::bringForward(qint32 pid, quint32 window)
{
    const auto w = m_desktop.window(window);
    if (!w || w->pid != pid) {
        return false;
    }
    const QList<quint64> desks = desktopsOf(window);
    // A window on several desktops, or on an unknown one, causes no switch. For a single one the
    // switch is requested before the activation, and the - 1 turns the id back into X's number.
    if (desks.size() == 1) {
        X11Display& d = m_desktop.display();
        d.sendToWindowManager(d.root(), m_current, { quint32(desks.first() - 1), d.serverTime(), 0, 0, 0 });
    }
    m_desktop.activateWindow(window);
    return true;
}
