#include "platform/x11/x11_shell_windows.h"

#include "platform/x11/x11_desktop.h"

#include "platform/x11/x11_reply.h"
#include "platform/x11/x11_scale.h"

#include <QGuiApplication>
#include <QThread>
#include <QWindow>
#include <qguiapplication_platform.h>

#include <cmath>
#include <cstdlib>

namespace {

// Whether Qt was asked to show one of its windows: its map request may still wait for the window
// manager, which then reads the type at any moment.
bool shownByQt(xcb_window_t w)
{
    for (QWindow* window : QGuiApplication::allWindows()) {
        if (window->handle() && window->winId() == w) {
            return window->isVisible();
        }
    }
    return false;
}

} // namespace

X11ShellWindows::X11ShellWindows(X11Desktop& desktop)
    : m_desktop(desktop)
{
}

QRect X11ShellWindows::deviceFrame(const Rect& barFrame) const
{
    const QList<XMonitor> monitors = m_desktop.monitors();
    if (monitors.isEmpty()) {
        return QRect();
    }
    const QList<X11ScaleArea> scale = X11Scale::areas();
    const QRect main = X11Scale::toLogicalWithin(monitors.first().rect, scale);
    // Interface coordinates to Qt's logical ones on the root, and those to the root's device pixels,
    // which the hints and the strut are measured in.
    const QRect logical(int(std::lround(barFrame.minX())) + main.x(),
        main.y() + main.height() - int(std::lround(barFrame.maxY())),
        qMax(1, int(std::lround(barFrame.width()))), qMax(1, int(std::lround(barFrame.height()))));
    const QRect device = X11Scale::toDevice(logical, scale);
    return QRect(device.x(), device.y(), qMax(1, device.width()), qMax(1, device.height()));
}

int X11ShellWindows::writePlace(quint32 window, const QRect& device, bool top, bool reserve)
{
    X11Display& d = m_desktop.display();
    xcb_connection_t* c = d.connection();
    const auto w = xcb_window_t(window);
    const int x = device.x();
    const int y = device.y();
    const int width = device.width();
    const int height = device.height();
    int requests = 0;
    auto set32 = [&](xcb_atom_t property, xcb_atom_t type, const QList<quint32>& values) {
        xcb_change_property(
            c, XCB_PROP_MODE_REPLACE, w, property, type, 32, values.size(), values.constData());
        ++requests;
    };
    // Position and size as the user's choice (USPosition, USSize), fixed (PMinSize, PMaxSize).
    set32(XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS,
        { 1 | 2 | 4 | 8 | 16 | 32, quint32(x), quint32(y), quint32(width), quint32(height), quint32(width),
            quint32(height), quint32(width), quint32(height), 0, 0, 0, 0, 0, 0, 0, 0, 0 });
    if (reserve) {
        const QSize root = m_desktop.rootSize();
        QList<quint32> strut(12, 0);
        if (top) {
            strut[2] = quint32(qMax(0, y + height));
            strut[8] = quint32(qMax(0, x));
            strut[9] = quint32(qMax(0, x + width - 1));
        } else {
            strut[3] = quint32(qMax(0, root.height() - y));
            strut[10] = quint32(qMax(0, x));
            strut[11] = quint32(qMax(0, x + width - 1));
        }
        set32(d.atom(Atom::NetWmStrutPartial), XCB_ATOM_CARDINAL, strut);
        set32(d.atom(Atom::NetWmStrut), XCB_ATOM_CARDINAL, strut.mid(0, 4));
    } else {
        xcb_delete_property(c, w, d.atom(Atom::NetWmStrutPartial));
        xcb_delete_property(c, w, d.atom(Atom::NetWmStrut));
        requests += 2;
    }
    return requests;
}

void X11ShellWindows::placeBar(
    quintptr nativeWindow, const Rect& screenFrame, const Rect& barFrame, bool top, bool reserve)
{
    Q_UNUSED(screenFrame);
    // Already a dock: its type, desktop and input hint stand; the window manager reads new hints and
    // a new strut as they change, with no mapping again.
    const QRect device = deviceFrame(barFrame);
    if (!nativeWindow || device.isNull()) {
        return;
    }
    X11Display& d = m_desktop.display();
    d.countRequests(writePlace(quint32(nativeWindow), device, top, reserve));
    d.flush();
}

