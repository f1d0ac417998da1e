#pragma once

#include <QtGlobal>

// Keys as the shell's logic and its stored settings name them: macOS virtual key codes (by position
// on a US layout) and macOS modifier flag bits. Every backend translates them at its own edge.

// Every key by name, once: X(name, virtual key code, the character it types on a US layout without
// modifiers, 0 for none). The constants below and the X11 key table are made from it.
// clang-format off
#define MALVORY_KEYS(X) \
    X(a, 0x00, 'a') \
    X(s, 0x01, 's') \
    X(d, 0x02, 'd') \
    X(f, 0x03, 'f') \
    X(h, 0x04, 'h') \
    X(g, 0x05, 'g') \
    X(z, 0x06, 'z') \
    X(x, 0x07, 'x') \
    X(c, 0x08, 'c') \
    X(v, 0x09, 'v') \
    X(section, 0x0A, 0) \
    X(b, 0x0B, 'b') \
    X(q, 0x0C, 'q') \
    X(w, 0x0D, 'w') \
    X(e, 0x0E, 'e') \
    X(r, 0x0F, 'r') \
    X(y, 0x10, 'y') \
    X(t, 0x11, 't') \
    X(digit1, 0x12, '1') \
    X(digit2, 0x13, '2') \
    X(digit3, 0x14, '3') \
    X(digit4, 0x15, '4') \
    X(digit6, 0x16, '6') \
    X(digit5, 0x17, '5') \
    X(equals, 0x18, '=') \
    X(digit9, 0x19, '9') \
    X(digit7, 0x1A, '7') \
    X(minus, 0x1B, '-') \
    X(digit8, 0x1C, '8') \
    X(digit0, 0x1D, '0') \
    X(rightBracket, 0x1E, ']') \
    X(o, 0x1F, 'o') \
    X(u, 0x20, 'u') \
    X(leftBracket, 0x21, '[') \
    X(i, 0x22, 'i') \
    X(p, 0x23, 'p') \
    X(returnKey, 0x24, 0) \
    X(l, 0x25, 'l') \
    X(j, 0x26, 'j') \
    X(quote, 0x27, '\'') \
    X(k, 0x28, 'k') \
    X(semicolon, 0x29, ';') \
    X(backslash, 0x2A, '\\') \
    X(comma, 0x2B, ',') \
    X(slash, 0x2C, '/') \
    X(n, 0x2D, 'n') \
    X(m, 0x2E, 'm') \
    X(period, 0x2F, '.') \
    X(tab, 0x30, 0) \
    X(space, 0x31, ' ') \
    X(grave, 0x32, '`') \
    X(deleteKey, 0x33, 0) \
    X(escape, 0x35, 0) \
    X(rightCommand, 0x36, 0) \
    X(command, 0x37, 0) \
    X(shift, 0x38, 0) \
    X(capsLock, 0x39, 0) \
    X(option, 0x3A, 0) \
    X(control, 0x3B, 0) \
    X(rightShift, 0x3C, 0) \
    X(rightOption, 0x3D, 0) \
    X(rightControl, 0x3E, 0) \
    X(function, 0x3F, 0) \
    X(f17, 0x40, 0) \
    X(keypadDecimal, 0x41, 0) \
    X(keypadMultiply, 0x43, 0) \
    X(keypadPlus, 0x45, 0) \
    X(keypadClear, 0x47, 0) \
    X(volumeUp, 0x48, 0) \
    X(volumeDown, 0x49, 0) \
    X(mute, 0x4A, 0) \
    X(keypadDivide, 0x4B, 0) \
    X(keypadEnter, 0x4C, 0) \
    X(keypadMinus, 0x4E, 0) \
    X(f18, 0x4F, 0) \
    X(f19, 0x50, 0) \
    X(keypadEquals, 0x51, 0) \
    X(keypad0, 0x52, 0) \
    X(keypad1, 0x53, 0) \
    X(keypad2, 0x54, 0) \
    X(keypad3, 0x55, 0) \
    X(keypad4, 0x56, 0) \
    X(keypad5, 0x57, 0) \
    X(keypad6, 0x58, 0) \
    X(keypad7, 0x59, 0) \
    X(f20, 0x5A, 0) \
    X(keypad8, 0x5B, 0) \
    X(keypad9, 0x5C, 0) \
    X(f5, 0x60, 0) \
    X(f6, 0x61, 0) \
    X(f7, 0x62, 0) \
    X(f3, 0x63, 0) \
    X(f8, 0x64, 0) \
    X(f9, 0x65, 0) \
    X(f11, 0x67, 0) \
    X(f13, 0x69, 0) \
    X(f16, 0x6A, 0) \
    X(f14, 0x6B, 0) \
    X(f10, 0x6D, 0) \
    X(f12, 0x6F, 0) \
    X(f15, 0x71, 0) \
    X(insert, 0x72, 0) /* where a Mac keyboard has Help */ \
    X(home, 0x73, 0) \
    X(pageUp, 0x74, 0) \
    X(forwardDelete, 0x75, 0) \
    X(f4, 0x76, 0) \
    X(end, 0x77, 0) \
    X(f2, 0x78, 0) \
    X(pageDown, 0x79, 0) \
    X(f1, 0x7A, 0) \
    X(left, 0x7B, 0) \
    X(right, 0x7C, 0) \
    X(down, 0x7D, 0) \
    X(up, 0x7E, 0)
// clang-format on

namespace Key {
#define MALVORY_KEY_CONSTANT(name, code, text) name = code,
enum Code : quint16 { MALVORY_KEYS(MALVORY_KEY_CONSTANT) };
#undef MALVORY_KEY_CONSTANT

struct Row {
    quint16 code;
    char text;
};
#define MALVORY_KEY_ROW(name, code, text) Row { code, text },
inline constexpr Row all[] = { MALVORY_KEYS(MALVORY_KEY_ROW) };
#undef MALVORY_KEY_ROW
} // namespace Key

namespace Modifier {
constexpr quint64 shift = 0x20000;
constexpr quint64 control = 0x40000;
constexpr quint64 option = 0x80000;
constexpr quint64 command = 0x100000;
} // namespace Modifier
