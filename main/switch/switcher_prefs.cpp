#include "main/switch/switcher_prefs.h"

#include "main/core/localization.h"
#include "main/core/settings.h"

#include <cmath>

namespace SwitcherPrefs {

namespace {

    const Settings::Setting& row(const QString& name)
    {
        return Settings::row(name);
    }

    const Settings::Setting& slotRow(const char* stem, int slot)
    {
        return Settings::row(QLatin1String(stem) + QString::number(slot));
    }

} // namespace

#define CHOICE(name, key)                                                                                    \
    int name()                                                                                               \
    {                                                                                                        \
        return Settings::readInteger(row(QStringLiteral(key)));                                              \
    }
#define SWITCH(name, key)                                                                                    \
    bool name()                                                                                              \
    {                                                                                                        \
        return Settings::readSwitch(row(QStringLiteral(key)));                                               \
    }
#define SETTER(name, Arg, key)                                                                               \
    void name(Arg v)                                                                                         \
    {                                                                                                        \
        Settings::store(row(QStringLiteral(key)), v);                                                        \
    }

// clang-format off
CHOICE(desktops, "swDesktops") SETTER(setDesktops, int, "swDesktops")
CHOICE(screens, "swScreens") SETTER(setScreens, int, "swScreens")
CHOICE(minimized, "swMinimized") SETTER(setMinimized, int, "swMinimized")
CHOICE(hidden, "swHidden") SETTER(setHidden, int, "swHidden")
CHOICE(fullScreen, "swFullScreen") SETTER(setFullScreen, int, "swFullScreen")
CHOICE(noWindow, "swNoWindow") SETTER(setNoWindow, int, "swNoWindow")
CHOICE(order, "swOrder") SETTER(setOrder, int, "swOrder")
CHOICE(style, "swStyle") SETTER(setStyle, int, "swStyle")
CHOICE(size, "swSize") SETTER(setSize, int, "swSize")
CHOICE(theme, "swTheme") SETTER(setTheme, int, "swTheme")
CHOICE(label, "swLabel") SETTER(setLabel, int, "swLabel")
SWITCH(stay, "swStay") SETTER(setStay, bool, "swStay")
SWITCH(pause, "swPause") SETTER(setPause, bool, "swPause")
SWITCH(peek, "swPeek") SETTER(setPeek, bool, "swPeek")
SWITCH(hover, "swHover") SETTER(setHover, bool, "swHover")
SETTER(setPassApps, const QStringList&, "swPassApps")
SETTER(setLeftOut, const QStringList&, "swLeftOut")
// clang-format on

#undef CHOICE
#undef SWITCH
#undef SETTER

                                                            QStringList passApps()
{
    return Settings::readList(row(QStringLiteral("swPassApps")));
}

QStringList leftOut()
{
    return Settings::readList(row(QStringLiteral("swLeftOut")));
}

const QStringList& passDefaults()
{
    return row(QStringLiteral("swPassApps")).defaultList;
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
    const int choice = Settings::readInteger(slotRow("swKey", slot));
    if (choice == 3 && !customCode(slot)) {
        return slot;
    }
    return choice;
}

void setKey(int slot, int choice)
{
    Settings::store(slotRow("swKey", slot), choice);
}

std::optional<quint16> customCode(int slot)
{
    return Settings::readKeyCode(slotRow("swKeyCode", slot));
}

QString customName(int slot)
{
    return Settings::readText(slotRow("swKeyName", slot));
}

void setCustom(int slot, quint16 code, const QString& name)
{
    Settings::store(slotRow("swKeyCode", slot), int(code));
    Settings::store(slotRow("swKeyName", slot), name);
    Settings::store(slotRow("swKey", slot), 3);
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
    return Settings::readInteger(slotRow("swScope", slot));
}

void setScope(int slot, int scope)
{
    Settings::store(slotRow("swScope", slot), scope);
}

bool slotOn(int slot)
{
    if (slot == 0) {
        return true;
    }
    if (slot == 1) {
        return Settings::readSwitch(row(QStringLiteral("swAppShortcut")));
    }
    return Settings::readSwitch(row(QStringLiteral("swShortcut3")));
}

void setSlotOn(int slot, bool enabled)
{
    if (slot == 1) {
        Settings::store(row(QStringLiteral("swAppShortcut")), enabled);
    } else if (slot == 2) {
        Settings::store(row(QStringLiteral("swShortcut3")), enabled);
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
