#pragma once

#include "main/input/key_layout.h"
#include "platform/port/event_tap.h"

#include <QByteArray>
#include <QList>

class ModifierMapping;

// Modifier-key remapping by keyboard layout (Settings::keyLayout()): the mapping of each layout is
// data, so that the layouts and the cleared state can be compared; the platform's ModifierMapping
// puts it into effect system-wide.
namespace KeyRemap {

// HID usages, (page << 32) | usage.
namespace Usage {
    constexpr quint64 fnTopCase = 0xFF00000003;
    constexpr quint64 fnVendorKeyboard = 0xFF0100000003;
    constexpr quint64 leftControl = 0x7000000E0;
    constexpr quint64 leftOption = 0x7000000E2;
    constexpr quint64 leftCommand = 0x7000000E3;
    constexpr quint64 rightOption = 0x7000000E6;
    constexpr quint64 rightCommand = 0x7000000E7;
} // namespace Usage

QList<ModifierPair> pairs(KeyLayout layout);
// The pairs of a stored layout value: 1 and 2 have theirs, any other value none.
QList<ModifierPair> pairsForStored(int stored);
// The mapping as one JSON text without spaces: {"UserKeyMapping":[{"HIDKeyboardModifierMappingSrc":
// <decimal>,"HIDKeyboardModifierMappingDst":<decimal>},...]}.
QByteArray mappingText(const QList<ModifierPair>& pairs);

// Sets the mapping of the stored layout (the empty one for mac and for values that are no layout).
// Returns once it is in effect. Nothing happens where the platform cannot remap keys.
void apply(ModifierMapping* mapping);
// Sets the empty mapping: the user's own keys. On quit and on a stop signal.
void clear(ModifierMapping* mapping);

// The same on the installed platform.
void apply();
void clear();

} // namespace KeyRemap
