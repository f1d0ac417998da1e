/*
 * Keeps a model of the X server's windows, applications and monitors in step with the server, and
 * sends window managers the requests that change them. Events mostly just set dirty bits in
 * handle(), which posts one sync(). sync() then turns the bits into batched requests, folds the
 * answers into the model and lets announce() tell observers what differs from the last
 * announcement. The query methods run sync() first, so they answer from a model just brought up to
 * date. The model is shared between threads under lock(), which has to be re-entrant, because
 * methods holding it call others that take it again.
 */
#include "platform/x11/x11_desktop.h"

#include "platform/port/thread_handoff.h"
#include "platform/x11/desktop_entries.h"

#include "platform/x11/x11_reply.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QSet>

#include <xcb/randr.h>
#include <xcb/res.h>

#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace {

// Synthetic application numbers lie below -pid_max, so that even a careless kill(2) of one reaches
// no process group.
constexpr qint32 firstSyntheticPid = -(1 << 24);

// Selected on each client when it joins the model. The property bit brings the PropertyNotify
// events, and the structure bit the configure, destroy and reparent events, that handle() turns
// into dirty bits.
constexpr quint32 clientEventMask = XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY;

// What anyone shown a window can see of it: a read that leaves this alone is no change to report.
// Window managers answer a resize they refuse, and clients re-set properties they already have,
// with events like any other.
struct Seen {
    // The title is the effective one, whichever property it came from, so a change in a name that
    // is not shown does not count.
    QString title, instance, wmClass, machine;
    WinKind kind;
    bool transient, hidden, fullScreen, maximizedVert, maximizedHorz, skipTaskbar, hasStrut, asking;
    QRect client;
    Extents extents;
    std::array<quint32, 12> strut;
    qint32 netPid;
    friend bool operator==(const Seen&, const Seen&) = default;
};

Seen seen(const XWin& w)
{
    // The values are matched to the fields of Seen by position alone. Swapping two of the
    // neighbouring flags would still compile and would report the wrong change. The two ways a
    // window can ask for attention become one value, so switching from one to the other is not a
    // change.
    return { w.title, w.instance, w.wmClass, w.machine, w.kind, w.transient, w.hidden, w.fullScreen,
        w.maximizedVert, w.maximizedHorz, w.skipTaskbar, w.hasStrut, w.demandsAttention || w.urgent, w.client,
        w.extents, w.strut, w.netPid };
}

// What anyone shown the window sees change, by kind.
WindowChanges changesBetween(const Seen& before, const Seen& after)
{
    WindowChanges out;
    if (before.title != after.title) {
        out |= WindowChange::Title;
    }
    if (before.client != after.client || before.extents != after.extents) {
        out |= WindowChange::Geometry;
    }
    if (before.asking != after.asking) {
        out |= WindowChange::Attention;
    }
    // The fields handled above are set back to their old values, so whatever still differs must be
    // State. If only the title changed, rest equals before and the result is Title. If the window
    // was hidden as well, the result is Title and State. A field newly added to Seen counts as
    // State without further work here.
    Seen rest = after;
    rest.title = before.title;
    rest.client = before.client;
    rest.extents = before.extents;
    rest.asking = before.asking;
    if (rest != before) {
        out |= WindowChange::State;
    }
    return out;
}

} // namespace

X11Desktop::X11Desktop(X11Display& display, XdgCatalogue* catalogue)
    : m_d(display)
    , m_catalogue(catalogue)
{
    m_ownPid = static_cast<qint32>(::getpid());
    char host[256] = {};
    // The buffer is zeroed and its last byte is kept out of the call, so a truncated host name
    // still ends in a zero. If the call fails, m_host stays empty, and regroup() then takes a
    // window for local only when its machine name is empty.
    if (::gethostname(host, sizeof host - 1) == 0) {
        m_host = QString::fromLocal8Bit(host);
    }
    m_d.addEventHandler([this](const xcb_generic_event_t* e) { handle(e); });
    // With the connection lost no more events arrive to start a sync, so one is posted here. It
    // finds the connection in error and empties the model.
    m_d.addLostHandler([this] {
        auto guard = lock();
        scheduleSync();
    });
    // What runs already is the starting point, not news.
    sync();
    auto guard = lock();
    m_announcedApps = m_apps;
    m_announcedFront = frontmostPidLocked();
    m_screenSignature.clear();
    announce();
}

