#pragma once

#include <QHash>
#include <QtGlobal>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

// Which of the X modifiers Mod1...Mod5 Alt, Super and Num Lock are on this keyboard, and the macOS
// flag each modifier key gives (Control -> Control, Alt -> Option, Super -> Command).
struct X11ModifierRoles {
    quint16 alt = XCB_MOD_MASK_1;
    quint16 super = XCB_MOD_MASK_4;
    quint16 numLock = XCB_MOD_MASK_2;
    QHash<quint8, quint64> macFlagOfKeycode;

    static X11ModifierRoles read(xcb_connection_t* c, xcb_key_symbols_t* symbols);
    // The X modifier mask of macOS flags.
    quint16 xModifiers(quint64 mac) const;
};