void X11ShellWindows::makeBar(
    quintptr nativeWindow, const Rect& screenFrame, const Rect& barFrame, bool top, bool reserve)
{
    // The strut is measured from the root's edges, so the screen's own frame has no say in it.
    Q_UNUSED(screenFrame);
    X11Display& d = m_desktop.display();
    xcb_connection_t* c = d.connection();
    const auto w = xcb_window_t(nativeWindow);
    if (!w) {
        return;
    }
    // Qt made the window over its own connection, and may not have sent the request yet: one round
    // trip there, and the server knows the window before this connection names it.
    if (auto* qtX11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr) {
        if (xcb_connection_t* qt = qtX11->connection()) {
            std::free(xcb_get_input_focus_reply(qt, xcb_get_input_focus(qt), nullptr));
        }
    }
    const QRect device = deviceFrame(barFrame);
    if (device.isNull()) {
        return;
    }
    const int x = device.x();
    const int y = device.y();
    const int width = device.width();
    const int height = device.height();
    int requests = 0;
    auto set32 = [&](xcb_atom_t property, xcb_atom_t type, const QList<quint32>& values) {
        xcb_change_property(
            c, XCB_PROP_MODE_REPLACE, w, property, type, 32, values.size(), values.constData());
        ++requests;
    };

    const xcb_atom_t dock = d.atom(Atom::NetWmWindowTypeDock);
    set32(d.atom(Atom::NetWmWindowType), XCB_ATOM_ATOM, { dock });
    set32(d.atom(Atom::NetWmDesktop), XCB_ATOM_CARDINAL, { 0xFFFFFFFFu });

    // Never focused: the input hint off, whatever else Qt put into WM_HINTS.
    ++requests;
    XProperty hints = takeProperty(c, xcb_get_property(c, 0, w, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 0, 9));
    QList<quint32> h = hints.words();
    h.resize(9, 0);
    h[0] |= 1; // InputHint
    h[1] = 0;
    set32(XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, h);
    requests += writePlace(w, device, top, reserve);

    // A window manager reads the type when it takes a window on. A window not shown yet (as the bar
    // makes it) is taken on as a dock when Qt maps it: nothing to wait for.
    if (!shownByQt(w)) {
        d.countRequests(2);
        auto attributesCookie = xcb_get_window_attributes(c, w);
        auto stateCookie = xcb_get_property(c, 0, w, d.atom(Atom::WmState), XCB_GET_PROPERTY_TYPE_ANY, 0, 2);
        const auto attributes = owned(xcb_get_window_attributes_reply(c, attributesCookie, nullptr));
        const QList<quint32> state = takeProperty(c, stateCookie).words();
        if (attributes && attributes->map_state == XCB_MAP_STATE_UNMAPPED
            && (state.isEmpty() || state.first() == 0)) {
            d.countRequests(requests);
            d.flush();
            return;
        }
    }
    // Qt had it shown already: once the window manager has it (WM_STATE; Qt's map request may still
    // be on its way, so it is waited for, at most a second), it is withdrawn and mapped again, to be
    // taken on as a dock. Without a window manager there is nobody to tell.
    d.countRequests(1);
    const XProperty wmCheck = takeProperty(
        c, xcb_get_property(c, 0, d.root(), d.atom(Atom::NetSupportingWmCheck), XCB_ATOM_WINDOW, 0, 1));
    const bool managed = !wmCheck.words().isEmpty();
    bool mapped = false;
    for (int i = 0; managed && i < 200; ++i) {
        d.countRequests(1);
        auto stateCookie = xcb_get_property(c, 0, w, d.atom(Atom::WmState), XCB_GET_PROPERTY_TYPE_ANY, 0, 2);
        const QList<quint32> state = takeProperty(c, stateCookie).words();
        if (!state.isEmpty() && state.first() != 0) {
            mapped = true;
            break;
        }
        QThread::msleep(5);
    }
    if (mapped) {
        xcb_unmap_window(c, w);
        // The synthetic UnmapNotify of a withdrawal, as ICCCM asks.
        xcb_unmap_notify_event_t ev {};
        ev.response_type = XCB_UNMAP_NOTIFY;
        ev.event = d.root();
        ev.window = w;
        ev.from_configure = 0;
        xcb_send_event(c, 0, d.root(),
            XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
            reinterpret_cast<const char*>(&ev));
        d.countRequests(2);
        // Let go means back on the root without WM_STATE; at most a second.
        for (int i = 0; i < 200; ++i) {
            d.countRequests(2);
            auto tree = xcb_query_tree(c, w);
            auto state = xcb_get_property(c, 0, w, d.atom(Atom::WmState), XCB_GET_PROPERTY_TYPE_ANY, 0, 2);
            auto t = owned(xcb_query_tree_reply(c, tree, nullptr));
            const bool onRoot = !t || t->parent == d.root();
            const QList<quint32> st = takeProperty(c, state).words();
            if (onRoot && (st.isEmpty() || st.first() == 0)) {
                break;
            }
            QThread::msleep(5);
        }
        // Dropped with the withdrawal: given again for the window manager to read when it maps it.
        set32(d.atom(Atom::NetWmDesktop), XCB_ATOM_CARDINAL, { 0xFFFFFFFFu });
        const quint32 geometry[] = { quint32(x), quint32(y), quint32(width), quint32(height) };
        xcb_configure_window(c, w,
            XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT,
            geometry);
        xcb_map_window(c, w);
        d.countRequests(3);
    }
    d.countRequests(requests);
    d.flush();
}

bool X11ShellWindows::primeKeys(quintptr nativeWindow)
{
    X11Display& d = m_desktop.display();
    xcb_connection_t* c = d.connection();
    const auto w = xcb_window_t(nativeWindow);
    if (!w) {
        return false;
    }
    const xcb_setup_t* setup = xcb_get_setup(c);
    const int count = setup->max_keycode - setup->min_keycode + 1;
    d.countRequests(1);
    const auto mapping = owned(xcb_get_keyboard_mapping_reply(
        c, xcb_get_keyboard_mapping(c, setup->min_keycode, quint8(count)), nullptr));
    if (!mapping || mapping->keysyms_per_keycode == 0) {
        return false;
    }
    const int per = mapping->keysyms_per_keycode;
    const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(mapping.get());
    const int length = xcb_get_keyboard_mapping_keysyms_length(mapping.get());
    // From the bottom: typed text borrows empty keys from the top.
    for (int i = 0; i < count && (i + 1) * per <= length; ++i) {
        bool empty = true;
        for (int col = 0; col < per && empty; ++col) {
            empty = syms[i * per + col] == XCB_NO_SYMBOL;
        }
        if (!empty) {
            continue;
        }
        xcb_key_press_event_t ev {};
        ev.response_type = XCB_KEY_PRESS;
        ev.detail = xcb_keycode_t(setup->min_keycode + i);
        ev.time = XCB_CURRENT_TIME;
        ev.root = d.root();
        ev.event = w;
        ev.child = XCB_NONE;
        ev.same_screen = 1;
        // No event mask: the event goes to the window's own client, and to no other.
        xcb_send_event(c, 0, w, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&ev));
        d.countRequests(1);
        d.flush();
        return true;
    }
    return false;
}
