#include "platform/x11/x11_event_tap.h"

#include "platform/x11/x11_display.h"
#include "platform/x11/x11_grab_watchdog.h"
#include "platform/x11/x11_keys.h"
#include "platform/x11/x11_reply.h"
#include "platform/x11/x11_scale.h"

#include <xcb/xinput.h>
// The XKB header names a field "explicit".
#define explicit xkbExplicit
#include <xcb/xkb.h>
#undef explicit
#include <xcb/xtest.h>

#include <QTimer>

#include <cmath>
#include <cstdlib>

struct X11EventTap::Symbols {
    xcb_key_symbols_t* table = nullptr;
    ~Symbols()
    {
        if (table) {
            xcb_key_symbols_free(table);
        }
    }
};

namespace {

constexpr quint32 keysymShiftL = 0xffe1, keysymControlL = 0xffe3, keysymAltL = 0xffe9, keysymSuperL = 0xffeb;
// Two clicks of one button at most this far apart (server milliseconds) make a double-click.
constexpr quint32 doubleClickMs = 500;

// X buttons: 1 left, 2 middle, 3 right, 4...7 the wheels, 8 back, 9 forward.
int macButtonOf(quint32 x)
{
    switch (x) {
    case 1:
        return 0;
    case 3:
        return 1;
    case 2:
        return 2;
    case 8:
        return 3;
    case 9:
        return 4;
    default:
        return -1;
    }
}

quint32 xButtonOf(int mac)
{
    static const quint32 table[] = { 1, 3, 2, 8, 9 };
    return mac >= 0 && mac < 5 ? table[mac] : 0;
}

} // namespace

X11EventTap::X11EventTap(X11Display& display)
    : m_d(display)
    , m_symbols(std::make_unique<Symbols>())
    , m_alive(std::make_shared<bool>(true))
{
    xcb_connection_t* c = m_d.connection();
    m_symbols->table = xcb_key_symbols_alloc(c);
    if (const xcb_query_extension_reply_t* xi = xcb_get_extension_data(c, &xcb_input_id); xi && xi->present) {
        // Raw events reach every client that asks, also while another holds a grab, from 2.1 on.
        if (auto* v = xcb_input_xi_query_version_reply(c, xcb_input_xi_query_version(c, 2, 2), nullptr)) {
            if (v->major_version > 2 || (v->major_version == 2 && v->minor_version >= 2)) {
                m_xiOpcode = xi->major_opcode;
            }
            std::free(v);
        }
    }
    const xcb_query_extension_reply_t* test = xcb_get_extension_data(c, &xcb_test_id);
    m_hasTest = test && test->present;
    m_d.countRequests(3);
    // A held key repeats as presses alone: without this the server sends a release before each
    // repeat to the grabs that take it, and a held chord would read as pressed anew every time.
    if (const xcb_query_extension_reply_t* xkb = xcb_get_extension_data(c, &xcb_xkb_id);
        xkb && xkb->present) {
        std::free(xcb_xkb_use_extension_reply(
            c, xcb_xkb_use_extension(c, XCB_XKB_MAJOR_VERSION, XCB_XKB_MINOR_VERSION), nullptr));
        xcb_xkb_per_client_flags(c, XCB_XKB_ID_USE_CORE_KBD, XCB_XKB_PER_CLIENT_FLAG_DETECTABLE_AUTO_REPEAT,
            XCB_XKB_PER_CLIENT_FLAG_DETECTABLE_AUTO_REPEAT, 0, 0, 0);
        m_d.countRequests(2);
    }
    readKeyboard();
    if (m_xiOpcode) {
        struct {
            xcb_input_event_mask_t head;
            quint32 mask;
        } select { { XCB_INPUT_DEVICE_ALL_MASTER, 1 },
            XCB_INPUT_XI_EVENT_MASK_RAW_KEY_PRESS | XCB_INPUT_XI_EVENT_MASK_RAW_KEY_RELEASE
                | XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_PRESS | XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_RELEASE
                | XCB_INPUT_XI_EVENT_MASK_RAW_MOTION };
        xcb_input_xi_select_events(c, m_d.root(), 1, &select.head);
        m_d.countRequests(1);
        m_d.flush();
    }
    std::weak_ptr<bool> alive = m_alive;
    m_d.addEventHandler([this, alive](const xcb_generic_event_t* e) {
        if (alive.lock()) {
            handle(e);
        }
    });
}

