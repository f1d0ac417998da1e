/*
 * Turns key chords into passive grabs on the X root window and queues a callback when one is
 * pressed. Registration translates a key code to a keysym and its modifiers to an X mask, then
 * grabs each keycode that gives the keysym. The display's event handler later matches presses
 * against the same stored entries. Those entries keep the keycodes and mask they were grabbed
 * with, and releasing relies on them, so old grabs must go before the symbol table, modifier roles
 * or layout change, and are then taken again.
 */
#include "platform/x11/x11_hot_keys.h"

#include "platform/x11/x11_display.h"
#include "platform/x11/x11_keys.h"
#include "platform/x11/x11_modifiers.h"

#include "platform/x11/x11_reply.h"

#include <QMetaObject>

#include <xcb/xcb_keysyms.h>

#include <cstdlib>

struct X11HotKeys::Symbols {
    xcb_key_symbols_t* table = nullptr;
    ~Symbols()
    {
        if (table) {
            xcb_key_symbols_free(table);
        }
    }
};

X11HotKeys::X11HotKeys(X11Display& display)
    : m_d(display)
    , m_symbols(std::make_unique<Symbols>())
    , m_alive(std::make_shared<bool>(true))
{
    m_symbols->table = xcb_key_symbols_alloc(m_d.connection());
    readKeyboard();
    // The display can still call this handler after the object is gone; the weak pointer has then
    // expired, and handle() is not reached.
    std::weak_ptr<bool> alive = m_alive;
    m_d.addEventHandler([this, alive](const xcb_generic_event_t* e) {
        if (alive.lock()) {
            handle(e);
        }
    });
}

X11HotKeys::~X11HotKeys()
{
    for (const Grab& g : std::as_const(m_grabs)) {
        ungrab(g);
    }
    // xcb buffers requests, so without a flush the ungrabs could wait unsent.
    m_d.flush();
}

void X11HotKeys::readKeyboard()
{
    m_d.countRequests(1);
    const X11ModifierRoles roles = X11ModifierRoles::read(m_d.connection(), m_symbols->table);
    m_alt = roles.alt;
    m_super = roles.super;
    m_numLock = roles.numLock;
}

// The result depends on m_alt, m_super and m_winIsControl, so masks stored in m_grabs go stale
// when one of these changes; regrab() recomputes them.
quint16 X11HotKeys::xModifiers(quint64 mac) const
{
    X11ModifierRoles roles;
    roles.alt = m_alt;
    roles.super = m_super;
    roles.winIsControl = m_winIsControl;
    return roles.xModifiers(mac);
}

void X11HotKeys::setWinIsControl(bool on)
{
    if (on == m_winIsControl) {
        return;
    }
    // Must come before the switch and regrab(), which overwrite the masks and the Num Lock bit
    // that ungrab() needs.
    for (const Grab& g : std::as_const(m_grabs)) {
        ungrab(g);
    }
    m_winIsControl = on;
    regrab();
}

// The same chords, on what are now their keys and modifiers.
void X11HotKeys::regrab()
{
    readKeyboard();
    for (auto it = m_grabs.begin(); it != m_grabs.end(); ++it) {
        it->xModifiers = xModifiers(it->macModifiers);
        // A chord refused here stays in m_grabs and is tried again at the next regrab.
        grab(*it, nullptr);
    }
    m_d.flush();
}

QList<quint8> X11HotKeys::keycodesOf(quint32 keysym) const
{
    QList<quint8> out;
    // The lookup gives null when no key has the keysym, which leaves the list empty; grab() treats
    // that as failure.
    if (const auto codes = owned(xcb_key_symbols_get_keycode(m_symbols->table, keysym))) {
        for (const xcb_keycode_t* k = codes.get(); *k != XCB_NO_SYMBOL; ++k) {
            if (!out.contains(*k)) {
                out << *k;
            }
        }
    }
    return out;
}

QList<quint16> X11HotKeys::lockCombinations() const
{
    // With Num Lock on 0x10 this gives 0, 0x2, 0x10 and 0x12. If no modifier carries Num Lock,
    // m_numLock is 0 and the values repeat, which is harmless: a client may grab the same
    // combination again.
    return { 0, XCB_MOD_MASK_LOCK, m_numLock, quint16(XCB_MOD_MASK_LOCK | m_numLock) };
}

