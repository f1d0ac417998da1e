#pragma once

#include <QHash>
#include <QtGlobal>

#include <optional>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

// Which of the X modifiers Mod1...Mod5 Alt, Super and Num Lock are on this keyboard, and the macOS
// flag each modifier key gives (Control -> Control, Alt -> Option, Super -> Command).
//
// In the Windows laptop layout the shell reads the Win key as Control and Ctrl as Command, as a
// Mac's remapped keys would give them; applications keep the keys as they are (winIsControl).
struct X11ModifierRoles {
    quint16 alt = XCB_MOD_MASK_1;
    quint16 super = XCB_MOD_MASK_4;
    quint16 numLock = XCB_MOD_MASK_2;
    bool winIsControl = false;
    QHash<quint8, quint64> macFlagOfKeycode;

    static X11ModifierRoles read(xcb_connection_t* c, xcb_key_symbols_t* symbols, bool winIsControl = false);
    // The X modifier mask of macOS flags.
    quint16 xModifiers(quint64 mac) const;
    // The virtual key code a modifier key reports: Super as Control (59, 62) and Control as
    // Command (55, 54) when winIsControl; otherwise the usual code of its keysym.
    std::optional<quint16> macKeyOfModifier(quint32 keysym) const;
};