X11EventTap::~X11EventTap()
{
    for (const auto& [id, t] : m_taken) {
        ungrab(t);
    }
    m_watchdog.reset();
    if (m_grabAsked) {
        xcb_discard_reply(m_d.connection(), *m_grabAsked);
    }
    if (m_keyboard) {
        xcb_ungrab_keyboard(m_d.connection(), XCB_CURRENT_TIME);
    }
    if (m_grabWindow) {
        xcb_destroy_window(m_d.connection(), m_grabWindow);
    }
    giveBackLentKeys();
    m_d.flush();
    *m_alive = false;
}

void X11EventTap::readKeyboard()
{
    m_d.countRequests(1);
    m_roles = X11ModifierRoles::read(m_d.connection(), m_symbols->table, m_roles.winIsControl);
}

void X11EventTap::setWinIsControl(bool on)
{
    if (on == m_roles.winIsControl) {
        return;
    }
    m_roles.winIsControl = on;
    regrab();
}

// The same chords and buttons, on what are now their keys and modifiers.
void X11EventTap::regrab()
{
    for (auto& [id, t] : m_taken) {
        ungrab(t);
    }
    readKeyboard();
    for (auto& [id, t] : m_taken) {
        if (!t.button) {
            t.keycodes = keycodesOf(t.detail);
        }
        grab(t);
    }
}

bool X11EventTap::install(TapFilter filter)
{
    if (!usable()) {
        return false;
    }
    m_filter = std::move(filter);
    return true;
}

// ---- Taking ----

QList<quint16> X11EventTap::lockCombinations() const
{
    return { 0, XCB_MOD_MASK_LOCK, m_roles.numLock, quint16(XCB_MOD_MASK_LOCK | m_roles.numLock) };
}

