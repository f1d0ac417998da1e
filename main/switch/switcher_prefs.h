#pragma once

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

// The switcher's settings, every key beginning "sw", read from the defaults domain at the moment
// of use (nothing cached), with their defaults and read limits. Setters store values unchanged.
namespace SwitcherPrefs {

int desktops(); // 0 every desktop, 1 this desktop only
int screens(); // 0 every screen, 1 the screen in use
int minimized(); // 0 show, 1 show last, 2 hide
int hidden();
int fullScreen();
int noWindow(); // 0 hide, 1 show last
int order(); // 0 recent, 1 opened, 2 name, 3 desktop
int style(); // 0 previews, 1 app icons, 2 titles
int size(); // 0 small, 1 medium, 2 large, 3 automatic
int theme(); // 0 dark, 1 light, 2 match the system
int label(); // 0 title, 1 app name, 2 both
void setDesktops(int v);
void setScreens(int v);
void setMinimized(int v);
void setHidden(int v);
void setFullScreen(int v);
void setNoWindow(int v);
void setOrder(int v);
void setStyle(int v);
void setSize(int v);
void setTheme(int v);
void setLabel(int v);

bool stay();
bool pause();
bool peek();
bool hover();
void setStay(bool on);
void setPause(bool on);
void setPeek(bool on);
void setHover(bool on);

QStringList passApps(); // passDefaults while absent
QStringList leftOut(); // empty while absent
void setPassApps(const QStringList& ids);
void setLeftOut(const QStringList& ids);

const QStringList& passDefaults();
const QList<quint16>& keyCodes(); // the three preset keys
const QSet<quint16>& reservedCodes();
QStringList keyNames(); // localised on every read
QStringList scopeNames();

int key(int slot); // 0...2 a preset, 3 the slot's custom key
void setKey(int slot, int choice);
// The stored custom key code; nothing when absent, not a whole number or outside 0...65535.
std::optional<quint16> customCode(int slot);
QString customName(int slot);
void setCustom(int slot, quint16 code, const QString& name);
quint16 code(int slot);
QString keyName(int slot);
int scope(int slot); // 0 all, 1 app in front, 2 other apps, 3 this desktop, 4 this screen
void setScope(int slot, int scope);
bool slotOn(int slot);
void setSlotOn(int slot, bool on);
// The enabled slot that a press of keyCode with Alt opens; the lowest slot wins.
std::optional<int> slot(quint16 keyCode);

} // namespace SwitcherPrefs