// Runs under the lock and reads nothing from the server itself. It records what has to be read
// again and leaves the reading to the posted sync(), so a burst of events costs one round of
// requests.
void X11Desktop::handle(const xcb_generic_event_t* e)
{
    auto guard = lock();
    // The top bit marks an event sent by another client through SendEvent, as window managers do
    // with ConfigureNotify. Masking it off treats such events like the server's own.
    const quint8 type = e->response_type & 0x7f;
    const xcb_window_t root = m_d.root();
    if (type == XCB_PROPERTY_NOTIFY) {
        const auto* pe = reinterpret_cast<const xcb_property_notify_event_t*>(e);
        const auto a = m_d.known(pe->atom);
        if (pe->window == root) {
            if (a == Atom::NetClientList) {
                m_rootDirty |= RClients;
                scheduleSync();
            } else if (a == Atom::NetClientListStacking) {
                m_rootDirty |= RStacking;
                scheduleSync();
            } else if (a == Atom::NetActiveWindow) {
                m_rootDirty |= RActive;
                scheduleSync();
            }
            return;
        }
        // A window outside the client list has no entry, so changes to its properties are dropped
        // here.
        auto it = m_windows.find(pe->window);
        if (it == m_windows.end()) {
            return;
        }
        quint32 bit = 0;
        switch (pe->atom) {
        case XCB_ATOM_WM_NAME:
            bit = DName;
            break;
        case XCB_ATOM_WM_CLASS:
            bit = DClass;
            break;
        case XCB_ATOM_WM_CLIENT_MACHINE:
            // The process number and the machine name are read as a pair, because the number means
            // something only on that machine.
            bit = DPid;
            break;
        case XCB_ATOM_WM_TRANSIENT_FOR:
            // Being transient decides the kind of a window that names no known type, so both
            // properties are read under one bit.
            bit = DType;
            break;
        case XCB_ATOM_WM_HINTS:
            bit = DHints;
            break;
        default:
            if (!a) {
                break;
            }
            switch (*a) {
            case Atom::NetWmName:
                bit = DName;
                break;
            case Atom::NetWmPid:
                bit = DPid;
                break;
            case Atom::NetWmState:
                bit = DState;
                break;
            case Atom::NetWmWindowType:
                bit = DType;
                break;
            case Atom::NetFrameExtents:
                // New frame extents usually mean that the client sits elsewhere inside its frame,
                // so its position is read again too.
                bit = DExtents | DGeometry;
                break;
            case Atom::NetWmStrut:
            case Atom::NetWmStrutPartial:
                bit = DStrut;
                scheduleSync();
                break;
            case Atom::NetWmIcon:
                // Nothing to read here: whoever shows the icon reads it again when told.
                m_windowChanges[pe->window] |= WindowChange::Icon;
                // An icon change sets no dirty bit and so causes no request. Without this flag
                // readChanges() would conclude that nothing happened and the change would not be
                // announced.
                m_announcePending = true;
                scheduleSync();
                break;
            default:
                break;
            }
        }
        // Bits add up until askWindows() takes them, so ten title changes before the next sync
        // cost one read.
        it->dirty |= bit;
        if (bit) {
            // Read soon, not at the next look: whoever shows the window is told at once.
            m_windowsDirty = true;
            scheduleSync();
        }
        return;
    }
    if (type == XCB_CONFIGURE_NOTIFY) {
        const auto* ce = reinterpret_cast<const xcb_configure_notify_event_t*>(e);
        if (ce->window == root) {
            // The root window changes its size with the screen layout, so the monitors are read
            // again.
            m_rootDirty |= RMonitors;
            scheduleSync();
        } else if (auto it = m_windows.find(ce->window); it != m_windows.end()) {
            it->dirty |= DGeometry;
            m_windowsDirty = true;
            scheduleSync();
        } else if (auto frame = m_frames.constFind(ce->window); frame != m_frames.cend()) {
            // A frame moved: the client in it moved with it.
            if (auto client = m_windows.find(*frame); client != m_windows.end()) {
                client->dirty |= DGeometry;
                m_windowsDirty = true;
                scheduleSync();
            }
        } else if (ce->event == root && !ce->override_redirect) {
            // A top-level window this model cannot place: every client is asked again, in one batch.
            for (XWin& w : m_windows) {
                w.dirty |= DGeometry;
            }
            // The marks wait for the next sync, whichever event or query starts it.
            m_windowsDirty = true;
        }
        return;
    }
    if (type == XCB_DESTROY_NOTIFY) {
        // A client destroyed its window: it is gone now, not once the window manager has woken to
        // take it off its list and this model has read the list again.
        const auto* de = reinterpret_cast<const xcb_destroy_notify_event_t*>(e);
        if (auto it = m_windows.find(de->window); it != m_windows.end()) {
            // The window manager's list may still name this window for a while. Remembering the id
            // keeps readRoot() from taking it for a new client and reporting it as opened.
            m_destroyed.insert(it->id);
            m_clientList.removeAll(it->id);
            m_stacking.removeAll(it->id);
            // This erases the entry, so the id has to be used for the lists above before the call.
            forget(it);
            // The application's window list still holds the id, and the application itself ends if
            // this was its last window. regroup() settles both.
            m_grouping = true;
            m_announcePending = true;
            scheduleSync();
        }
        return;
    }
    if (type == XCB_REPARENT_NOTIFY) {
        // A client in a new frame: where it is, and what holds it, are asked again.
        const auto* re = reinterpret_cast<const xcb_reparent_notify_event_t*>(e);
        if (auto it = m_windows.find(re->window); it != m_windows.end()) {
            m_frames.remove(it->parent);
            // A parent of 0 makes askWindows() query the window tree again. The old frame was
            // taken out of m_frames just before, while its id was still known here.
            it->parent = 0;
            it->dirty |= DGeometry;
            m_windowsDirty = true;
        }
        return;
    }
    // With a base of 0 the sums would be 0 and 1, which are the codes of errors and replies and
    // not of RandR events.
    if (const quint8 base = m_d.randrEventBase();
        base && (type == base + XCB_RANDR_SCREEN_CHANGE_NOTIFY || type == base + XCB_RANDR_NOTIFY)) {
        m_rootDirty |= RMonitors;
        scheduleSync();
    }
}

// The caller holds the lock, which guards m_syncPosted. However many events ask for a sync before
// the posted one runs, just one is queued.
void X11Desktop::scheduleSync()
{
    if (m_syncPosted) {
        return;
    }
    m_syncPosted = true;
    handoff::post(&m_d, [this] {
        {
            auto guard = lock();
            // Cleared before sync() starts, so that a change noticed while it runs can post
            // another one instead of being taken as covered.
            m_syncPosted = false;
        }
        sync();
    });
}

// Brings the model up to date on the calling thread, waiting for the server's replies if anything
// is dirty. When nothing was asked and nothing is pending it returns before announce(), which
// keeps repeated queries cheap.
void X11Desktop::sync()
{
    m_d.pump();
    {
        auto guard = lock();
        if (xcb_connection_has_error(m_d.connection())) {
            // The X server is gone, and every window with it.
            if (m_windows.isEmpty() && m_monitors.isEmpty()) {
                // An earlier sync has already emptied the model, so its windows are not reported
                // as gone a second time.
                return;
            }
            for (const XWin& w : std::as_const(m_windows)) {
                // Reports are keyed by application number. A window that still has 0 was never
                // assigned to one, and nothing was reported about it before.
                if (w.pid != 0) {
                    m_report.windows[AxElement { AxElement::Role::Window, w.pid, w.id }]
                        |= WindowChange::Gone;
                }
            }
            m_windowChanges.clear();
            m_windows.clear();
            m_frames.clear();
            m_clientList.clear();
            m_stacking.clear();
            m_active = 0;
            // announce() compares this empty table with the applications it last told of and
            // reports all of those as terminated.
            m_apps.clear();
            m_lastActive.clear();
            m_monitors.clear();
        } else {
            // The request count is noted before reading. If it is unchanged afterwards, no
            // question was put to the server.
            const quint64 sent = m_d.requestsSent();
            if (!readChanges(sent)) {
                return;
            }
        }
    }
    // Waiting for the replies may have moved events off the socket into xcb's queue, where no
    // socket notifier sees them: they are handled now, or soon on the main thread.
    if (m_d.onMainThread()) {
        m_d.pump();
    } else {
        handoff::post(&m_d, [d = &m_d] { d->pump(); });
    }
    announce();
}

