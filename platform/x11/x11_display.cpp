/*
 * Connects to an X server, learns its atoms and extension versions, and passes its events to
 * registered handlers on the thread that owns the object. open() returns either a complete object
 * or null, so the other methods take both connections as present. Events reach the handlers by two
 * ways that meet in drain(): the socket notifier calls readable(), and the event dispatcher calls
 * pump() before the loop sleeps. serverTime() works apart from this, on a second connection under
 * its own lock. The property helpers turn replies into words, text and icons.
 */
#include "platform/x11/x11_display.h"

#include "platform/x11/x11_reply.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QSocketNotifier>
#include <QThread>

#include <xcb/randr.h>
#include <xcb/res.h>

#include <poll.h>

#include <cstdlib>
#include <cstring>

namespace {

// Must keep the order of the enum Atom: open() stores the id of entry i in m_atoms[i], and atom()
// looks it up by the enum's value. The assertion below catches a different count, not a swapped
// pair.
constexpr const char* atomNames[] = {
    "_NET_SUPPORTING_WM_CHECK",
    "_NET_CLIENT_LIST",
    "_NET_CLIENT_LIST_STACKING",
    "_NET_ACTIVE_WINDOW",
    "_NET_WM_PID",
    "_NET_WM_NAME",
    "UTF8_STRING",
    "_NET_WM_STATE",
    "_NET_WM_STATE_HIDDEN",
    "_NET_WM_STATE_FULLSCREEN",
    "_NET_WM_STATE_MAXIMIZED_VERT",
    "_NET_WM_STATE_MAXIMIZED_HORZ",
    "_NET_WM_STATE_SKIP_TASKBAR",
    "_NET_WM_STATE_SKIP_PAGER",
    "_NET_WM_STATE_ABOVE",
    "_NET_WM_STATE_STICKY",
    "_NET_WM_STATE_DEMANDS_ATTENTION",
    "_NET_WM_WINDOW_TYPE",
    "_NET_WM_WINDOW_TYPE_NORMAL",
    "_NET_WM_WINDOW_TYPE_DIALOG",
    "_NET_WM_WINDOW_TYPE_UTILITY",
    "_NET_WM_WINDOW_TYPE_TOOLBAR",
    "_NET_WM_WINDOW_TYPE_MENU",
    "_NET_WM_WINDOW_TYPE_SPLASH",
    "_NET_WM_WINDOW_TYPE_DOCK",
    "_NET_WM_WINDOW_TYPE_DESKTOP",
    "_NET_FRAME_EXTENTS",
    "_NET_WM_STRUT",
    "_NET_WM_STRUT_PARTIAL",
    "_NET_MOVERESIZE_WINDOW",
    "_NET_RESTACK_WINDOW",
    "_NET_CLOSE_WINDOW",
    "_NET_WM_DESKTOP",
    "_NET_WM_ICON",
    "WM_CHANGE_STATE",
    "WM_STATE",
    "_MALVORY_CLOCK",
};
static_assert(std::size(atomNames) == static_cast<size_t>(Atom::Count));

} // namespace

QList<quint32> XProperty::words() const
{
    QList<quint32> out;
    if (format != 32) {
        return out;
    }
    // Whole words only: 10 bytes give 2 words and the last two bytes are dropped.
    const auto n = bytes.size() / 4;
    if (n == 0) {
        return out; // an empty list has no storage to copy into
    }
    out.resize(n);
    std::memcpy(out.data(), bytes.constData(), n * 4);
    return out;
}

