/*
 * Lists the keyboard layouts, names them and checks stored raw values before they are used as a
 * layout.
 */
#include "main/input/key_layout.h"

#include "main/core/localization.h"

namespace KeyLayouts {

const QList<KeyLayout>& allCases()
{
    static const QList<KeyLayout> all { KeyLayout::mac, KeyLayout::swapGlobeControl, KeyLayout::windows };
    return all;
}

const QList<KeyLayout>& offered()
{
    static const QList<KeyLayout> layouts { KeyLayout::mac, KeyLayout::windows };
    return layouts;
}

std::optional<KeyLayout> fromRaw(int raw)
{
    // Checked before the cast, which narrows to eight bits: 256 would otherwise turn into 0, the
    // mac layout.
    if (raw < 0 || raw > 2) {
        return std::nullopt;
    }
    return KeyLayout(raw);
}

QString title(KeyLayout layout)
{
    switch (layout) {
    case KeyLayout::mac:
        return L("Mac standard (no changes)");
    case KeyLayout::swapGlobeControl:
        return L("Swap Globe and Control");
    case KeyLayout::windows:
        return L("Windows laptop layout");
    }
    return {};
}

bool windowsLayout(int stored)
{
    // Compared as int, so 258 is not narrowed to 2.
    return stored == int(KeyLayout::windows);
}

} // namespace KeyLayouts