// Expects the lock to be held. The order matters: the windows and the root are read first, then
// the server's process numbers, then regroup() assigns applications, and only then can changes be
// filed under an application number. Returns whether there may be something to announce.
bool X11Desktop::readChanges(quint64 sent)
{
    // The windows already known are asked in the same flight as the root: one wait for both. Those
    // the client list names anew can only be asked once its answer is in.
    const QList<WindowAsk> known = askWindows();
    if (m_rootDirty & (RClients | RStacking | RActive)) {
        readRoot();
    }
    if (m_rootDirty & RMonitors) {
        readMonitors();
    }
    // The first call collects the answers asked for at the top, even for windows readRoot() has
    // just dropped. The second asks and collects for those it has just added.
    takeWindows(known);
    takeWindows(askWindows());
    askServerPids();
    if (m_grouping) {
        regroup();
    }
    for (xcb_window_t id : std::as_const(m_touched)) {
        // Ids the model does not hold fall away here. Among them is the 0 that stands for no
        // active window, which readRoot() marks like any other.
        if (auto it = m_windows.constFind(id); it != m_windows.cend() && it->pid != 0) {
            m_changedPids.insert(it->pid);
        }
    }
    m_touched.clear();
    for (auto change = m_windowChanges.cbegin(); change != m_windowChanges.cend(); ++change) {
        if (auto it = m_windows.constFind(change.key()); it != m_windows.cend() && it->pid != 0) {
            const AxElement el { AxElement::Role::Window, it->pid, it->id };
            m_report.windows[el] |= change.value();
            // The asking set carries the present state beside the change, so an observer can tell
            // a window that began to ask from one that stopped. If both happen before the next
            // announcement, the later state wins.
            if (change.value() & WindowChange::Attention) {
                if (it->demandsAttention || it->urgent) {
                    m_report.asking.insert(el);
                } else {
                    m_report.asking.remove(el);
                }
            }
        }
    }
    m_windowChanges.clear();
    // Nothing was asked: nothing can have changed, and there is nothing to tell.
    if (m_d.requestsSent() == sent && !m_announcePending) {
        return false;
    }
    m_announcePending = false;
    // A change of focus makes the newly active window its application's main one; between
    // changes, whatever setLastActive() chose stays.
    if (m_active != m_activeApplied && m_windows.contains(m_active)) {
        // Reached only once the active window is in the model. If the focus arrives before the
        // client list names the window, m_activeApplied keeps its old value and a later read tries
        // again. It runs after regroup(), so the window's application number is known.
        m_activeApplied = m_active;
        setLastActive(m_active);
    }
    return true;
}

// Drops a window and everything pending for it, and returns the next position so that a loop over
// m_windows can go on. The iterator passed in is invalid afterwards. Lists of ids, such as
// m_clientList, are left to the caller.
QHash<xcb_window_t, XWin>::iterator X11Desktop::forget(QHash<xcb_window_t, XWin>::iterator it)
{
    m_frames.remove(it->parent);
    if (it->pid != 0) {
        m_changedPids.insert(it->pid);
        // Written straight to the report instead of m_windowChanges, because readChanges() skips
        // changes of windows that are no longer in the model.
        m_report.windows[AxElement { AxElement::Role::Window, it->pid, it->id }] |= WindowChange::Gone;
    }
    m_touched.remove(it.key());
    m_windowChanges.remove(it.key());
    return m_windows.erase(it);
}

void X11Desktop::readRoot()
{
    xcb_connection_t* c = m_d.connection();
    const xcb_window_t root = m_d.root();
    const quint32 want = m_rootDirty;
    // The bits are cleared before the requests go out, so an event handled later sets them again
    // and is not lost. RMonitors stays set for readMonitors().
    m_rootDirty &= ~(RClients | RStacking | RActive);
    xcb_get_property_cookie_t clients {}, stacking {}, active {};
    if (want & RClients) {
        // Lengths of property reads are counted in 32-bit units, so this takes at most 4096 window
        // ids. All the requests are sent before the first answer is awaited, which makes it one
        // wait for up to three properties.
        clients = xcb_get_property(c, 0, root, m_d.atom(Atom::NetClientList), XCB_ATOM_WINDOW, 0, 4096);
        m_d.countRequests(1);
    }
    if (want & RStacking) {
        stacking
            = xcb_get_property(c, 0, root, m_d.atom(Atom::NetClientListStacking), XCB_ATOM_WINDOW, 0, 4096);
        m_d.countRequests(1);
    }
    if (want & RActive) {
        active = xcb_get_property(c, 0, root, m_d.atom(Atom::NetActiveWindow), XCB_ATOM_WINDOW, 0, 1);
        m_d.countRequests(1);
    }
    if (want & RClients) {
        const QList<quint32> list = takeProperty(c, clients).words();
        QList<xcb_window_t> now;
        QSet<xcb_window_t> present;
        // A destroyed client the list no longer names is forgotten; one it still names is not new.
        m_destroyed.removeIf([&list](xcb_window_t id) { return !list.contains(id); });
        for (quint32 id : list) {
            // A list may contain 0 or name a window twice. Keeping 0 out of the model lets
            // m_active use it for no window.
            if (id == 0 || present.contains(id) || m_destroyed.contains(id)) {
                continue;
            }
            present.insert(id);
            now << id;
            if (!m_windows.contains(id)) {
                XWin w;
                w.id = id;
                // Numbers windows in the order they were first seen. regroup() hands the number on
                // to applications, which are listed and announced in that order.
                w.seq = ++m_seq;
                // Asked before anything is read, so that no change between read and ask is lost.
                xcb_change_window_attributes(c, id, XCB_CW_EVENT_MASK, &clientEventMask);
                m_d.countRequests(1);
                m_windows.insert(id, w);
                m_touched.insert(id);
                m_windowChanges[id] |= WindowChange::Opened;
                m_windowsDirty = true;
                // The window may carry no process number of its own, so askServerPids() looks at
                // it once its properties are in.
                m_pidsPending = true;
            }
        }
        for (auto it = m_windows.begin(); it != m_windows.end();) {
            if (present.contains(it.key())) {
                ++it;
                continue;
            }
            // A window the list no longer names has left the window manager's care, whether or not
            // it still exists, so it counts as gone.
            it = forget(it);
        }
        // Compared element by element: Qt 6.4 compares two empty lists, one of them allocated
        // (one emptied by a DestroyNotify), through a null pointer.
        if (!std::equal(now.cbegin(), now.cend(), m_clientList.cbegin(), m_clientList.cend())) {
            m_clientList = now;
            m_grouping = true;
        }
    }
    if (want & RStacking) {
        const QList<quint32> now = takeProperty(c, stacking).words();
        for (qsizetype i = 0; i < now.size(); ++i) {
            // Positions are compared one by one, and what now stands at a changed position is
            // marked. If A, B, C becomes A, C, B, then C and B are marked and A is not.
            if (i >= m_stacking.size() || m_stacking[i] != now[i]) {
                m_touched.insert(now[i]);
                m_windowChanges[now[i]] |= WindowChange::State;
            }
        }
        m_stacking = now;
    }
    if (want & RActive) {
        const QList<quint32> a = takeProperty(c, active).words();
        const xcb_window_t was = m_active;
        m_active = a.isEmpty() ? 0 : a.first();
        if (m_active != was) {
            m_touched.insert(was);
            m_touched.insert(m_active);
            // Both the window that lost the focus and the one that gained it look different now.
            // Either id may be 0, and readChanges() drops that one.
            m_windowChanges[was] |= WindowChange::State;
            m_windowChanges[m_active] |= WindowChange::State;
        }
    }
}