QImage iconFromWords(const QList<quint32>& v)
{
    qsizetype best = -1;
    quint32 bestW = 0, bestH = 0;
    // Two words must remain for the width and height to be readable. A bad header ends the walk,
    // since the next image can only be found from this one's size; the images before it still
    // count.
    for (qsizetype i = 0; i + 2 <= v.size();) {
        const quint32 w = v[i], h = v[i + 1];
        if (w == 0 || h == 0 || w > 1024 || h > 1024 || qsizetype(w) * h > v.size() - i - 2) {
            break;
        }
        // Scores by width, lower is better, and a missing pixel costs twice a surplus one: 32
        // scores 32 and 64 scores 16, so 64 wins. On a tie the earlier image stays.
        const auto score = [](quint32 s) { return s >= 48 ? s - 48 : (48 - s) * 2; };
        if (best < 0 || score(w) < score(bestW)) {
            best = i;
            bestW = w;
            bestH = h;
        }
        i += 2 + qsizetype(w) * h;
    }
    if (best < 0) {
        return {};
    }
    QImage img(int(bestW), int(bestH), QImage::Format_ARGB32);
    for (quint32 y = 0; y < bestH; ++y) {
        // Pixels start two words after the header at best. Rows of 32-bit pixels have no padding
        // in the source, so row y begins y * bestW words further on.
        std::memcpy(img.scanLine(int(y)), v.constData() + best + 2 + qsizetype(y) * bestW, bestW * 4);
    }
    return img;
}

QString XProperty::text(xcb_atom_t utf8) const
{
    if (format != 8) {
        return {};
    }
    // Some clients end their text with a zero byte; what follows one is not part of the text.
    QByteArray b = bytes;
    if (const auto nul = b.indexOf('\0'); nul >= 0) {
        b.truncate(nul);
    }
    // Text of another type than the given atom is read as Latin-1, the encoding of the core STRING
    // type.
    return type == utf8 ? QString::fromUtf8(b) : QString::fromLatin1(b);
}

// Waits for the reply to a request already sent, so a caller can send several before taking the
// first. A failed request gives a property of type 0, for which exists() is false; so does a
// property the window doesn't have. The bytes are copied because the reply's buffer goes with it.
XProperty takeProperty(xcb_connection_t* c, xcb_get_property_cookie_t cookie)
{
    XProperty p;
    auto r = owned(xcb_get_property_reply(c, cookie, nullptr));
    if (!r) {
        return p;
    }
    p.type = r->type;
    p.format = r->format;
    const int len = xcb_get_property_value_length(r.get());
    if (len > 0) {
        p.bytes = QByteArray(static_cast<const char*>(xcb_get_property_value(r.get())), len);
    }
    return p;
}