void X11EventTap::grab(Taken& t)
{
    xcb_connection_t* c = m_d.connection();
    t.xModifiers = m_roles.xModifiers(t.macModifiers);
    for (quint16 lock : lockCombinations()) {
        if (t.button) {
            xcb_grab_button(c, 0, m_d.root(), XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE,
                XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC, XCB_NONE, XCB_NONE, quint8(t.detail),
                t.xModifiers | lock);
            m_d.countRequests(1);
            continue;
        }
        for (quint8 code : std::as_const(t.keycodes)) {
            xcb_grab_key(
                c, 1, m_d.root(), t.xModifiers | lock, code, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
            m_d.countRequests(1);
        }
    }
    m_d.flush();
}

void X11EventTap::ungrab(const Taken& t)
{
    xcb_connection_t* c = m_d.connection();
    for (quint16 lock : lockCombinations()) {
        if (t.button) {
            xcb_ungrab_button(c, quint8(t.detail), m_d.root(), t.xModifiers | lock);
            m_d.countRequests(1);
            continue;
        }
        for (quint8 code : t.keycodes) {
            xcb_ungrab_key(c, code, m_d.root(), t.xModifiers | lock);
            m_d.countRequests(1);
        }
    }
}

QList<quint8> X11EventTap::keycodesOf(quint32 keysym) const
{
    QList<quint8> out;
    if (xcb_keycode_t* codes = xcb_key_symbols_get_keycode(m_symbols->table, keysym)) {
        for (xcb_keycode_t* k = codes; *k != XCB_NO_SYMBOL; ++k) {
            if (!out.contains(*k)) {
                out << *k;
            }
        }
        std::free(codes);
    }
    return out;
}

quint8 X11EventTap::keycodeOf(quint32 keysym) const
{
    const QList<quint8> codes = keycodesOf(keysym);
    return codes.isEmpty() ? 0 : codes.first();
}

TakenId X11EventTap::takeChord(quint16 keyCode, quint64 modifiers)
{
    const std::optional<quint32> keysym = X11Keys::keysymForMacKey(keyCode);
    if (!keysym) {
        return 0;
    }
    Taken t;
    t.detail = *keysym;
    t.macModifiers = modifiers;
    t.keycodes = keycodesOf(*keysym);
    if (t.keycodes.isEmpty()) {
        return 0;
    }
    grab(t);
    const TakenId id = m_nextTaken++;
    m_taken[id] = t;
    return id;
}

TakenId X11EventTap::takeButton(int button, quint64 modifiers)
{
    const quint32 x = xButtonOf(button);
    if (!x) {
        return 0;
    }
    Taken t;
    t.button = true;
    t.detail = x;
    t.macModifiers = modifiers;
    grab(t);
    const TakenId id = m_nextTaken++;
    m_taken[id] = t;
    return id;
}

void X11EventTap::give(TakenId id)
{
    auto it = m_taken.find(id);
    if (it == m_taken.end()) {
        return;
    }
    ungrab(it->second);
    m_d.flush();
    m_taken.erase(it);
}

void X11EventTap::readyToTakeKeyboard()
{
    if (m_grabWindow) {
        return;
    }
    xcb_connection_t* c = m_d.connection();
    m_grabWindow = xcb_generate_id(c);
    const quint32 overrideRedirect = 1;
    xcb_create_window(c, XCB_COPY_FROM_PARENT, m_grabWindow, m_d.root(), -1, -1, 1, 1, 0,
        XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_OVERRIDE_REDIRECT, &overrideRedirect);
    m_d.countRequests(1);
    m_d.flush();
    // Its own X connection (a round trip or more) and a thread that sleeps until a grab is armed.
    m_watchdog = std::make_unique<X11GrabWatchdog>(m_grabWindow);
}

bool X11EventTap::takeKeyboard()
{
    askForKeyboard();
    grabAnswered();
    return m_keyboard;
}

void X11EventTap::askForKeyboard()
{
    grabAnswered();
    xcb_connection_t* c = m_d.connection();
    readyToTakeKeyboard();
    // Mapped again each time: the watchdog may have unmapped it. A grab needs a viewable window.
    xcb_map_window(c, m_grabWindow);
    m_d.countRequests(2);
    m_grabAsked
        = xcb_grab_keyboard(c, 0, m_grabWindow, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC)
              .sequence;
    // Held until the answer says otherwise: the watchdog watches from the request on.
    m_keyboard = true;
    m_watchdog->arm();
    m_d.flush();
}

void X11EventTap::grabAnswered()
{
    if (!m_grabAsked) {
        return;
    }
    xcb_connection_t* c = m_d.connection();
    auto* r = xcb_grab_keyboard_reply(c, xcb_grab_keyboard_cookie_t { *m_grabAsked }, nullptr);
    m_grabAsked.reset();
    const bool granted = r && r->status == XCB_GRAB_STATUS_SUCCESS;
    std::free(r);
    if (granted) {
        return;
    }
    // Refused (another program holds the keyboard): as takeKeyboard() would have left it.
    m_keyboard = false;
    m_watchdog->disarm();
    xcb_unmap_window(c, m_grabWindow);
    m_d.countRequests(1);
    m_d.flush();
}

void X11EventTap::giveKeyboard()
{
    grabAnswered();
    if (!m_keyboard) {
        return;
    }
    m_watchdog->disarm();
    xcb_ungrab_keyboard(m_d.connection(), XCB_CURRENT_TIME);
    xcb_unmap_window(m_d.connection(), m_grabWindow);
    m_d.countRequests(2);
    m_d.flush();
    m_keyboard = false;
}

bool X11EventTap::keyboardTaken() const
{
    // Reading the answer to a grab asked for settles what was already so; nothing a caller sees
    // changes but the answer.
    const_cast<X11EventTap*>(this)->grabAnswered();
    // A grab the watchdog ended is not held, whatever this thread last did.
    return m_keyboard && !(m_watchdog && m_watchdog->fired());
}

void X11EventTap::handKeyboardTo(quintptr nativeWindow, quint64 eventTime)
{
    xcb_connection_t* c = m_d.connection();
    const xcb_timestamp_t time = eventTime ? xcb_timestamp_t(eventTime) : XCB_CURRENT_TIME;
    // The grab a taken chord set off lasts until its key comes up, after the window has shown: a
    // menu's own grab would be refused meanwhile and the keys would go on to the window behind.
    // Only that grab ends here (the time is the key's); the switcher's hold on the keyboard stays.
    if (!keyboardTaken()) {
        xcb_ungrab_keyboard(c, time);
        m_d.countRequests(1);
    }
    m_pendingFocus = {};
    const auto w = xcb_window_t(nativeWindow);
    if (!w) {
        // Ended before the menu's grab, which comes over Qt's connection.
        owned(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
        m_d.countRequests(1);
        return;
    }
    m_d.countRequests(1);
    const auto attributes
        = owned(xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, w), nullptr));
    const bool ownGrab = !attributes || attributes->override_redirect;
    // A pop-up or menu takes the keyboard itself, by a grab of its own.
    if (ownGrab) {
        return;
    }
    if (managed(w)) {
        m_d.sendToWindowManager(w, m_d.atom(Atom::NetActiveWindow), { 1, time, 0, 0, 0 });
        m_d.flush();
    } else {
        m_pendingFocus = { w, time };
    }
}