// Sends the requests for every dirty window and waits for none of them. The returned cookies have
// to go to takeWindows(), which collects the replies.
QList<X11Desktop::WindowAsk> X11Desktop::askWindows()
{
    if (!m_windowsDirty) {
        return {};
    }
    m_windowsDirty = false;
    QList<WindowAsk> pending;
    xcb_connection_t* c = m_d.connection();
    const xcb_window_t root = m_d.root();
    for (XWin& w : m_windows) {
        if (!w.dirty) {
            continue;
        }
        WindowAsk p {};
        p.id = w.id;
        p.bits = w.dirty;
        // The bits move into the ask. A change that is noticed from here on marks the window anew
        // and is read next time.
        w.dirty = 0;
        int n = 0;
        auto prop = [&](xcb_atom_t a, quint32 words) {
            ++n;
            // Any property type is accepted, since clients do not agree on the type of text
            // properties, and the type is looked at when decoding. The word limit counts 32-bit
            // units, so 1024 allows 4096 bytes of title.
            return xcb_get_property(c, 0, p.id, a, XCB_GET_PROPERTY_TYPE_ANY, 0, words);
        };
        if (p.bits & DName) {
            p.netName = prop(m_d.atom(Atom::NetWmName), 1024);
            p.wmName = prop(XCB_ATOM_WM_NAME, 1024);
        }
        if (p.bits & DClass) {
            p.wmClass = prop(XCB_ATOM_WM_CLASS, 256);
        }
        if (p.bits & DPid) {
            p.pid = prop(m_d.atom(Atom::NetWmPid), 1);
            p.machine = prop(XCB_ATOM_WM_CLIENT_MACHINE, 64);
        }
        if (p.bits & DState) {
            p.state = prop(m_d.atom(Atom::NetWmState), 64);
        }
        if (p.bits & DType) {
            p.type = prop(m_d.atom(Atom::NetWmWindowType), 32);
            p.transient = prop(XCB_ATOM_WM_TRANSIENT_FOR, 1);
        }
        if (p.bits & DExtents) {
            p.extents = prop(m_d.atom(Atom::NetFrameExtents), 4);
        }
        if (p.bits & DHints) {
            // Only the flags word matters here.
            p.hints = prop(XCB_ATOM_WM_HINTS, 1);
        }
        if (p.bits & DStrut) {
            p.strutP = prop(m_d.atom(Atom::NetWmStrutPartial), 12);
            p.strut = prop(m_d.atom(Atom::NetWmStrut), 4);
        }
        if (p.bits & DGeometry) {
            // The geometry reply gives a position relative to the parent, which may be a frame.
            // Translating the client's own corner to the root gives its place on the screen, so
            // only the size is taken from the geometry.
            p.where = xcb_translate_coordinates(c, p.id, root, 0, 0);
            p.geometry = xcb_get_geometry(c, p.id);
            n += 2;
            // The frame is remembered once found, so a plain move does not query the tree.
            // handle() resets it when the window is reparented.
            if (!w.parent) {
                p.tree = xcb_query_tree(c, p.id);
                ++n;
            }
        }
        m_d.countRequests(n);
        pending << p;
    }
    return pending;
}