std::unique_ptr<X11Display> X11Display::open(const QByteArray& displayName, QString* why)
{
    auto fail = [&](const QString& text) {
        if (why) {
            *why = text;
        }
        return nullptr;
    };
    if (displayName.isEmpty()) {
        return fail(QStringLiteral("no DISPLAY"));
    }
    int screenNumber = 0;
    xcb_connection_t* c = xcb_connect(displayName.constData(), &screenNumber);
    if (!c || xcb_connection_has_error(c)) {
        if (c) {
            // No object owns the connection yet, so it is closed by hand. Once m_c is set below,
            // an early return leaves that to the destructor.
            xcb_disconnect(c);
        }
        return fail(
            QStringLiteral("cannot connect to X display %1").arg(QString::fromLocal8Bit(displayName)));
    }
    std::unique_ptr<X11Display> d(new X11Display);
    d->m_c = c;
    const xcb_setup_t* setup = xcb_get_setup(c);
    d->m_setupIdMask = setup->resource_id_mask;
    auto it = xcb_setup_roots_iterator(setup);
    // The display name chooses the screen: ":0.1" gives 1, so the iterator steps once. rem reaches
    // 0 when the server has fewer screens than that.
    for (int i = 0; i < screenNumber && it.rem; ++i) {
        xcb_screen_next(&it);
    }
    if (!it.rem) {
        return fail(QStringLiteral("the X display has no screen %1").arg(screenNumber));
    }
    d->m_screen = it.data;
    d->m_screenNumber = screenNumber;
    d->m_root = it.data->root;

    // Atoms and extension versions in one round trip.
    std::array<xcb_intern_atom_cookie_t, static_cast<size_t>(Atom::Count)> cookies;
    for (size_t i = 0; i < cookies.size(); ++i) {
        // The 0 (only_if_exists) makes the server create names it doesn't know yet. An atom whose
        // reply fails stays 0.
        cookies[i] = xcb_intern_atom(c, 0, std::strlen(atomNames[i]), atomNames[i]);
    }
    auto randrCookie = xcb_randr_query_version(c, 1, 5);
    auto resCookie = xcb_res_query_version(c, 1, 2);
    for (size_t i = 0; i < cookies.size(); ++i) {
        if (auto r = owned(xcb_intern_atom_reply(c, cookies[i], nullptr))) {
            d->m_atoms[i] = r->atom;
        }
    }
    if (auto r = owned(xcb_randr_query_version_reply(c, randrCookie, nullptr))) {
        d->m_hasMonitors = r->major_version > 1 || (r->major_version == 1 && r->minor_version >= 5);
    }
    if (auto r = owned(xcb_res_query_version_reply(c, resCookie, nullptr))) {
        d->m_hasRes = r->server_major > 1 || (r->server_major == 1 && r->server_minor >= 2);
    }
    if (const auto* ext = xcb_get_extension_data(c, &xcb_randr_id); ext && ext->present) {
        // The server assigns extension event numbers at run time, so handlers recognise RandR
        // events relative to this base.
        d->m_randrEventBase = ext->first_event;
        xcb_randr_select_input(c, d->m_root,
            XCB_RANDR_NOTIFY_MASK_SCREEN_CHANGE | XCB_RANDR_NOTIFY_MASK_OUTPUT_CHANGE
                | XCB_RANDR_NOTIFY_MASK_CRTC_CHANGE);
    }
    // The root tells of new and closed windows (_NET_CLIENT_LIST), focus, and frames that move.
    const quint32 rootMask = XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY
        | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    xcb_change_window_attributes(c, d->m_root, XCB_CW_EVENT_MASK, &rootMask);
    if (d->m_atoms[0] == 0) {
        return fail(QStringLiteral("the X server interned no atoms"));
    }

    // The clock connection.
    d->m_clock = xcb_connect(displayName.constData(), nullptr);
    if (!d->m_clock || xcb_connection_has_error(d->m_clock)) {
        return fail(QStringLiteral("cannot open a second X connection"));
    }
    d->m_clockWindow = xcb_generate_id(d->m_clock);
    const quint32 clockMask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    // This window is never mapped; it only carries the property that serverTime() touches. The
    // property mask is what brings the notification back on this connection.
    xcb_create_window(d->m_clock, XCB_COPY_FROM_PARENT, d->m_clockWindow, d->m_root, -1, -1, 1, 1, 0,
        XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &clockMask);
    xcb_flush(d->m_clock);
    xcb_flush(c);

    d->m_notifier = new QSocketNotifier(xcb_get_file_descriptor(c), QSocketNotifier::Read, d.get());
    // The lambdas hold the raw pointer because the unique_ptr moves to the caller while the object
    // stays in place. Passing the object as context ends both connections with it.
    connect(d->m_notifier, &QSocketNotifier::activated, d.get(), [raw = d.get()] { raw->readable(); });
    if (auto* dispatcher = QAbstractEventDispatcher::instance(d->thread())) {
        connect(
            dispatcher, &QAbstractEventDispatcher::aboutToBlock, d.get(), [raw = d.get()] { raw->pump(); });
    }
    return d;
}

X11Display::~X11Display()
{
    // The notifier goes first, while the descriptor it watches is still open. This also runs for
    // an object that open() gave up halfway, hence the null checks.
    delete m_notifier;
    if (m_clock) {
        xcb_disconnect(m_clock);
    }
    if (m_c) {
        xcb_disconnect(m_c);
    }
}

std::optional<Atom> X11Display::known(xcb_atom_t a) const
{
    for (size_t i = 0; i < m_atoms.size(); ++i) {
        // Atoms that failed to intern are 0 here, so a 0 from outside must not match one of them.
        if (m_atoms[i] == a && a != 0) {
            return static_cast<Atom>(i);
        }
    }
    return std::nullopt;
}

