#pragma once

#include <QString>

#include <functional>

using HotKeyId = quint64;

// Global hot keys: a chord that reaches the shell whichever application is in front.
// Key codes are macOS virtual key codes; modifiers are macOS flag bits (Shift 0x20000,
// Control 0x40000, Option 0x80000, Command 0x100000). A backend translates at its edge.
class HotKeys {
public:
    virtual ~HotKeys() = default;
    // 0 when the chord could not be taken (another program owns it); *error says why.
    virtual HotKeyId registerHotKey(
        quint16 keyCode, quint64 modifiers, std::function<void()> pressed, QString* error = nullptr)
        = 0;
    virtual void unregisterHotKey(HotKeyId id) = 0;
};