void X11Desktop::takeWindows(const QList<WindowAsk>& pending)
{
    xcb_connection_t* c = m_d.connection();
    const xcb_window_t root = m_d.root();
    const xcb_atom_t utf8 = m_d.atom(Atom::Utf8String);
    for (const WindowAsk& p : pending) {
        auto it = m_windows.find(p.id);
        XWin scratch;
        // readRoot() may have dropped the window since it was asked. Its replies are still
        // collected, into a throwaway entry, because xcb holds on to replies nobody takes.
        XWin& w = it != m_windows.end() ? *it : scratch;
        // Nothing changes a window between the ask and here: the root's answer only adds and drops.
        const Seen before = seen(w);
        if (p.bits & DName) {
            const XProperty net = takeProperty(c, p.netName);
            const XProperty wm = takeProperty(c, p.wmName);
            w.hasNetName = net.exists() && net.format == 8;
            w.netName = net.text(utf8);
            w.wmName = wm.text(utf8);
            // A _NET_WM_NAME in the right format wins even when it is empty, so WM_NAME serves
            // only windows without one.
            w.title = w.hasNetName ? w.netName : w.wmName;
        }
        if (p.bits & DClass) {
            const XProperty cls = takeProperty(c, p.wmClass);
            // WM_CLASS holds two strings, each ended by a zero byte. The bytes "xterm", 0,
            // "XTerm", 0 split into "xterm", "XTerm" and an empty rest, so the first part is the
            // instance and the second the class. A missing part becomes an empty string.
            const QList<QByteArray> parts = cls.bytes.split('\0');
            auto decode = [&](const QByteArray& b) {
                return cls.type == utf8 ? QString::fromUtf8(b) : QString::fromLatin1(b);
            };
            const QString instance = parts.size() > 0 ? decode(parts[0]) : QString();
            const QString klass = parts.size() > 1 ? decode(parts[1]) : QString();
            if (instance != w.instance || klass != w.wmClass) {
                w.instance = instance;
                w.wmClass = klass;
                m_grouping = true;
            }
        }
        if (p.bits & DPid) {
            const QList<quint32> pid = takeProperty(c, p.pid).words();
            // A missing property or a number above INT_MAX becomes 0, which means no process
            // number. A value such as 0xFFFFFFFF would otherwise turn negative and could be
            // mistaken for a synthetic number.
            const qint32 netPid = !pid.isEmpty() && pid.first() <= quint32(INT_MAX) ? qint32(pid.first()) : 0;
            const QString machine = takeProperty(c, p.machine).text(utf8);
            if (netPid != w.netPid || machine != w.machine) {
                w.netPid = netPid;
                w.machine = machine;
                m_grouping = true;
                m_pidsPending = true;
            }
        }
        if (p.bits & DState) {
            const QList<quint32> atoms = takeProperty(c, p.state).words();
            auto has = [&](Atom a) { return atoms.contains(m_d.atom(a)); };
            w.hidden = has(Atom::NetWmStateHidden);
            w.fullScreen = has(Atom::NetWmStateFullscreen);
            w.maximizedVert = has(Atom::NetWmStateMaximizedVert);
            w.maximizedHorz = has(Atom::NetWmStateMaximizedHorz);
            w.demandsAttention = has(Atom::NetWmStateDemandsAttention);
            const bool skip = has(Atom::NetWmStateSkipTaskbar);
            if (skip != w.skipTaskbar) {
                w.skipTaskbar = skip;
                // Whether a window is in the taskbar helps decide its application's activation
                // policy, so the applications are worked out again. The other states do not affect
                // grouping.
                m_grouping = true;
            }
        }
        if (p.bits & DType) {
            const QList<quint32> types = takeProperty(c, p.type).words();
            const QList<quint32> transient = takeProperty(c, p.transient).words();
            w.transient = !transient.isEmpty() && transient.first() != 0;
            std::optional<WinKind> kind;
            // The first type this backend knows wins, as the list is in the client's order of preference.
            for (quint32 t : types) {
                const auto a = m_d.known(t);
                // Types unknown to this backend are passed over, so a private type listed before a
                // standard one does no harm.
                if (!a) {
                    continue;
                }
                switch (*a) {
                case Atom::NetWmWindowTypeNormal:
                    kind = WinKind::Normal;
                    break;
                case Atom::NetWmWindowTypeDialog:
                    kind = WinKind::Dialog;
                    break;
                case Atom::NetWmWindowTypeUtility:
                case Atom::NetWmWindowTypeToolbar:
                case Atom::NetWmWindowTypeMenu:
                    kind = WinKind::Floating;
                    break;
                case Atom::NetWmWindowTypeDock:
                    kind = WinKind::Dock;
                    break;
                case Atom::NetWmWindowTypeDesktop:
                    kind = WinKind::Desktop;
                    break;
                case Atom::NetWmWindowTypeSplash:
                    kind = WinKind::Other;
                    break;
                default:
                    break;
                }
                if (kind) {
                    break;
                }
            }
            // Without a type, a transient window is a dialog.
            const WinKind k = kind.value_or(w.transient ? WinKind::Dialog : WinKind::Normal);
            if (k != w.kind) {
                w.kind = k;
                m_grouping = true;
            }
        }
        if (p.bits & DHints) {
            // XUrgencyHint, bit 8 of the flags (ICCCM 4.1.2.4).
            const QList<quint32> flags = takeProperty(c, p.hints).words();
            w.urgent = !flags.isEmpty() && (flags.first() & (1u << 8)) != 0;
        }
        if (p.bits & DExtents) {
            const QList<quint32> e = takeProperty(c, p.extents).words();
            // The upper bound is applied while the values are still unsigned, so an absurd
            // 0xFFFFFFFF becomes 10000 and not -1. Anything but four values counts as no frame.
            w.extents = e.size() == 4 ? Extents { int(qMin(e[0], 10000u)), int(qMin(e[1], 10000u)),
                int(qMin(e[2], 10000u)), int(qMin(e[3], 10000u)) }
                                      : Extents {};
        }
        if (p.bits & DStrut) {
            const QList<quint32> partial = takeProperty(c, p.strutP).words();
            const QList<quint32> plain = takeProperty(c, p.strut).words();
            // Emptied first, so that a window that has removed its strut, or sets one of the wrong
            // length, reserves nothing.
            w.strut = {};
            w.hasStrut = false;
            if (partial.size() == 12) {
                std::copy(partial.begin(), partial.end(), w.strut.begin());
                w.hasStrut = true;
            } else if (plain.size() == 4) {
                // A plain strut spans its whole edge.
                std::copy(plain.begin(), plain.end(), w.strut.begin());
                // Words 4 to 11 are four pairs of start and end, one for each edge. Each pair
                // becomes 0 to 0xFFFFFFFF, which covers an edge of any length.
                for (int i = 4; i < 12; i += 2) {
                    w.strut[i] = 0;
                    w.strut[i + 1] = 0xFFFFFFFF;
                }
                w.hasStrut = true;
            }
        }
        if (p.bits & DGeometry) {
            auto where = owned(xcb_translate_coordinates_reply(c, p.where, nullptr));
            auto geometry = owned(xcb_get_geometry_reply(c, p.geometry, nullptr));
            // Either request fails if the window has been destroyed meanwhile. The last known
            // rectangle is kept then, not replaced by a half-filled one.
            if (where && geometry) {
                w.client = QRect(where->dst_x, where->dst_y, geometry->width, geometry->height);
            }
            if (p.tree) {
                if (auto t = owned(xcb_query_tree_reply(c, *p.tree, nullptr))) {
                    // A parent that is the root means there is no frame, so the parent stays 0 and
                    // is asked for again next time. A dropped window must not enter m_frames,
                    // where nothing would remove it.
                    if (t->parent != root && it != m_windows.end()) {
                        w.parent = t->parent;
                        m_frames.insert(t->parent, p.id);
                    }
                }
            }
        }
        // Reading a window again is no news by itself. Only a difference in what can be seen is
        // passed on.
        if (it != m_windows.end() && seen(w) != before) {
            m_touched.insert(p.id);
            m_windowChanges[p.id] |= changesBetween(before, seen(w));
        }
    }
}

// Asks the server which local process owns a window that does not say so itself. It has to run
// after takeWindows(), which fills in netPid, and before regroup(), which uses resPid.
void X11Desktop::askServerPids()
{
    if (!m_d.hasResourceExtension() || !m_pidsPending) {
        return;
    }
    m_pidsPending = false;
    QList<std::pair<xcb_window_t, xcb_res_query_client_ids_cookie_t>> asks;
    for (XWin& w : m_windows) {
        if (w.netPid > 0 || w.resAsked) {
            continue;
        }
        // Each window is asked about once, whatever the answer. All questions are sent before the
        // first reply is awaited.
        w.resAsked = true;
        xcb_res_client_id_spec_t spec { w.id, XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID };
        asks.append({ w.id, xcb_res_query_client_ids(m_d.connection(), 1, &spec) });
        m_d.countRequests(1);
    }
    for (const auto& [id, cookie] : asks) {
        const auto r = owned(xcb_res_query_client_ids_reply(m_d.connection(), cookie, nullptr));
        qint32 pid = 0;
        if (r) {
            for (auto it = xcb_res_query_client_ids_ids_iterator(r.get()); it.rem;
                 xcb_res_client_id_value_next(&it)) {
                if ((it.data->spec.mask & XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID)
                    && xcb_res_client_id_value_value_length(it.data) >= 1) {
                    const quint32 v = *xcb_res_client_id_value_value(it.data);
                    pid = v <= quint32(INT_MAX) ? qint32(v) : 0;
                }
            }
        }
        if (auto w = m_windows.find(id); w != m_windows.end()) {
            w->resPid = pid;
            // Grouping is redone even when the answer is 0, since the window may be new.
            m_grouping = true;
        }
    }
}