void X11Display::addEventHandler(std::function<void(const xcb_generic_event_t*)> handler)
{
    // Handlers can't be removed, so one whose target may die first has to check for that itself,
    // as X11EventTap does with a weak pointer. drain() walks this list while calling them: don't
    // add one from inside a handler.
    m_handlers.append(std::move(handler));
}

bool X11Display::onMainThread() const
{
    return QThread::currentThread() == thread();
}

void X11Display::readable()
{
    drain(true);
    // A broken connection stays readable for ever: no more reading, every request fails from now on.
    if (xcb_connection_has_error(m_c)) {
        m_notifier->setEnabled(false);
        for (const auto& h : std::as_const(m_lostHandlers)) {
            h();
        }
    }
}

void X11Display::pump()
{
    // A scan of the windows asks the model many times over, and every read of an empty socket is a
    // system call: here the socket is read at most once a millisecond. In between, what waiting for
    // replies has queued is handled; what arrives meanwhile wakes the loop through the socket's
    // notifier.
    drain(std::chrono::steady_clock::now() - m_lastRead >= std::chrono::milliseconds(1));
}

void X11Display::drain(bool readSocket)
{
    // A handler that calls pump() or runs a nested event loop comes back here and returns at once;
    // the outer loop delivers the remaining events, in order. The thread check matters because the
    // handler list and the flag have no lock.
    if (!onMainThread() || m_pumping) {
        return;
    }
    m_pumping = true;
    if (readSocket) {
        m_lastRead = std::chrono::steady_clock::now();
    }
    // Each event is released after the last handler has seen it, so a handler must copy what it
    // wants to keep.
    while (const auto e = owned(readSocket ? xcb_poll_for_event(m_c) : xcb_poll_for_queued_event(m_c))) {
        for (const auto& h : m_handlers) {
            h(e.get());
        }
    }
    m_pumping = false;
}

void X11Display::flush()
{
    xcb_flush(m_c);
}

void X11Display::sendToWindowManager(xcb_window_t window, xcb_atom_t type, std::array<quint32, 5> data)
{
    xcb_client_message_event_t ev {};
    ev.response_type = XCB_CLIENT_MESSAGE;
    ev.format = 32;
    ev.window = window;
    ev.type = type;
    for (size_t i = 0; i < data.size(); ++i) {
        ev.data.data32[i] = data[i];
    }
    // The message goes to the root, where the window manager listens; the window argument only
    // names its subject. As open() selects substructure events on the root, this client's own
    // handlers receive the message too.
    xcb_send_event(m_c, 0, m_root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
        reinterpret_cast<const char*>(&ev));
    countRequests(1);
    xcb_flush(m_c);
}

quint32 X11Display::serverTime()
{
    // One caller at a time, or two threads could take each other's notification.
    std::lock_guard lock(m_clockLock);
    // A zero-length append changes nothing but makes the server stamp a PropertyNotify with its clock.
    const xcb_atom_t a = atom(Atom::MalvoryClock);
    xcb_change_property(m_clock, XCB_PROP_MODE_APPEND, m_clockWindow, a, XCB_ATOM_STRING, 8, 0, nullptr);
    countRequests(1);
    xcb_flush(m_clock);
    const int fd = xcb_get_file_descriptor(m_clock);
    for (int waited = 0; waited < 1000;) {
        // Looks in xcb's queue before sleeping: an event already read from the socket would not
        // wake poll(). Each round counts as 100 ms even when poll() returns early, so there are at
        // most ten.
        while (const auto e = owned(xcb_poll_for_event(m_clock))) {
            const bool mine = (e->response_type & 0x7f) == XCB_PROPERTY_NOTIFY
                && reinterpret_cast<xcb_property_notify_event_t*>(e.get())->atom == a;
            const quint32 time = mine ? reinterpret_cast<xcb_property_notify_event_t*>(e.get())->time : 0;
            if (mine) {
                return time;
            }
        }
        if (xcb_connection_has_error(m_clock)) {
            return XCB_CURRENT_TIME;
        }
        pollfd p { fd, POLLIN, 0 };
        ::poll(&p, 1, 100);
        waited += 100;
    }
    return XCB_CURRENT_TIME;
}
