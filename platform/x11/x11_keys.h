#pragma once

#include "platform/port/keys.h"

#include <QString>
#include <QtGlobal>

#include <optional>

// macOS virtual key codes, as the shell stores keys, and the X keysyms of the same keys. Keys
// that a PC keyboard lacks (Function, the ISO section key) have none.
namespace X11Keys {

std::optional<quint32> keysymForMacKey(quint16 keyCode);
// The other way; letters in either case.
std::optional<quint16> macKeyForKeysym(quint32 keysym);
// The text a keysym types, for the characters of a key ignoring modifiers; empty for none.
QString textOfKeysym(quint32 keysym);

// macOS modifier flag bits.
constexpr quint64 macShift = Modifier::shift;
constexpr quint64 macControl = Modifier::control;
constexpr quint64 macOption = Modifier::option;
constexpr quint64 macCommand = Modifier::command;

} // namespace X11Keys