bool X11HotKeys::grab(Grab& g, QString* error)
{
    xcb_connection_t* c = m_d.connection();
    g.keycodes = keycodesOf(g.keysym);
    if (g.keycodes.isEmpty()) {
        if (error) {
            *error = QStringLiteral("no key of this keyboard gives keysym 0x%1").arg(g.keysym, 0, 16);
        }
        return false;
    }
    // All requests go out before the first check waits for the server: two keycodes make eight
    // grabs, without a round trip for each.
    QList<xcb_void_cookie_t> cookies;
    for (quint8 code : std::as_const(g.keycodes)) {
        for (quint16 lock : lockCombinations()) {
            cookies << xcb_grab_key_checked(
                c, 1, m_d.root(), g.xModifiers | lock, code, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
        }
    }
    m_d.countRequests(int(cookies.size()));
    int refused = 0;
    for (const xcb_void_cookie_t& ck : std::as_const(cookies)) {
        if (owned(xcb_request_check(c, ck))) {
            ++refused;
        }
    }
    if (refused) {
        // Half a chord is no chord: what was taken is given back.
        ungrab(g);
        if (error) {
            *error = QStringLiteral("another program holds this key combination (%1 of %2 grabs refused)")
                         .arg(refused)
                         .arg(cookies.size());
        }
        return false;
    }
    return true;
}

void X11HotKeys::ungrab(const Grab& g)
{
    for (quint8 code : g.keycodes) {
        for (quint16 lock : lockCombinations()) {
            xcb_ungrab_key(m_d.connection(), code, m_d.root(), g.xModifiers | lock);
            m_d.countRequests(1);
        }
    }
}

HotKeyId X11HotKeys::registerHotKey(
    quint16 keyCode, quint64 modifiers, std::function<void()> pressed, QString* error)
{
    const std::optional<quint32> keysym = X11Keys::keysymForMacKey(keyCode);
    if (!keysym) {
        if (error) {
            *error = QStringLiteral("key code %1 has no key here").arg(keyCode);
        }
        return 0;
    }
    Grab g;
    g.keysym = *keysym;
    g.macModifiers = modifiers;
    g.xModifiers = xModifiers(modifiers);
    g.pressed = std::move(pressed);
    // The server refuses a combination only when another client holds it, so a duplicate of our
    // own must be caught here. X masks are compared, since they are what gets grabbed.
    for (const Grab& other : std::as_const(m_grabs)) {
        if (other.keysym == g.keysym && other.xModifiers == g.xModifiers) {
            if (error) {
                *error = QStringLiteral("this key combination is registered already");
            }
            return 0;
        }
    }
    if (!grab(g, error)) {
        return 0;
    }
    // Ids start at 1, leaving 0 to mean failure.
    const HotKeyId id = m_next++;
    m_grabs.insert(id, std::move(g));
    return id;
}

void X11HotKeys::unregisterHotKey(HotKeyId id)
{
    auto it = m_grabs.find(id);
    if (it == m_grabs.end()) {
        return;
    }
    ungrab(*it);
    m_d.flush();
    m_grabs.erase(it);
}

void X11HotKeys::handle(const xcb_generic_event_t* e)
{
    const quint8 type = e->response_type & 0x7f;
    if (type == XCB_MAPPING_NOTIFY) {
        auto* me = reinterpret_cast<xcb_mapping_notify_event_t*>(const_cast<xcb_generic_event_t*>(e));
        if (me->request == XCB_MAPPING_POINTER) {
            return;
        }
        // The keyboard changed: the same chords, on what are now their keys.
        for (const Grab& g : std::as_const(m_grabs)) {
            // Uses the old keycodes, so it has to precede the refresh.
            ungrab(g);
        }
        xcb_refresh_keyboard_mapping(m_symbols->table, me);
        regrab();
        return;
    }
    if (type != XCB_KEY_PRESS) {
        return;
    }
    const auto* ke = reinterpret_cast<const xcb_key_press_event_t*>(e);
    // Leaves out the lock bits: Control with Caps Lock on arrives as 0x6 and is compared as 0x4.
    const quint16 relevant = XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL | m_alt | m_super;
    for (const Grab& g : std::as_const(m_grabs)) {
        if (g.keycodes.contains(ke->detail) && (ke->state & relevant) == g.xModifiers) {
            // The press set off our grab on the root, which would last until the key comes up:
            // a menu the hot key opens (snap assist) could not take the keyboard meanwhile.
            if (ke->event == m_d.root()) {
                // With the press's own time, a keyboard grab taken later is left alone.
                xcb_ungrab_keyboard(m_d.connection(), ke->time);
                m_d.countRequests(1);
                m_d.flush();
            }
            // Queued, so the callback runs after this loop and may itself register or unregister
            // hot keys.
            QMetaObject::invokeMethod(&m_d, g.pressed, Qt::QueuedConnection);
            return;
        }
    }
}
