#include "main/switch/switcher_prefs.h"

#include "main/core/localization.h"
#include "main/core/settings.h"

#include <cmath>

namespace SwitcherPrefs {

using Settings::Id;

namespace {

    // The rows of one key slot, 0...2.
    struct SlotRows {
        Id key;
        Id keyCode;
        Id keyName;
        Id scope;
    };

    const SlotRows& slotRows(int slot)
    {
        static const SlotRows rows[] = {
            { Id::swKey0, Id::swKeyCode0, Id::swKeyName0, Id::swScope0 },
            { Id::swKey1, Id::swKeyCode1, Id::swKeyName1, Id::swScope1 },
            { Id::swKey2, Id::swKeyCode2, Id::swKeyName2, Id::swScope2 },
        };
        return rows[slot];
    }

} // namespace

#define CHOICE(name, Name, id)                                                                               \
    int name()                                                                                               \
    {                                                                                                        \
        return Settings::readInteger(Settings::row(Id::id));                                                 \
    }                                                                                                        \
    void set##Name(int v)                                                                                    \
    {                                                                                                        \
        Settings::store(Settings::row(Id::id), v);                                                           \
    }
#define SWITCH(name, Name, id)                                                                               \
    bool name()                                                                                              \
    {                                                                                                        \
        return Settings::readSwitch(Settings::row(Id::id));                                                  \
    }                                                                                                        \
    void set##Name(bool on)                                                                                  \
    {                                                                                                        \
        Settings::store(Settings::row(Id::id), on);                                                          \
    }
#define LIST(name, Name, id)                                                                                 \
    QStringList name()                                                                                       \
    {                                                                                                        \
        return Settings::readList(Settings::row(Id::id));                                                    \
    }                                                                                                        \
    void set##Name(const QStringList& ids)                                                                   \
    {                                                                                                        \
        Settings::store(Settings::row(Id::id), ids);                                                         \
    }

CHOICE(desktops, Desktops, swDesktops)
CHOICE(screens, Screens, swScreens)
CHOICE(minimized, Minimized, swMinimized)
CHOICE(hidden, Hidden, swHidden)
CHOICE(fullScreen, FullScreen, swFullScreen)
CHOICE(noWindow, NoWindow, swNoWindow)
CHOICE(order, Order, swOrder)
CHOICE(style, Style, swStyle)
CHOICE(size, Size, swSize)
CHOICE(theme, Theme, swTheme)
CHOICE(label, Label, swLabel)
SWITCH(stay, Stay, swStay)
SWITCH(pause, Pause, swPause)
SWITCH(peek, Peek, swPeek)
SWITCH(hover, Hover, swHover)
LIST(passApps, PassApps, swPassApps)
LIST(leftOut, LeftOut, swLeftOut)

#undef CHOICE
#undef SWITCH
#undef LIST

const QStringList& passDefaults()
{
    return Settings::row(Id::swPassApps).defaultList;
}

const QList<quint16>& keyCodes()
{
    static const QList<quint16> codes { 48, 50, 42 };
    return codes;
}

const QSet<quint16>& reservedCodes()
{
    static const QSet<quint16> codes { 53, 36, 76, 51, 117, 123, 124, 125, 126, 49 };
    return codes;
}

QStringList keyNames()
{
    return { L(QStringLiteral("Tab")), L(QStringLiteral("` (above Tab)")),
        L(QStringLiteral("\\ (above Enter)")) };
}

QStringList scopeNames()
{
    return { L(QStringLiteral("all windows")), L(QStringLiteral("windows of the app in front")),
        L(QStringLiteral("windows of other apps")), L(QStringLiteral("windows on this desktop")),
        L(QStringLiteral("windows on this screen")) };
}

int key(int slot)
{
    const int choice = Settings::readInteger(Settings::row(slotRows(slot).key));
    if (choice == 3 && !customCode(slot)) {
        return slot;
    }
    return choice;
}

void setKey(int slot, int choice)
{
    Settings::store(Settings::row(slotRows(slot).key), choice);
}

std::optional<quint16> customCode(int slot)
{
    return Settings::readKeyCode(Settings::row(slotRows(slot).keyCode));
}

QString customName(int slot)
{
    return Settings::readText(Settings::row(slotRows(slot).keyName));
}

void setCustom(int slot, quint16 code, const QString& name)
{
    Settings::store(Settings::row(slotRows(slot).keyCode), int(code));
    Settings::store(Settings::row(slotRows(slot).keyName), name);
    Settings::store(Settings::row(slotRows(slot).key), 3);
}

quint16 code(int slot)
{
    const int k = key(slot);
    return k == 3 ? *customCode(slot) : keyCodes().at(k);
}

QString keyName(int slot)
{
    const int k = key(slot);
    return k == 3 ? customName(slot) : keyNames().at(k);
}

int scope(int slot)
{
    return Settings::readInteger(Settings::row(slotRows(slot).scope));
}

void setScope(int slot, int scope)
{
    Settings::store(Settings::row(slotRows(slot).scope), scope);
}

bool slotOn(int slot)
{
    if (slot == 0) {
        return true;
    }
    if (slot == 1) {
        return Settings::readSwitch(Settings::row(Id::swAppShortcut));
    }
    return Settings::readSwitch(Settings::row(Id::swShortcut3));
}

void setSlotOn(int slot, bool enabled)
{
    if (slot == 1) {
        Settings::store(Settings::row(Id::swAppShortcut), enabled);
    } else if (slot == 2) {
        Settings::store(Settings::row(Id::swShortcut3), enabled);
    }
}

std::optional<int> slot(quint16 keyCode)
{
    for (int s = 0; s < 3; ++s) {
        if (slotOn(s) && code(s) == keyCode) {
            return s;
        }
    }
    return std::nullopt;
}

} // namespace SwitcherPrefs
