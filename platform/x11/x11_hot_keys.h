#pragma once

#include "platform/port/hot_keys.h"

#include <QHash>
#include <QList>

#include <memory>

class X11Display;
#include <xcb/xcb.h>

// Global hot keys by passive grabs on the root window. A chord is grabbed once for every
// combination of the lock keys (none, Caps Lock, Num Lock, both), so that it works whichever of
// them is on. Control, Option and Command are Control, Alt and Super here.
class X11HotKeys : public HotKeys {
public:
    explicit X11HotKeys(X11Display& display);
    ~X11HotKeys() override;

    HotKeyId registerHotKey(
        quint16 keyCode, quint64 modifiers, std::function<void()> pressed, QString* error = nullptr) override;
    void unregisterHotKey(HotKeyId id) override;

    // The Windows laptop layout: Control in a chord is the Win key, Command the Control key.
    void setWinIsControl(bool on);

private:
    struct Grab {
        quint32 keysym = 0;
        quint64 macModifiers = 0;
        quint16 xModifiers = 0;
        QList<quint8> keycodes;
        std::function<void()> pressed;
    };
    void readKeyboard();
    void regrab();
    quint16 xModifiers(quint64 mac) const;
    QList<quint8> keycodesOf(quint32 keysym) const;
    QList<quint16> lockCombinations() const;
    bool grab(Grab& g, QString* error);
    void ungrab(const Grab& g);
    void handle(const xcb_generic_event_t* e);

    X11Display& m_d;
    struct Symbols;
    std::unique_ptr<Symbols> m_symbols;
    quint16 m_alt = 0;
    quint16 m_super = 0;
    quint16 m_numLock = 0;
    bool m_winIsControl = false;
    QHash<HotKeyId, Grab> m_grabs;
    HotKeyId m_next = 1;
    std::shared_ptr<bool> m_alive;
};
