#include "main/core/settings.h"

#include <QHash>

// The rows of the settings lists (main/core/settings_list.h); the accessors in settings.cpp, the
// switcher's and the bar's read and write through them.

using Settings::Change;
using Settings::Kind;
using Settings::Setting;

namespace {

// What a row holds beyond its kind and name: the extras column of the lists.
struct Extras {
    const char* key = nullptr;
    double defaultNumber = 0;
    std::optional<double> min;
    std::optional<double> max;
    std::optional<double> smallBarValue;
    QColor defaultColour;
    QStringList defaultList;
};

Extras plain()
{
    return {};
}

// Stored under key (an older name the users' files hold), with what else the row holds.
Extras keyed(const char* key, Extras s = {})
{
    s.key = key;
    return s;
}

Extras number(
    double def, std::optional<double> min, std::optional<double> max, std::optional<double> smallBarValue)
{
    Extras s;
    s.defaultNumber = def;
    s.min = min;
    s.max = max;
    s.smallBarValue = smallBarValue;
    return s;
}

// A choice among the values of its enum (main/core/setting_choices.h): def while absent, held
// within 0...count-1.
template <class E> Extras choice(E def)
{
    Extras s;
    s.defaultNumber = int(def);
    s.min = 0;
    s.max = int(E::count) - 1;
    return s;
}

Extras colour(float red, float green, float blue)
{
    Extras s;
    s.defaultColour = QColor::fromRgbF(red, green, blue);
    return s;
}

Extras listOf(const QStringList& defaults)
{
    Extras s;
    s.defaultList = defaults;
    return s;
}

// The keyboard layout while none is stored. A Linux machine has a PC keyboard: its Win key is the
// Win key (the Windows layout, 2, which changes nothing for applications, only how the shell reads
// Super). A Mac's keys stay as they are (0). A stored value is read as it is.
Extras keyboardDefault()
{
#ifdef Q_OS_MACOS
    return plain();
#else
    return number(2, {}, {}, {});
#endif
}

// The applications that keep the switcher keys for themselves while nothing else is stored: remote
// desktops and virtual machines, by the ids of the desktop entries their packages install. A list
// the user has stored is read as it is.
QStringList passThroughDefaults()
{
    return { QStringLiteral("org.remmina.Remmina"), QStringLiteral("org.gnome.Connections"),
        QStringLiteral("org.kde.krdc"), QStringLiteral("vinagre"), QStringLiteral("vncviewer"),
        QStringLiteral("realvnc-vncviewer"), QStringLiteral("remote-viewer"), QStringLiteral("virt-manager"),
        QStringLiteral("org.gnome.Boxes"), QStringLiteral("virtualbox"), QStringLiteral("virtualboxvm"),
        QStringLiteral("vmware-workstation"), QStringLiteral("vmware-player"), QStringLiteral("qemu"),
        QStringLiteral("com.teamviewer.TeamViewer"), QStringLiteral("anydesk"), QStringLiteral("rustdesk"),
        QStringLiteral("x2goclient"), QStringLiteral("wfica") };
}

Setting makeRow(Kind kind, const char* name, Change change, const Extras& extras)
{
    Setting s { QString::fromLatin1(name), QString::fromLatin1(extras.key ? extras.key : name), kind, change,
        extras.defaultNumber, extras.min, extras.max, extras.smallBarValue, extras.defaultColour,
        extras.defaultList };
    return s;
}

#define MALVORY_ROW(kind, name, Name, change, extras) makeRow(Kind::kind, #name, Change::change, extras),

// Every row of the three lists in one array, in the order of Settings::Id; made once, then cut
// into the three tables.
const QList<Setting>& allRows()
{
    static const QList<Setting> rows = { MALVORY_STORE_SETTINGS(MALVORY_ROW)
            MALVORY_SWITCHER_SETTINGS(MALVORY_ROW) MALVORY_BAR_STATE_SETTINGS(MALVORY_ROW) };
    return rows;
}

#undef MALVORY_ROW

#define MALVORY_COUNT(kind, name, Name, change, extras) +1
constexpr int storeCount = 0 MALVORY_STORE_SETTINGS(MALVORY_COUNT);
constexpr int switcherCount = 0 MALVORY_SWITCHER_SETTINGS(MALVORY_COUNT);
constexpr int barStateCount = 0 MALVORY_BAR_STATE_SETTINGS(MALVORY_COUNT);
#undef MALVORY_COUNT

} // namespace

const Setting& Settings::row(Id id)
{
    const qsizetype i = qsizetype(id);
    if (i < storeCount) {
        return table().at(i);
    }
    if (i < storeCount + switcherCount) {
        return switcherTable().at(i - storeCount);
    }
    return barStateTable().at(i - storeCount - switcherCount);
}

const QList<Setting>& Settings::table()
{
    static const QList<Setting> rows = allRows().mid(0, storeCount);
    return rows;
}

const QList<Setting>& Settings::switcherTable()
{
    static const QList<Setting> rows = allRows().mid(storeCount, switcherCount);
    return rows;
}

const QList<Setting>& Settings::barStateTable()
{
    static const QList<Setting> rows = allRows().mid(storeCount + switcherCount, barStateCount);
    return rows;
}

const Setting* Settings::setting(const QString& name)
{
    static const QHash<QString, const Setting*> byName = [] {
        QHash<QString, const Setting*> map;
        for (const QList<Setting>* rows : { &table(), &switcherTable(), &barStateTable() }) {
            for (const Setting& s : *rows) {
                map.insert(s.name, &s);
            }
        }
        return map;
    }();
    return byName.value(name);
}

Change Settings::changeOf(const QString& name)
{
    const Setting* s = name.isEmpty() ? nullptr : setting(name);
    return s ? s->change : Change::Rebuild;
}

const Setting& Settings::row(const QString& name)
{
    const Setting* s = setting(name);
    if (!s) {
        qFatal("Settings: no setting called %s", qPrintable(name));
    }
    return *s;
}
