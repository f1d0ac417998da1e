/*
 * Finds which X modifier bits carry Alt, Super and Num Lock, and translates macOS modifier flags
 * and modifier keys with the result. read() takes a snapshot of the server's mapping, which the
 * const methods then consult; a later change of the mapping shows only after another read(). The
 * swap for winIsControl is made in the flags, the masks and the key codes alike, and the three
 * have to agree.
 */
#include "platform/x11/x11_modifiers.h"

#include "platform/x11/x11_keys.h"

#include <cstdlib>

namespace {
constexpr quint32 keysymAltL = 0xffe9, keysymAltR = 0xffea, keysymMetaL = 0xffe7, keysymMetaR = 0xffe8;
constexpr quint32 keysymSuperL = 0xffeb, keysymSuperR = 0xffec, keysymNumLock = 0xff7f;
} // namespace

X11ModifierRoles X11ModifierRoles::read(xcb_connection_t* c, xcb_key_symbols_t* symbols, bool winIsControl)
{
    X11ModifierRoles roles;
    roles.winIsControl = winIsControl;
    quint16 alt = 0, super = 0, numLock = 0;
    QHash<quint8, int> modOfKeycode;
    // Without a reply the loop is skipped, and the usual modifiers below are used with no keycode
    // flags.
    if (auto* r = xcb_get_modifier_mapping_reply(c, xcb_get_modifier_mapping(c), nullptr)) {
        const xcb_keycode_t* codes = xcb_get_modifier_mapping_keycodes(r);
        const int per = r->keycodes_per_modifier;
        for (int mod = 0; mod < 8; ++mod) {
            for (int k = 0; k < per; ++k) {
                // The reply is eight rows of per keycodes: Shift, Lock, Control, then Mod1 to
                // Mod5. With per = 4, Mod4 is row 6 and fills entries 24 to 27.
                const xcb_keycode_t code = codes[mod * per + k];
                // Zero marks an unused slot in a row.
                if (!code) {
                    continue;
                }
                modOfKeycode.insert(code, mod);
                // More than the first column is read because Meta can sit on the shifted level of
                // an Alt key.
                for (int col = 0; col < 4; ++col) {
                    const xcb_keysym_t sym = xcb_key_symbols_get_keysym(symbols, code, col);
                    const quint16 mask = quint16(1u << mod);
                    if (sym == keysymAltL || sym == keysymAltR || sym == keysymMetaL || sym == keysymMetaR) {
                        // The first modifier found keeps the role, even if another one carries
                        // such a key too.
                        alt = alt ? alt : mask;
                    } else if (sym == keysymSuperL || sym == keysymSuperR) {
                        super = super ? super : mask;
                    } else if (sym == keysymNumLock) {
                        numLock = numLock ? numLock : mask;
                    }
                }
            }
        }
        std::free(r);
    }
    roles.alt = alt ? alt : quint16(XCB_MOD_MASK_1);
    roles.super = super ? super : quint16(XCB_MOD_MASK_4);
    roles.numLock = numLock ? numLock : quint16(XCB_MOD_MASK_2);
    // Needs the roles settled above, so it cannot join the first loop. A key on row 6 has mask
    // 0x40; when that is Super it gives Command, or Control with winIsControl. Lock and Num Lock
    // keys give 0 and get no entry, unless Num Lock shares a modifier with Alt or Super.
    for (auto it = modOfKeycode.cbegin(); it != modOfKeycode.cend(); ++it) {
        const quint16 mask = quint16(1u << *it);
        const quint64 flag = mask == XCB_MOD_MASK_SHIFT ? X11Keys::macShift
            : mask == XCB_MOD_MASK_CONTROL ? (winIsControl ? X11Keys::macCommand : X11Keys::macControl)
            : mask == roles.alt            ? X11Keys::macOption
            : mask == roles.super          ? (winIsControl ? X11Keys::macControl : X11Keys::macCommand)
                                           : 0;
        if (flag) {
            roles.macFlagOfKeycode.insert(it.key(), flag);
        }
    }
    return roles;
}

// Flags other than these four are dropped. With Super on Mod4, Command gives 0x40, or the Control
// bit 0x4 when winIsControl.
quint16 X11ModifierRoles::xModifiers(quint64 mac) const
{
    quint16 m = 0;
    if (mac & X11Keys::macShift) {
        m |= XCB_MOD_MASK_SHIFT;
    }
    if (mac & X11Keys::macControl) {
        m |= winIsControl ? super : quint16(XCB_MOD_MASK_CONTROL);
    }
    if (mac & X11Keys::macOption) {
        m |= alt;
    }
    if (mac & X11Keys::macCommand) {
        m |= winIsControl ? quint16(XCB_MOD_MASK_CONTROL) : super;
    }
    return m;
}

std::optional<quint16> X11ModifierRoles::macKeyOfModifier(quint32 keysym) const
{
    if (winIsControl) {
        constexpr quint32 keysymControlL = 0xffe3, keysymControlR = 0xffe4;
        switch (keysym) {
        case keysymSuperL:
            return Key::control;
        case keysymSuperR:
            return Key::rightControl;
        case keysymControlL:
            return Key::command;
        case keysymControlR:
            return Key::rightCommand;
        default:
            break;
        }
    }
    return X11Keys::macKeyForKeysym(keysym);
}
