#pragma once

#include <QtGlobal>

// Key presses the shell sends as if typed, to whichever application is in front. Key codes are
// macOS virtual key codes, modifiers macOS flag bits (Command 0x100000); a backend translates.
class SyntheticKeys {
public:
    virtual ~SyntheticKeys() = default;
    // A key-down and a key-up of keyCode with exactly these modifiers held.
    virtual void press(quint16 keyCode, quint64 modifiers) = 0;
};
