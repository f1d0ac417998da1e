/*
 * Turns the stored keyboard layout into source and destination pairs of modifier keys and hands
 * them to the platform's mapping port. An unknown value and the mac layout both give an empty
 * list, which is still set and so replaces an earlier mapping.
 */
#include "main/input/key_remap.h"

#include "main/core/settings.h"
#include "platform/port/platform.h"

namespace KeyRemap {

QList<ModifierPair> pairs(KeyLayout layout)
{
    switch (layout) {
    case KeyLayout::mac:
        return {};
    case KeyLayout::swapGlobeControl:
        return {
            { Usage::fnTopCase, Usage::leftControl },
            { Usage::fnVendorKeyboard, Usage::leftControl },
            { Usage::leftControl, Usage::fnTopCase },
        };
    case KeyLayout::windows:
        // The left-hand keys form a ring, so none of them is lost: Globe to Command, Command to
        // Option, Option to Control, Control to Globe. The right-hand Command and Option simply
        // change places.
        return {
            { Usage::fnTopCase, Usage::leftCommand },
            { Usage::fnVendorKeyboard, Usage::leftCommand },
            { Usage::leftControl, Usage::fnTopCase },
            { Usage::leftOption, Usage::leftControl },
            { Usage::leftCommand, Usage::leftOption },
            { Usage::rightCommand, Usage::rightOption },
            { Usage::rightOption, Usage::rightCommand },
        };
    }
    return {};
}

QList<ModifierPair> pairsForStored(int stored)
{
    const std::optional<KeyLayout> layout = KeyLayouts::fromRaw(stored);
    return layout ? pairs(*layout) : QList<ModifierPair> {};
}

QByteArray mappingText(const QList<ModifierPair>& pairs)
{
    QByteArray out = "{\"UserKeyMapping\":[";
    for (qsizetype i = 0; i < pairs.size(); ++i) {
        if (i) {
            out += ',';
        }
        // Usages are written in decimal: leftControl, 0x7000000E0, becomes 30064771296.
        out += "{\"HIDKeyboardModifierMappingSrc\":" + QByteArray::number(pairs[i].source)
            + ",\"HIDKeyboardModifierMappingDst\":" + QByteArray::number(pairs[i].destination) + '}';
    }
    out += "]}";
    return out;
}

void apply(ModifierMapping* mapping)
{
    if (mapping) {
        mapping->set(pairsForStored(Settings::keyLayout()));
    }
}

void clear(ModifierMapping* mapping)
{
    if (mapping) {
        mapping->set({});
    }
}

void apply()
{
    if (hasPlatform()) {
        apply(platform().modifierMapping);
    }
}

void clear()
{
    if (hasPlatform()) {
        clear(platform().modifierMapping);
    }
}

} // namespace KeyRemap