bool X11EventTap::managed(xcb_window_t window)
{
    xcb_connection_t* c = m_d.connection();
    m_d.countRequests(1);
    return takeProperty(
        c, xcb_get_property(c, 0, m_d.root(), m_d.atom(Atom::NetClientList), XCB_ATOM_WINDOW, 0, 4096))
        .words()
        .contains(window);
}

// The window manager's list of windows changed: a window handed the keyboard while it was still
// being mapped is asked for now that it is there. A list that changes long after the key is about
// other windows.
void X11EventTap::focusWhenManaged(quint32 notifyTime)
{
    constexpr quint32 patienceMs = 5000;
    const PendingFocus pending = m_pendingFocus;
    if (!pending.window) {
        return;
    }
    if (pending.time && notifyTime - pending.time > patienceMs) {
        m_pendingFocus = {};
        return;
    }
    if (managed(pending.window)) {
        m_pendingFocus = {};
        m_d.sendToWindowManager(
            pending.window, m_d.atom(Atom::NetActiveWindow), { 1, pending.time, 0, 0, 0 });
        m_d.flush();
    }
}

// ---- Posting ----

void X11EventTap::fake(quint8 type, quint8 detail)
{
    if (type == XCB_KEY_PRESS || type == XCB_KEY_RELEASE) {
        m_ownPosts.append({ type, detail });
    }
    xcb_test_fake_input(m_d.connection(), type, detail, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    m_d.countRequests(1);
}

void X11EventTap::postKeyEdge(quint16 keyCode, bool down, quint64)
{
    const std::optional<quint32> keysym = X11Keys::keysymForMacKey(keyCode);
    const quint8 code = keysym ? keycodeOf(*keysym) : 0;
    if (!code || !m_hasTest) {
        return;
    }
    fake(down ? XCB_KEY_PRESS : XCB_KEY_RELEASE, code);
    m_d.flush();
}

void X11EventTap::postKey(quint16 keyCode, quint64 flags)
{
    const std::optional<quint32> keysym = X11Keys::keysymForMacKey(keyCode);
    const quint8 code = keysym ? keycodeOf(*keysym) : 0;
    if (!code || !m_hasTest) {
        return;
    }
    // Exactly these modifiers, whatever the user holds: the held ones are lifted for the press and
    // put back after it.
    QList<quint8> held;
    for (quint8 k : std::as_const(m_down)) {
        if (m_roles.macFlagOfKeycode.contains(k)) {
            held << k;
        }
    }
    QList<quint8> added;
    const QList<QPair<quint64, quint32>> mods { { X11Keys::macShift, keysymShiftL },
        { X11Keys::macControl, keysymControlL }, { X11Keys::macOption, keysymAltL },
        { X11Keys::macCommand, keysymSuperL } };
    for (const auto& [flag, sym] : mods) {
        if (flags & flag) {
            if (const quint8 k = keycodeOf(sym)) {
                added << k;
            }
        }
    }
    for (quint8 k : held) {
        fake(XCB_KEY_RELEASE, k);
    }
    for (quint8 k : added) {
        fake(XCB_KEY_PRESS, k);
    }
    fake(XCB_KEY_PRESS, code);
    fake(XCB_KEY_RELEASE, code);
    for (auto it = added.crbegin(); it != added.crend(); ++it) {
        fake(XCB_KEY_RELEASE, *it);
    }
    for (quint8 k : held) {
        fake(XCB_KEY_PRESS, k);
    }
    m_d.flush();
}

namespace {

// The keysym of a character: Latin-1 ones are their own code, others the Unicode range.
quint32 keysymOfCharacter(char32_t c)
{
    return (c >= 0x20 && c <= 0x7e) || (c >= 0xa0 && c <= 0xff) ? quint32(c) : 0x01000000u | quint32(c);
}

// How long a lent key keeps its character after the last typing that used it: the receiving
// program reads the keyboard map again when it handles the key, which may be a moment later.
constexpr int lentKeyMs = 3000;

} // namespace

bool X11EventTap::postText(const QString& text)
{
    xcb_connection_t* c = m_d.connection();
    if (!m_hasTest) {
        return false;
    }
    // Which group of the layout is active, and whether Caps Lock is on.
    quint8 group = 0;
    if (auto* state = xcb_xkb_get_state_reply(c, xcb_xkb_get_state(c, XCB_XKB_ID_USE_CORE_KBD), nullptr)) {
        group = state->group;
        const bool capsLock = state->lockedMods & XCB_MOD_MASK_LOCK;
        std::free(state);
        m_d.countRequests(1);
        if (capsLock) {
            return false;
        }
    }
    const xcb_setup_t* setup = xcb_get_setup(c);
    struct Stroke {
        quint8 code = 0;
        bool shift = false;
    };
    QList<Stroke> strokes;
    QHash<quint32, quint8> lending; // keys to lend for this text
    const auto spareKey = [&]() -> quint8 {
        for (int code = setup->max_keycode; code >= setup->min_keycode; --code) {
            bool empty = true;
            for (int col = 0; col < 4 && empty; ++col) {
                empty
                    = xcb_key_symbols_get_keysym(m_symbols->table, xcb_keycode_t(code), col) == XCB_NO_SYMBOL;
            }
            const quint8 k = quint8(code);
            if (empty && !m_lent.values().contains(k) && !lending.values().contains(k)) {
                return k;
            }
        }
        return 0;
    };
    for (const char32_t ch : text.toUcs4()) {
        if (ch < 0x20 || (ch >= 0x7f && ch < 0xa0)) {
            return false;
        }
        const quint32 sym = keysymOfCharacter(ch);
        Stroke stroke;
        // The layout's own keys only in its first group: in another the same key gives another
        // character.
        for (int code = setup->min_keycode; group == 0 && code <= setup->max_keycode && !stroke.code;
             ++code) {
            for (int col = 0; col < 2 && !stroke.code; ++col) {
                if (xcb_key_symbols_get_keysym(m_symbols->table, xcb_keycode_t(code), col) == sym) {
                    stroke = { quint8(code), col == 1 };
                }
            }
        }
        if (!stroke.code) {
            quint8 code = m_lent.value(sym, lending.value(sym));
            if (!code) {
                code = spareKey();
                if (!code) {
                    return false;
                }
                lending.insert(sym, code);
            }
            stroke.code = code;
        }
        strokes << stroke;
    }
    // Every group and level of a lent key gives its character.
    for (auto it = lending.cbegin(); it != lending.cend(); ++it) {
        const xcb_keysym_t syms[4] = { it.key(), it.key(), it.key(), it.key() };
        xcb_change_keyboard_mapping(c, 1, it.value(), 4, syms);
        m_d.countRequests(1);
        m_lent.insert(it.key(), it.value());
    }
    // The user's held modifiers are lifted for the typing and put back after it.
    QList<quint8> held;
    for (quint8 k : std::as_const(m_down)) {
        if (m_roles.macFlagOfKeycode.contains(k)) {
            held << k;
        }
    }
    for (quint8 k : held) {
        fake(XCB_KEY_RELEASE, k);
    }
    const quint8 shift = keycodeOf(keysymShiftL);
    for (const Stroke& s : std::as_const(strokes)) {
        if (s.shift && shift) {
            fake(XCB_KEY_PRESS, shift);
        }
        fake(XCB_KEY_PRESS, s.code);
        fake(XCB_KEY_RELEASE, s.code);
        if (s.shift && shift) {
            fake(XCB_KEY_RELEASE, shift);
        }
    }
    for (quint8 k : held) {
        fake(XCB_KEY_PRESS, k);
    }
    m_d.flush();
    if (!m_lent.isEmpty()) {
        const int lending = ++m_lendings;
        std::weak_ptr<bool> alive = m_alive;
        QTimer::singleShot(lentKeyMs, [this, alive, lending] {
            if (const auto live = alive.lock(); live && *live && lending == m_lendings) {
                giveBackLentKeys();
            }
        });
    }
    return true;
}

void X11EventTap::giveBackLentKeys()
{
    const xcb_keysym_t none[4] = { XCB_NO_SYMBOL, XCB_NO_SYMBOL, XCB_NO_SYMBOL, XCB_NO_SYMBOL };
    for (const quint8 code : std::as_const(m_lent)) {
        xcb_change_keyboard_mapping(m_d.connection(), 1, code, 4, none);
        m_d.countRequests(1);
    }
    if (!m_lent.isEmpty()) {
        m_d.flush();
    }
    m_lent.clear();
}

void X11EventTap::postClick(int button, Point at, quint64 flags)
{
    const quint32 x = xButtonOf(button);
    if (!x || !m_hasTest) {
        return;
    }
    Q_UNUSED(flags);
    // Ports count from the primary monitor's corner, in Qt's logical pixels; X from the root's.
    const QPoint device = X11Scale::toDevice(
        QPoint(int(std::lround(at.x + m_origin.x())), int(std::lround(at.y + m_origin.y()))));
    xcb_warp_pointer(
        m_d.connection(), XCB_NONE, m_d.root(), 0, 0, 0, 0, qint16(device.x()), qint16(device.y()));
    fake(XCB_BUTTON_PRESS, quint8(x));
    fake(XCB_BUTTON_RELEASE, quint8(x));
    m_d.flush();
}

// ---- Watching ----

ObserverId X11EventTap::observePointer(std::function<void(const PointerEvent&)> handler)
{
    const ObserverId id = m_nextObserver++;
    m_pointerObservers[id] = std::move(handler);
    return id;
}

void X11EventTap::removePointerObserver(ObserverId id)
{
    m_pointerObservers.erase(id);
}

quint64 X11EventTap::flags() const
{
    quint64 f = 0;
    for (quint8 k : m_down) {
        f |= m_roles.macFlagOfKeycode.value(k);
    }
    return f;
}

Point X11EventTap::pointer(quint16* xState)
{
    xcb_connection_t* c = m_d.connection();
    Point p;
    m_d.countRequests(1);
    if (auto* r = xcb_query_pointer_reply(c, xcb_query_pointer(c, m_d.root()), nullptr)) {
        // In Qt's logical pixels, as every port's positions, from the primary monitor's corner.
        const QPoint logical = X11Scale::toLogical(QPoint(r->root_x, r->root_y));
        p = { double(logical.x() - m_origin.x()), double(logical.y() - m_origin.y()) };
        if (xState) {
            *xState = r->mask;
        }
        std::free(r);
    }
    return p;
}

void X11EventTap::notifyPointer(const PointerEvent& p)
{
    const auto observers = m_pointerObservers;
    for (const auto& [id, handler] : observers) {
        handler(p);
    }
}

const X11EventTap::Taken* X11EventTap::takenChordFor(quint8 keycode) const
{
    const quint16 state = m_roles.xModifiers(flags());
    for (const auto& [id, t] : m_taken) {
        if (!t.button && t.keycodes.contains(keycode) && t.xModifiers == state) {
            return &t;
        }
    }
    return nullptr;
}

void X11EventTap::replay(quint8 keycode, const Taken* chord)
{
    // The event was the shell's alone, and the filter lets it go on: given back for this press.
    xcb_connection_t* c = m_d.connection();
    m_replayed.insert(keycode);
    if (chord) {
        const Taken copy = *chord;
        ungrab(copy);
        xcb_ungrab_keyboard(c, XCB_CURRENT_TIME);
        fake(XCB_KEY_PRESS, keycode);
        grab(const_cast<Taken&>(*chord));
    } else if (keyboardTaken()) {
        xcb_ungrab_keyboard(c, XCB_CURRENT_TIME);
        fake(XCB_KEY_PRESS, keycode);
        m_keyboard = false;
        takeKeyboard();
    }
    m_d.flush();
}

void X11EventTap::replayRelease(quint8 keycode)
{
    if (keyboardTaken()) {
        xcb_ungrab_keyboard(m_d.connection(), XCB_CURRENT_TIME);
        fake(XCB_KEY_RELEASE, keycode);
        m_keyboard = false;
        takeKeyboard();
    } else {
        fake(XCB_KEY_RELEASE, keycode);
    }
    m_d.flush();
}

void X11EventTap::handle(const xcb_generic_event_t* e)
{
    const quint8 type = e->response_type & 0x7f;
    if (type == XCB_PROPERTY_NOTIFY) {
        const auto* pe = reinterpret_cast<const xcb_property_notify_event_t*>(e);
        if (m_pendingFocus.window && pe->window == m_d.root() && pe->atom == m_d.atom(Atom::NetClientList)) {
            focusWhenManaged(pe->time);
        }
        return;
    }
    if (type == XCB_MAPPING_NOTIFY) {
        auto* me = reinterpret_cast<xcb_mapping_notify_event_t*>(const_cast<xcb_generic_event_t*>(e));
        if (me->request == XCB_MAPPING_POINTER) {
            return;
        }
        xcb_refresh_keyboard_mapping(m_symbols->table, me);
        regrab();
        return;
    }
    if (type == XCB_KEY_PRESS || type == XCB_KEY_RELEASE) {
        // While the shell holds a grab the server sends it core events instead of raw ones; the key
        // that set a passive grab off came raw already, with the same timestamp.
        const auto* ke = reinterpret_cast<const xcb_key_press_event_t*>(e);
        const bool press = type == XCB_KEY_PRESS;
        if (m_lastRaw.keycode == ke->detail && m_lastRaw.press == press && m_lastRaw.time == ke->time) {
            return;
        }
        if (m_ownPosts.removeOne(QPair<quint8, quint8>(type, ke->detail))) {
            return;
        }
        rawKey(ke->detail, press, ke->time);
        return;
    }
    if (type != XCB_GE_GENERIC || !m_xiOpcode) {
        return;
    }
    const auto* ge = reinterpret_cast<const xcb_ge_generic_event_t*>(e);
    if (ge->extension != m_xiOpcode) {
        return;
    }
    const auto* raw = reinterpret_cast<const xcb_input_raw_key_press_event_t*>(e);
    switch (ge->event_type) {
    case XCB_INPUT_RAW_KEY_PRESS:
    case XCB_INPUT_RAW_KEY_RELEASE: {
        const bool press = ge->event_type == XCB_INPUT_RAW_KEY_PRESS;
        const QPair<quint8, quint8> mine { quint8(press ? XCB_KEY_PRESS : XCB_KEY_RELEASE),
            quint8(raw->detail) };
        m_lastRaw = { quint8(raw->detail), press, raw->time };
        if (m_ownPosts.removeOne(mine)) {
            return;
        }
        rawKey(quint8(raw->detail), press, raw->time);
        return;
    }
    case XCB_INPUT_RAW_BUTTON_PRESS:
    case XCB_INPUT_RAW_BUTTON_RELEASE: {
        const auto* b = reinterpret_cast<const xcb_input_raw_button_press_event_t*>(e);
        rawButton(b->detail, ge->event_type == XCB_INPUT_RAW_BUTTON_PRESS, b->time);
        return;
    }
    case XCB_INPUT_RAW_MOTION:
        rawMotion();
        return;
    default:
        return;
    }
}

void X11EventTap::rawKey(quint8 keycode, bool press, quint32 time)
{
    const quint32 keysym = xcb_key_symbols_get_keysym(m_symbols->table, keycode, 0);
    const bool modifier = m_roles.macFlagOfKeycode.contains(keycode);
    const bool repeat = press && m_down.contains(keycode);
    if (press) {
        m_down.insert(keycode);
    } else {
        m_down.remove(keycode);
        if (m_replayed.remove(keycode)) {
            replayRelease(keycode);
        }
    }
    if (!m_filter || (modifier && repeat) || (!modifier && !press)) {
        return;
    }
    InputEvent ev;
    ev.type = modifier ? InputType::FlagsChanged : InputType::KeyDown;
    ev.flags = flags();
    ev.keyCode
        = (modifier ? m_roles.macKeyOfModifier(keysym) : X11Keys::macKeyForKeysym(keysym)).value_or(0xFFFF);
    ev.autorepeat = repeat;
    ev.time = time;
    if (!modifier) {
        ev.characters = X11Keys::textOfKeysym(keysym);
    }
    const Taken* chord = modifier ? nullptr : takenChordFor(keycode);
    const bool ours = !modifier && (chord || keyboardTaken());
    const std::optional<InputEvent> verdict = m_filter(ev);
    if (ours && verdict) {
        replay(keycode, chord);
    }
}

void X11EventTap::rawButton(quint32 xButton, bool press, quint32 time)
{
    InputEvent ev;
    ev.flags = flags();
    if (xButton == 4 || xButton == 5) {
        if (!press || !m_filter) {
            return;
        }
        ev.type = InputType::ScrollWheel;
        ev.lineDelta = xButton == 4 ? 1 : -1;
        ev.fixedDelta = double(ev.lineDelta);
        ev.pointDelta = ev.lineDelta * 10;
        ev.location = pointer();
        m_filter(ev);
        return;
    }
    const int button = macButtonOf(xButton);
    if (button < 0) {
        return;
    }
    ev.button = button;
    ev.location = pointer();
    if (button == 0) {
        ev.type = press ? InputType::LeftMouseDown : InputType::LeftMouseUp;
    } else if (button == 1) {
        ev.type = press ? InputType::RightMouseDown : InputType::RightMouseUp;
    } else {
        ev.type = press ? InputType::OtherMouseDown : InputType::OtherMouseUp;
    }
    PointerEvent p;
    p.kind = press ? PointerEvent::Kind::Down : PointerEvent::Kind::Up;
    p.button = button;
    p.location = ev.location;
    p.flags = ev.flags;
    if (press) {
        const bool again = m_lastClick.button == button && time - m_lastClick.time <= doubleClickMs
            && qAbs(m_lastClick.at.x - p.location.x) <= 4 && qAbs(m_lastClick.at.y - p.location.y) <= 4;
        m_lastClick.count = again ? m_lastClick.count + 1 : 1;
        m_lastClick.button = button;
        m_lastClick.at = p.location;
        m_lastClick.time = time;
    }
    p.clickCount = m_lastClick.button == button ? m_lastClick.count : 1;
    ev.clickCount = p.clickCount;
    notifyPointer(p);
    if (m_filter) {
        m_filter(ev);
    }
}

void X11EventTap::rawMotion()
{
    if (m_pointerObservers.empty()) {
        return;
    }
    PointerEvent p;
    p.kind = PointerEvent::Kind::Moved;
    quint16 state = 0;
    p.location = pointer(&state);
    p.flags = flags();
    notifyPointer(p);
}
