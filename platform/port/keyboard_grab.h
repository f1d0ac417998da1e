#pragma once

#include <QtGlobal>

#include <functional>

// The whole keyboard taken for the shell for a moment (while the switcher is held open), so that
// every key and the release of a modifier reach it even when they come fast. Key codes are macOS
// virtual key codes, modifiers macOS flag bits; a backend translates.
class KeyboardGrab {
public:
    struct Key {
        quint16 code = 0;
        quint64 modifiers = 0; // the modifiers held after this event
        bool down = true;
        bool isModifier = false; // the key is itself a modifier (its release may end a chord)
    };
    virtual ~KeyboardGrab() = default;
    // Takes the keyboard; every key event then goes to handler on the main queue until release().
    // False when another program holds it.
    virtual bool grab(std::function<void(const Key&)> handler) = 0;
    virtual void release() = 0;
    // The modifiers held right now.
    virtual quint64 modifiersNow() = 0;
};