// Asks for one window and waits for the answer. It uses neither the model nor what askServerPids()
// stored, so it also works for windows outside the client list. An answer of 0 or above INT_MAX
// yields no value.
std::optional<qint32> X11Desktop::serverPid(xcb_window_t window)
{
    if (!m_d.hasResourceExtension()) {
        return std::nullopt;
    }
    xcb_res_client_id_spec_t spec { window, XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID };
    m_d.countRequests(1);
    const auto r = owned(xcb_res_query_client_ids_reply(
        m_d.connection(), xcb_res_query_client_ids(m_d.connection(), 1, &spec), nullptr));
    if (!r) {
        return std::nullopt;
    }
    std::optional<qint32> pid;
    for (auto it = xcb_res_query_client_ids_ids_iterator(r.get()); it.rem;
         xcb_res_client_id_value_next(&it)) {
        if ((it.data->spec.mask & XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID)
            && xcb_res_client_id_value_value_length(it.data) >= 1) {
            const quint32 v = *xcb_res_client_id_value_value(it.data);
            if (v > 0 && v <= quint32(INT_MAX)) {
                pid = qint32(v);
            }
        }
    }
    return pid;
}

// Gives a key the same number for as long as regroup() keeps the key in use. With none issued
// before, the first is -16777216 and the next -16777217, so they cannot collide with real process
// numbers, which are positive.
qint32 X11Desktop::syntheticPid(const QString& key)
{
    auto it = m_synthetic.constFind(key);
    if (it != m_synthetic.cend()) {
        return *it;
    }
    // Counted on, not from the table's size: entries of what has gone are pruned.
    const qint32 n = firstSyntheticPid - m_syntheticIssued++;
    m_synthetic.insert(key, n);
    return n;
}

// Builds the application table anew from the client list. An application's number comes from the
// window's own process number if it belongs to this host, then from the server's answer, and
// otherwise from a synthetic number.
void X11Desktop::regroup()
{
    m_grouping = false;
    QHash<qint32, XApp> apps;
    QSet<QString> syntheticKeys;
    QSet<QString> classKeys;
    for (xcb_window_t id : std::as_const(m_clientList)) {
        auto wit = m_windows.find(id);
        if (wit == m_windows.end()) {
            continue;
        }
        XWin& w = *wit;
        qint32 pid = 0;
        bool local = false;
        // _NET_WM_PID counts only with the machine it was given for.
        if (w.netPid > 0 && (w.machine.isEmpty() || w.machine == m_host)) {
            pid = w.netPid;
            local = true;
        } else if (w.netPid > 0) {
            // A process number from another machine could equal one in use here, so it serves only
            // as part of a key. Number 4711 on machine "far" gives "m:far:4711", and all windows
            // with that pair form one application.
            const QString key = QStringLiteral("m:%1:%2").arg(w.machine).arg(w.netPid);
            syntheticKeys.insert(key);
            pid = syntheticPid(key);
        } else if (w.resPid > 0) {
            pid = w.resPid;
            local = true;
        } else {
            // Without any process number, windows are grouped by the client base of their ids.
            const QString key = QStringLiteral("c:%1").arg(m_d.clientBase(w.id));
            syntheticKeys.insert(key);
            pid = syntheticPid(key);
        }
        w.pid = pid;
        XApp& app = apps[pid];
        if (app.windows.isEmpty()) {
            app.pid = pid;
            app.local = local;
            app.own = local && pid == m_ownPid;
            app.seq = w.seq;
            if (auto old = m_apps.constFind(pid); old != m_apps.cend()) {
                // An application seen before keeps its place in the order, even if the window that
                // gave it has closed.
                app.seq = old->seq;
            }
        }
        app.windows << id;
    }
    for (XApp& app : apps) {
        const XWin* named = nullptr;
        bool shown = false;
        for (xcb_window_t id : std::as_const(app.windows)) {
            // The ids were put in from entries found in m_windows, so this lookup inserts nothing
            // and the pointer kept in named stays valid.
            const XWin& w = m_windows[id];
            if (!named && !w.wmClass.isEmpty()) {
                named = &w;
            }
            shown = shown || ((w.kind == WinKind::Normal || w.kind == WinKind::Dialog) && !w.skipTaskbar);
        }
        // An application is Regular if at least one of its windows is normal or a dialog and not
        // kept off the taskbar. This process itself is always an Accessory.
        app.policy = app.own || !shown ? ActivationPolicy::Accessory : ActivationPolicy::Regular;
        if (named) {
            app.wmClass = named->wmClass;
            const QString key = named->instance + u'\n' + named->wmClass;
            classKeys.insert(key);
            auto match = m_entryOfClass.constFind(key);
            // A class without a matching entry is stored as well, as an empty value, so the
            // catalogue is not searched for it again at each regrouping.
            if (match == m_entryOfClass.cend()) {
                match = m_entryOfClass.insert(key,
                    m_catalogue ? m_catalogue->matchWindowClass(named->instance, named->wmClass)
                                : std::nullopt);
            }
            if (*match) {
                app.desktopId = (*match)->id;
                app.desktopPath = (*match)->path;
                app.name = (*match)->name;
                app.terminal = (*match)->categories.contains(QLatin1String("TerminalEmulator"));
            } else {
                app.name = named->wmClass;
            }
        }
        const xcb_window_t last = m_lastActive.value(app.pid);
        // The choice of main window outlives the rebuilt table through m_lastActive. It is dropped
        // here if that window has closed or now belongs to another application.
        app.lastActive = app.windows.contains(last) ? last : 0;
    }
    for (auto it = m_lastActive.begin(); it != m_lastActive.end();) {
        it = apps.contains(it.key()) ? std::next(it) : m_lastActive.erase(it);
    }
    // What has gone leaves no trace: a long session sees thousands of processes and classes.
    m_synthetic.removeIf([&](const auto& it) { return !syntheticKeys.contains(it.key()); });
    m_entryOfClass.removeIf([&](const auto& it) { return !classKeys.contains(it.key()); });
    // Replaced last, because the loop above still takes the order numbers from the old table.
    m_apps = std::move(apps);
}

