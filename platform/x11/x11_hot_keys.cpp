#include "platform/x11/x11_hot_keys.h"

#include "platform/x11/x11_display.h"
#include "platform/x11/x11_keys.h"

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

namespace {

constexpr quint32 keysymAltL = 0xffe9, keysymAltR = 0xffea, keysymMetaL = 0xffe7, keysymMetaR = 0xffe8;
constexpr quint32 keysymSuperL = 0xffeb, keysymSuperR = 0xffec, keysymNumLock = 0xff7f;

} // namespace

X11HotKeys::X11HotKeys(X11Display& display)
    : m_d(display)
    , m_symbols(std::make_unique<Symbols>())
    , m_alive(std::make_shared<bool>(true))
{
    m_symbols->table = xcb_key_symbols_alloc(m_d.connection());
    readKeyboard();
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
    m_d.flush();
}

void X11HotKeys::readKeyboard()
{
    xcb_connection_t* c = m_d.connection();
    // Which of Mod1...Mod5 the Alt, Super and Num Lock keys are on this keyboard.
    m_alt = m_super = m_numLock = 0;
    m_d.countRequests(1);
    if (auto r = owned(xcb_get_modifier_mapping_reply(c, xcb_get_modifier_mapping(c), nullptr))) {
        const xcb_keycode_t* codes = xcb_get_modifier_mapping_keycodes(r.get());
        const int per = r->keycodes_per_modifier;
        for (int mod = 0; mod < 8; ++mod) {
            for (int k = 0; k < per; ++k) {
                const xcb_keycode_t code = codes[mod * per + k];
                if (!code) {
                    continue;
                }
                for (int col = 0; col < 4; ++col) {
                    const xcb_keysym_t sym = xcb_key_symbols_get_keysym(m_symbols->table, code, col);
                    const quint16 mask = quint16(1u << mod);
                    if (sym == keysymAltL || sym == keysymAltR || sym == keysymMetaL || sym == keysymMetaR) {
                        m_alt = m_alt ? m_alt : mask;
                    } else if (sym == keysymSuperL || sym == keysymSuperR) {
                        m_super = m_super ? m_super : mask;
                    } else if (sym == keysymNumLock) {
                        m_numLock = m_numLock ? m_numLock : mask;
                    }
                }
            }
        }
    }
    if (!m_alt) {
        m_alt = XCB_MOD_MASK_1;
    }
    if (!m_super) {
        m_super = XCB_MOD_MASK_4;
    }
    if (!m_numLock) {
        m_numLock = XCB_MOD_MASK_2;
    }
}

quint16 X11HotKeys::xModifiers(quint64 mac) const
{
    quint16 m = 0;
    if (mac & X11Keys::macShift) {
        m |= XCB_MOD_MASK_SHIFT;
    }
    if (mac & X11Keys::macControl) {
        m |= XCB_MOD_MASK_CONTROL;
    }
    if (mac & X11Keys::macOption) {
        m |= m_alt;
    }
    if (mac & X11Keys::macCommand) {
        m |= m_super;
    }
    return m;
}

QList<quint8> X11HotKeys::keycodesOf(quint32 keysym) const
{
    QList<quint8> out;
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
            ungrab(g);
        }
        xcb_refresh_keyboard_mapping(m_symbols->table, me);
        readKeyboard();
        for (auto it = m_grabs.begin(); it != m_grabs.end(); ++it) {
            it->xModifiers = xModifiers(it->macModifiers);
            grab(*it, nullptr);
        }
        return;
    }
    if (type != XCB_KEY_PRESS) {
        return;
    }
    const auto* ke = reinterpret_cast<const xcb_key_press_event_t*>(e);
    const quint16 relevant = XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL | m_alt | m_super;
    for (const Grab& g : std::as_const(m_grabs)) {
        if (g.keycodes.contains(ke->detail) && (ke->state & relevant) == g.xModifiers) {
            QMetaObject::invokeMethod(&m_d, g.pressed, Qt::QueuedConnection);
            return;
        }
    }
}
