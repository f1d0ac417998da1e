#pragma once

#include <QtGlobal>

// Keys as the shell's logic and its stored settings name them: macOS virtual key codes (by position
// on a US layout) and macOS modifier flag bits. Every backend translates them at its own edge.
namespace Key {
constexpr quint16 a = 0x00;
constexpr quint16 l = 0x25;
constexpr quint16 n = 0x2D;
constexpr quint16 returnKey = 0x24;
constexpr quint16 tab = 0x30;
constexpr quint16 space = 0x31;
constexpr quint16 escape = 0x35;
constexpr quint16 left = 0x7B;
constexpr quint16 right = 0x7C;
constexpr quint16 down = 0x7D;
constexpr quint16 up = 0x7E;
} // namespace Key

namespace Modifier {
constexpr quint64 shift = 0x20000;
constexpr quint64 control = 0x40000;
constexpr quint64 option = 0x80000;
constexpr quint64 command = 0x100000;
} // namespace Modifier
