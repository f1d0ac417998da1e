/*
 * Turns the switcher's settings into typed getters and setters over the Settings rows. The plain
 * settings come from three macros that pair a getter with a setter on one row. The key settings go
 * by slot number instead: slotRows() finds the rows of a slot, key() settles which key choice
 * holds, and code() and keyName() both build on that answer, so the code and the name follow the
 * same choice. slot() goes the other way, from a pressed key code to the enabled slot that uses
 * it.
 */
#include "main/switch/switcher_prefs.h"

#include "main/core/localization.h"
#include "main/core/settings.h"
#include "platform/port/keys.h"

#include <cmath>

namespace SwitcherPrefs {

using Settings::Id;

namespace {

    // The rows of one key slot, 0...2.
    struct SlotRows {
        // Holds a Choice::SlotKey as an integer. The code and name rows below count only while
        // this one says custom.
        Id key;
        Id keyCode;
        Id keyName;
        Id scope;
    };

    // The slot is used as an array index with no range check, so callers must pass 0, 1 or 2. The
    // table is static, which keeps the returned reference valid after the call.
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

// The row's read limits keep the stored integer among the enum's values.
#define CHOICE(name, Name, Type, id)                                                                         \
    Choice::Type name()                                                                                      \
    {                                                                                                        \
        return Choice::Type(Settings::readInteger(Settings::row(Id::id)));                                   \
    }                                                                                                        \
    void set##Name(Choice::Type v)                                                                           \
    {                                                                                                        \
        Settings::store(Settings::row(Id::id), int(v));                                                      \
    }
// The same pattern for on/off settings: SWITCH(stay, Stay, swStay) defines stay() and setStay(),
// both on the row Id::swStay.
#define SWITCH(name, Name, id)                                                                               \
    bool name()                                                                                              \
    {                                                                                                        \
        return Settings::readSwitch(Settings::row(Id::id));                                                  \
    }                                                                                                        \
    void set##Name(bool on)                                                                                  \
    {                                                                                                        \
        Settings::store(Settings::row(Id::id), on);                                                          \
    }
// The same pattern for lists of strings, which are passed to the store as given, with no sorting
// or removal of duplicates here.
#define LIST(name, Name, id)                                                                                 \
    QStringList name()                                                                                       \
    {                                                                                                        \
        return Settings::readList(Settings::row(Id::id));                                                    \
    }                                                                                                        \
    void set##Name(const QStringList& ids)                                                                   \
    {                                                                                                        \
        Settings::store(Settings::row(Id::id), ids);                                                         \
    }

// The arguments are the getter's name, the setter's suffix, the enum inside Choice and the row.
// The suffix and the enum can differ: minimized, hidden and fullScreen share Showing, so
// setMinimized() takes a Choice::Showing.
CHOICE(desktops, Desktops, Desktops, swDesktops)
CHOICE(screens, Screens, Screens, swScreens)
CHOICE(minimized, Minimized, Showing, swMinimized)
CHOICE(hidden, Hidden, Showing, swHidden)
CHOICE(fullScreen, FullScreen, Showing, swFullScreen)
CHOICE(noWindow, NoWindow, NoWindow, swNoWindow)
CHOICE(order, Order, Order, swOrder)
CHOICE(style, Style, Style, swStyle)
CHOICE(size, Size, Size, swSize)
CHOICE(theme, Theme, Theme, swTheme)
CHOICE(label, Label, Label, swLabel)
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
    // Taken from the row itself, so the default list is not written out a second time here. The
    // caller gets a reference, not a copy of its own.
    return Settings::row(Id::swPassApps).defaultList;
}

const QList<quint16>& keyCodes()
{
    // The position is the integer value of the preset in Choice::SlotKey, and code() indexes with
    // it. A change of order here needs the same change in keyNames() and in the enum.
    static const QList<quint16> codes { Key::tab, Key::grave, Key::backslash };
    return codes;
}

// setCustom() does not consult this set, so a caller that wants these keys kept out has to check
// before storing.
const QSet<quint16>& reservedCodes()
{
    static const QSet<quint16> codes { Key::escape, Key::returnKey, Key::keypadEnter, Key::deleteKey,
        Key::forwardDelete, Key::left, Key::right, Key::down, Key::up, Key::space };
    return codes;
}

QStringList keyNames()
{
    // Same order as keyCodes(), since keyName() indexes this list with the same number. The list
    // is built on each call so that the texts go through L() again.
    return { L(QStringLiteral("Tab")), L(QStringLiteral("` (above Tab)")),
        L(QStringLiteral("\\ (above Enter)")) };
}

// Indexed by the integer value of Choice::Scope, so the order must follow that enum.
QStringList scopeNames()
{
    return { L(QStringLiteral("all windows")), L(QStringLiteral("windows of the app in front")),
        L(QStringLiteral("windows of other apps")), L(QStringLiteral("windows on this desktop")),
        L(QStringLiteral("windows on this screen")) };
}

Choice::SlotKey key(int slot)
{
    const auto choice = Choice::SlotKey(Settings::readInteger(Settings::row(slotRows(slot).key)));
    // A stored choice of custom counts only together with a readable key code. Because of this
    // check, code() can dereference customCode() whenever key() answers custom.
    if (choice == Choice::SlotKey::custom && !customCode(slot)) {
        // Uses the slot number as the preset: slot 1 with custom chosen but no code gives preset
        // 1, so code() returns Key::grave.
        return Choice::SlotKey(slot); // the slot's own preset
    }
    return choice;
}

void setKey(int slot, Choice::SlotKey choice)
{
    Settings::store(Settings::row(slotRows(slot).key), int(choice));
}

std::optional<quint16> customCode(int slot)
{
    return Settings::readKeyCode(Settings::row(slotRows(slot).keyCode));
}

QString customName(int slot)
{
    return Settings::readText(Settings::row(slotRows(slot).keyName));
}

// Makes the key the slot's choice as well as storing it; no call to setKey() is needed afterwards.
void setCustom(int slot, quint16 code, const QString& name)
{
    Settings::store(Settings::row(slotRows(slot).keyCode), int(code));
    Settings::store(Settings::row(slotRows(slot).keyName), name);
    // Stored last, so that custom is not chosen before its code and name are in place.
    Settings::store(Settings::row(slotRows(slot).key), int(Choice::SlotKey::custom));
}

quint16 code(int slot)
{
    const Choice::SlotKey k = key(slot);
    return k == Choice::SlotKey::custom ? *customCode(slot) : keyCodes().at(int(k));
}

QString keyName(int slot)
{
    const Choice::SlotKey k = key(slot);
    // The custom name is the stored text and is not put through L(), unlike the preset names. It
    // may be empty, as only the code is checked by key().
    return k == Choice::SlotKey::custom ? customName(slot) : keyNames().at(int(k));
}

Choice::Scope scope(int slot)
{
    // The cast checks nothing; the row has to keep the integer within the enum.
    return Choice::Scope(Settings::readInteger(Settings::row(slotRows(slot).scope)));
}

void setScope(int slot, Choice::Scope scope)
{
    Settings::store(Settings::row(slotRows(slot).scope), int(scope));
}

bool slotOn(int slot)
{
    // The first slot has no switch and is always on.
    if (slot == 0) {
        return true;
    }
    if (slot == 1) {
        return Settings::readSwitch(Settings::row(Id::swAppShortcut));
    }
    return Settings::readSwitch(Settings::row(Id::swShortcut3));
}

// Slot 0 and numbers outside the range are silently ignored, in keeping with slotOn(), where slot
// 0 cannot be turned off.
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
    // Going upwards settles duplicates: if slots 0 and 2 both use Tab, the answer is 0. A slot
    // that is off is passed over before its code is read, so with slot 0 on another key and slot 1
    // off, slot 2 can still match.
    for (int s = 0; s < 3; ++s) {
        if (slotOn(s) && code(s) == keyCode) {
            return s;
        }
    }
    return std::nullopt;
}

} // namespace SwitcherPrefs
