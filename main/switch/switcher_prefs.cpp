#include "main/switch/switcher_prefs.h"

#include "main/core/localization.h"
#include "main/core/settings.h"
#include "platform/port/defaults.h"

#include <cmath>

namespace SwitcherPrefs {

namespace {

    int pick(const QString& key, int fallback, int count)
    {
        const auto v = Settings::d().object(key);
        const int raw = v ? Settings::readInt(*v) : fallback;
        return std::clamp(raw, 0, count - 1);
    }

    bool on(const QString& key, bool fallback)
    {
        const auto v = Settings::d().object(key);
        return v ? Settings::readBool(*v) : fallback;
    }

    void store(const QString& key, const plist::Value& v)
    {
        Settings::d().set(key, v);
    }

    QString slotKey(const char* stem, int slot)
    {
        return QLatin1String(stem) + QString::number(slot);
    }

} // namespace

// clang-format off
int desktops() { return pick(QStringLiteral("swDesktops"), 1, 2); }
int screens() { return pick(QStringLiteral("swScreens"), 0, 2); }
int minimized() { return pick(QStringLiteral("swMinimized"), 1, 3); }
int hidden() { return pick(QStringLiteral("swHidden"), 0, 3); }
int fullScreen() { return pick(QStringLiteral("swFullScreen"), 0, 3); }
int noWindow() { return pick(QStringLiteral("swNoWindow"), 0, 2); }
int order() { return pick(QStringLiteral("swOrder"), 0, 4); }
int style() { return pick(QStringLiteral("swStyle"), 0, 3); }
int size() { return pick(QStringLiteral("swSize"), 3, 4); }
int theme() { return pick(QStringLiteral("swTheme"), 0, 3); }
int label() { return pick(QStringLiteral("swLabel"), 0, 3); }
void setDesktops(int v) { store(QStringLiteral("swDesktops"), v); }
void setScreens(int v) { store(QStringLiteral("swScreens"), v); }
void setMinimized(int v) { store(QStringLiteral("swMinimized"), v); }
void setHidden(int v) { store(QStringLiteral("swHidden"), v); }
void setFullScreen(int v) { store(QStringLiteral("swFullScreen"), v); }
void setNoWindow(int v) { store(QStringLiteral("swNoWindow"), v); }
void setOrder(int v) { store(QStringLiteral("swOrder"), v); }
void setStyle(int v) { store(QStringLiteral("swStyle"), v); }
void setSize(int v) { store(QStringLiteral("swSize"), v); }
void setTheme(int v) { store(QStringLiteral("swTheme"), v); }
void setLabel(int v) { store(QStringLiteral("swLabel"), v); }

bool stay() { return on(QStringLiteral("swStay"), false); }
bool pause() { return on(QStringLiteral("swPause"), true); }
bool peek() { return on(QStringLiteral("swPeek"), false); }
bool hover() { return on(QStringLiteral("swHover"), false); }
void setStay(bool v) { store(QStringLiteral("swStay"), v); }
void setPause(bool v) { store(QStringLiteral("swPause"), v); }
void setPeek(bool v) { store(QStringLiteral("swPeek"), v); }
void setHover(bool v) { store(QStringLiteral("swHover"), v); }
// clang-format on

QStringList passApps()
{
    const auto v = Settings::d().object(QStringLiteral("swPassApps"));
    if (v && v->isArray()) {
        return Settings::readStringList(*v);
    }
    return passDefaults();
}

QStringList leftOut()
{
    const auto v = Settings::d().object(QStringLiteral("swLeftOut"));
    return v ? Settings::readStringList(*v) : QStringList();
}

void setPassApps(const QStringList& ids)
{
    store(QStringLiteral("swPassApps"), plist::Value(ids));
}

void setLeftOut(const QStringList& ids)
{
    store(QStringLiteral("swLeftOut"), plist::Value(ids));
}

const QStringList& passDefaults()
{
    static const QStringList ids { QStringLiteral("com.microsoft.rdc.macos"),
        QStringLiteral("com.parallels.desktop.console"), QStringLiteral("com.vmware.fusion"),
        QStringLiteral("org.virtualbox.app.VirtualBoxVM"), QStringLiteral("com.utmapp.UTM"),
        QStringLiteral("com.citrix.receiver.icaviewer.mac"), QStringLiteral("com.vmware.horizon"),
        QStringLiteral("com.omnissa.horizon.client.mac"), QStringLiteral("com.amazon.workspaces"),
        QStringLiteral("com.teamviewer.TeamViewer"), QStringLiteral("com.apple.ScreenSharing"),
        QStringLiteral("com.realvnc.vncviewer"), QStringLiteral("com.p5sys.jump.mac.viewer"),
        QStringLiteral("com.philandro.anydesk") };
    return ids;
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
    const int choice = pick(slotKey("swKey", slot), slot, 4);
    if (choice == 3 && !customCode(slot)) {
        return slot;
    }
    return choice;
}

void setKey(int slot, int choice)
{
    store(slotKey("swKey", slot), choice);
}

// A hand-edited domain may hold anything here: only a whole number that is a key code counts,
// so a huge or fractional value never wraps round into some other key.
std::optional<quint16> customCode(int slot)
{
    const auto v = Settings::d().object(slotKey("swKeyCode", slot));
    if (!v) {
        return std::nullopt;
    }
    if (auto i = v->asInteger(); i && *i >= 0 && *i <= 65535) {
        return quint16(*i);
    }
    if (auto r = v->asReal(); r && std::isfinite(*r) && *r >= 0 && *r <= 65535 && std::floor(*r) == *r) {
        return quint16(*r);
    }
    return std::nullopt;
}

QString customName(int slot)
{
    const auto v = Settings::d().object(slotKey("swKeyName", slot));
    return v ? Settings::readString(*v) : QString();
}

void setCustom(int slot, quint16 code, const QString& name)
{
    store(slotKey("swKeyCode", slot), int(code));
    store(slotKey("swKeyName", slot), name);
    store(slotKey("swKey", slot), 3);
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
    static const int fallbacks[] = { 0, 1, 3 };
    return pick(slotKey("swScope", slot), fallbacks[std::clamp(slot, 0, 2)], 5);
}

void setScope(int slot, int scope)
{
    store(slotKey("swScope", slot), scope);
}

bool slotOn(int slot)
{
    if (slot == 0) {
        return true;
    }
    if (slot == 1) {
        return on(QStringLiteral("swAppShortcut"), true);
    }
    return on(QStringLiteral("swShortcut3"), false);
}

void setSlotOn(int slot, bool enabled)
{
    if (slot == 1) {
        store(QStringLiteral("swAppShortcut"), enabled);
    } else if (slot == 2) {
        store(QStringLiteral("swShortcut3"), enabled);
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