// Reads the root's size and the monitors, each with a wait of its own. If the size request fails,
// the previous size stays.
void X11Desktop::readMonitors()
{
    m_rootDirty &= ~RMonitors;
    xcb_connection_t* c = m_d.connection();
    QList<XMonitor> out;
    QList<xcb_atom_t> names;
    m_d.countRequests(1);
    if (auto g = owned(xcb_get_geometry_reply(c, xcb_get_geometry(c, m_d.root()), nullptr))) {
        m_rootSize = QSize(g->width, g->height);
    }
    if (m_d.hasMonitors()) {
        m_d.countRequests(1);
        auto r = owned(xcb_randr_get_monitors_reply(c, xcb_randr_get_monitors(c, m_d.root(), 1), nullptr));
        if (r) {
            for (auto it = xcb_randr_get_monitors_monitors_iterator(r.get()); it.rem;
                 xcb_randr_monitor_info_next(&it)) {
                const xcb_randr_monitor_info_t* m = it.data;
                if (m->width == 0 || m->height == 0) {
                    // A monitor without area shows nothing and is left out, and its name with it,
                    // so out and names keep the same indices.
                    continue;
                }
                XMonitor mon;
                mon.rect = QRect(m->x, m->y, m->width, m->height);
                mon.primary = m->primary;
                mon.number = m->name;
                out << mon;
                names << m->name;
            }
        }
    }
    if (out.isEmpty()) {
        if (!m_rootSize.isEmpty()) {
            // Without usable monitor data the whole root counts as one primary monitor, so callers
            // still find a main screen. The list stays empty only when the root's size is unknown
            // too.
            out << XMonitor { QStringLiteral("screen"), QRect(QPoint(0, 0), m_rootSize), true, 1 };
        }
    } else {
        QList<xcb_get_atom_name_cookie_t> cookies;
        for (xcb_atom_t a : std::as_const(names)) {
            cookies << xcb_get_atom_name(c, a);
        }
        m_d.countRequests(int(cookies.size()));
        // The index i links a name to its monitor, so the list must not be reordered before this
        // loop has ended. A name that cannot be read leaves the monitor unnamed but present.
        for (int i = 0; i < cookies.size(); ++i) {
            if (auto r = owned(xcb_get_atom_name_reply(c, cookies[i], nullptr))) {
                out[i].name = QString::fromUtf8(
                    xcb_get_atom_name_name(r.get()), xcb_get_atom_name_name_length(r.get()));
            }
        }
    }
    // The primary monitor first: it is the main screen, origin of both coordinate systems.
    std::stable_partition(out.begin(), out.end(), [](const XMonitor& m) { return m.primary; });
    m_monitors = out;
}

// Compares the model with what was last announced, makes the present state the new reference, and
// posts the differences. The comparison runs under the lock. The observers are called later,
// without it.
void X11Desktop::announce()
{
    QList<qint32> launched;
    QList<XApp> terminated;
    std::optional<qint32> activated;
    bool screens = false;
    QList<qint32> windowsOf;
    WindowReport report;
    {
        auto guard = lock();
        windowsOf = m_changedPids.values();
        m_changedPids.clear();
        // Taking the report and leaving an empty one means that each change is delivered once,
        // even if several threads sync.
        report = std::exchange(m_report, {});
        std::sort(windowsOf.begin(), windowsOf.end());
        QList<XApp> ordered = m_apps.values();
        std::sort(ordered.begin(), ordered.end(), [](const XApp& a, const XApp& b) { return a.seq < b.seq; });
        for (const XApp& a : ordered) {
            if (!m_announcedApps.contains(a.pid)) {
                launched << a.pid;
            }
        }
        for (const XApp& a : std::as_const(m_announcedApps)) {
            if (!m_apps.contains(a.pid)) {
                // The whole application is handed over, not just its number, because the model can
                // no longer be asked about it.
                terminated << a;
            }
        }
        m_announcedApps = m_apps;
        const std::optional<qint32> front = frontmostPidLocked();
        if (front != m_announcedFront) {
            m_announcedFront = front;
            // When no application is in front any more, activated stays empty and nobody is told,
            // but the reference still moves. If application 100 loses the focus to nothing and
            // gets it back, it is announced as activated again.
            activated = front;
        }
        QByteArray sig;
        for (const XMonitor& m : std::as_const(m_monitors)) {
            // One string stands for the whole layout. A monitor at the origin adds something like
            // "DP-1:0,0,1920,1080;", and each reserved edge adds its window id and twelve numbers,
            // so a panel that grows counts as a screen change.
            sig += QStringLiteral("%1:%2,%3,%4,%5;")
                       .arg(m.name)
                       .arg(m.rect.x())
                       .arg(m.rect.y())
                       .arg(m.rect.width())
                       .arg(m.rect.height())
                       .toUtf8();
        }
        for (xcb_window_t id : std::as_const(m_clientList)) {
            const XWin& w = m_windows[id];
            // Space reserved by this process's own windows is left out, so they do not trigger the
            // screen observers.
            if (w.hasStrut && !(m_apps.value(w.pid).own)) {
                sig += QByteArray::number(id) + ':';
                for (quint32 v : w.strut) {
                    sig += QByteArray::number(v) + ',';
                }
            }
        }
        // A null signature means that no layout has been recorded yet, so the first one becomes
        // the reference without being reported.
        if (!m_screenSignature.isNull() && sig != m_screenSignature) {
            screens = true;
        }
        // A layout with no monitors and no struts must not be stored as null, or the next one
        // would pass for the first and go unreported.
        m_screenSignature = sig.isNull() ? QByteArray("") : sig;
    }
    if (launched.isEmpty() && terminated.isEmpty() && !activated && !screens && windowsOf.isEmpty()
        && report.isEmpty()) {
        return;
    }
    // Everything is captured by value, as the model may have moved on by the time this runs. An
    // observer that queries the model can therefore see a newer state than its arguments describe.
    handoff::post(&m_d, [this, launched, terminated, activated, screens, windowsOf, report] {
        if (!launched.isEmpty() || !terminated.isEmpty() || activated) {
            for (const auto& fn : std::as_const(m_appsObservers)) {
                fn(launched, terminated, activated);
            }
        }
        if (screens) {
            for (const auto& fn : std::as_const(m_screensObservers)) {
                fn();
            }
        }
        if (!windowsOf.isEmpty()) {
            for (const auto& fn : std::as_const(m_windowsObservers)) {
                fn(windowsOf);
            }
        }
        if (!report.isEmpty()) {
            for (const auto& fn : std::as_const(m_windowReportObservers)) {
                fn(report);
            }
        }
    });
}

// Returns copies in the order the applications were first seen. The hash itself has no stable
// order.
QList<XApp> X11Desktop::apps()
{
    sync();
    auto guard = lock();
    QList<XApp> out = m_apps.values();
    std::sort(out.begin(), out.end(), [](const XApp& a, const XApp& b) { return a.seq < b.seq; });
    return out;
}

std::optional<XApp> X11Desktop::app(qint32 pid)
{
    sync();
    auto guard = lock();
    auto it = m_apps.constFind(pid);
    return it == m_apps.cend() ? std::nullopt : std::optional<XApp>(*it);
}

std::optional<XWin> X11Desktop::window(xcb_window_t w)
{
    sync();
    auto guard = lock();
    auto it = m_windows.constFind(w);
    return it == m_windows.cend() ? std::nullopt : std::optional<XWin>(*it);
}

QList<XWin> X11Desktop::windows()
{
    sync();
    auto guard = lock();
    QList<XWin> out;
    for (xcb_window_t id : std::as_const(m_clientList)) {
        // Follows the order of the window manager's client list, not the stacking order.
        out << m_windows.value(id);
    }
    return out;
}

QList<xcb_window_t> X11Desktop::stackingTopFirst()
{
    sync();
    auto guard = lock();
    // The property lists windows from bottom to top, hence the reverse iterators. With A, B
    // stacked and A, B, C in the client list, the result is B, A, C.
    QList<xcb_window_t> out(m_stacking.crbegin(), m_stacking.crend());
    // A window the stacking list misses still counts, below the others.
    for (xcb_window_t id : std::as_const(m_clientList)) {
        if (!out.contains(id)) {
            out << id;
        }
    }
    out.removeIf([this](xcb_window_t id) { return !m_windows.contains(id); });
    return out;
}

xcb_window_t X11Desktop::activeWindow()
{
    sync();
    auto guard = lock();
    // The root property can name a window the model does not hold, for example one that has just
    // been destroyed. That counts as no active window.
    return m_windows.contains(m_active) ? m_active : 0;
}

std::optional<qint32> X11Desktop::frontmostPid()
{
    sync();
    return frontmostPidLocked();
}

// Does not sync, so announce() and the constructor can call it while they work on the model. It
// takes the lock itself too, for callers that do not hold it.
std::optional<qint32> X11Desktop::frontmostPidLocked()
{
    auto guard = lock();
    auto it = m_windows.constFind(m_active);
    if (it == m_windows.cend() || !m_apps.contains(it->pid)) {
        return std::nullopt;
    }
    return it->pid;
}

// Picks the window that was last active, failing that the topmost one in the stacking list, and
// failing that the first in client list order. Returns 0 for an unknown application.
xcb_window_t X11Desktop::mainWindow(qint32 pid)
{
    sync();
    auto guard = lock();
    auto app = m_apps.constFind(pid);
    if (app == m_apps.cend() || app->windows.isEmpty()) {
        return 0;
    }
    if (app->lastActive) {
        return app->lastActive;
    }
    for (auto it = m_stacking.crbegin(); it != m_stacking.crend(); ++it) {
        if (app->windows.contains(*it)) {
            return *it;
        }
    }
    return app->windows.first();
}

QList<XMonitor> X11Desktop::monitors()
{
    sync();
    auto guard = lock();
    return m_monitors;
}

QSize X11Desktop::rootSize()
{
    sync();
    auto guard = lock();
    return m_rootSize;
}

QPoint X11Desktop::origin()
{
    const QList<XMonitor> m = monitors();
    // readMonitors() puts a primary monitor first, so the first entry is the main screen. With no
    // monitors the origin is 0,0.
    return m.isEmpty() ? QPoint() : m.first().rect.topLeft();
}

void X11Desktop::setLastActive(xcb_window_t w)
{
    auto guard = lock();
    auto it = m_windows.constFind(w);
    if (it == m_windows.cend()) {
        return;
    }
    // Stored twice on purpose: m_lastActive survives the next regroup(), while the application's
    // own field makes the choice visible at once.
    m_lastActive.insert(it->pid, w);
    if (auto app = m_apps.find(it->pid); app != m_apps.end()) {
        app->lastActive = w;
    }
}

// Asks the server directly and waits, without syncing or caching, so callers should keep the
// result until an Icon change is reported.
QImage X11Desktop::windowIcon(xcb_window_t window)
{
    xcb_connection_t* c = m_d.connection();
    m_d.countRequests(1);
    // At most 1 MiB: a few sizes of an icon, not a picture.
    const QList<quint32> v = takeProperty(
        c, xcb_get_property(c, 0, window, m_d.atom(Atom::NetWmIcon), XCB_ATOM_CARDINAL, 0, 1 << 18))
                                 .words();
    return iconFromWords(v);
}

// This is a request that the window manager may refuse. The model changes only when the root's
// active window property does. The leading 2 names a pager as the source, which window managers
// tend to follow more readily than a plain application.
void X11Desktop::activateWindow(xcb_window_t w)
{
    const quint32 time = serverTime();
    m_d.sendToWindowManager(w, m_d.atom(Atom::NetActiveWindow), { 2, time, 0, 0, 0 });
}

void X11Desktop::iconify(xcb_window_t w)
{
    // What XIconifyWindow sends: a request to change to IconicState (3).
    m_d.sendToWindowManager(w, m_d.atom(Atom::WmChangeState), { 3, 0, 0, 0, 0 });
}

void X11Desktop::closeWindow(xcb_window_t w)
{
    const quint32 time = serverTime();
    // Here the time comes first and the source second, the reverse of the activation message. The
    // client is asked to close and may keep its window open, for instance to offer saving.
    m_d.sendToWindowManager(w, m_d.atom(Atom::NetCloseWindow), { time, 2, 0, 0, 0 });
}

void X11Desktop::raiseWindow(xcb_window_t w)
{
    // No sibling, stack mode Above: to the top of its layer.
    m_d.sendToWindowManager(w, m_d.atom(Atom::NetRestackWindow), { 2, 0, XCB_STACK_MODE_ABOVE, 0, 0 });
}

void X11Desktop::moveResize(
    xcb_window_t w, std::optional<QPoint> frameOrigin, std::optional<QSize> clientSize)
{
    if (!frameOrigin && !clientSize) {
        return;
    }
    // North-west gravity: x and y place the frame's outer top-left corner; width and height are the
    // client's. Bits 8-11 say which of the four are given, bits 12-13 the source (a pager).
    quint32 flags = XCB_GRAVITY_NORTH_WEST | (2u << 12);
    std::array<quint32, 5> data { 0, 0, 0, 0, 0 };
    if (frameOrigin) {
        flags |= (1u << 8) | (1u << 9);
        // Monitors left of or above the origin give negative coordinates. The cast keeps the bit
        // pattern, so -10 travels as 0xFFFFFFF6 and is read back as -10.
        data[1] = quint32(frameOrigin->x());
        data[2] = quint32(frameOrigin->y());
    }
    if (clientSize) {
        flags |= (1u << 10) | (1u << 11);
        // X does not allow a window of zero width or height, so each is at least 1.
        data[3] = quint32(qMax(1, clientSize->width()));
        data[4] = quint32(qMax(1, clientSize->height()));
    }
    // The flags go in last, once both parts have added their bits. A move alone gives 0x2301, and
    // a move with a resize 0x2F01. Values whose bit is missing are ignored by the window manager.
    data[0] = flags;
    m_d.sendToWindowManager(w, m_d.atom(Atom::NetMoveresizeWindow), data);
}

// One message can carry two states, so both directions of maximizing can change in a single step.
// The first word adds with 1 and removes with 0, an absent second state is sent as 0, and the 2
// names a pager as the source.
void X11Desktop::changeState(xcb_window_t w, bool add, Atom first, std::optional<Atom> second)
{
    m_d.sendToWindowManager(w, m_d.atom(Atom::NetWmState),
        { add ? 1u : 0u, m_d.atom(first), second ? m_d.atom(*second) : 0u, 2, 0 });
}
