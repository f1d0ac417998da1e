#pragma once

#include "main/core/setting_choices.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

// The switcher's settings, every key beginning "sw", read from the defaults domain at the moment
// of use (nothing cached), with their defaults and read limits. Setters store values unchanged.
namespace SwitcherPrefs {

Choice::Desktops desktops();
Choice::Screens screens();
Choice::Showing minimized();
Choice::Showing hidden();
Choice::Showing fullScreen();
Choice::NoWindow noWindow();
Choice::Order order();
Choice::Style style();
Choice::Size size();
Choice::Theme theme();
Choice::Label label();
void setDesktops(Choice::Desktops v);
void setScreens(Choice::Screens v);
void setMinimized(Choice::Showing v);
void setHidden(Choice::Showing v);
void setFullScreen(Choice::Showing v);
void setNoWindow(Choice::NoWindow v);
void setOrder(Choice::Order v);
void setStyle(Choice::Style v);
void setSize(Choice::Size v);
void setTheme(Choice::Theme v);
void setLabel(Choice::Label v);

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

Choice::SlotKey key(int slot); // a preset, or the slot's custom key when it has one
void setKey(int slot, Choice::SlotKey choice);
// The stored custom key code; nothing when absent, not a whole number or outside 0...65535.
std::optional<quint16> customCode(int slot);
QString customName(int slot);
void setCustom(int slot, quint16 code, const QString& name);
quint16 code(int slot);
QString keyName(int slot);
Choice::Scope scope(int slot);
void setScope(int slot, Choice::Scope scope);
bool slotOn(int slot);
void setSlotOn(int slot, bool on);
// The enabled slot that a press of keyCode with Alt opens; the lowest slot wins.
std::optional<int> slot(quint16 keyCode);

} // namespace SwitcherPrefs
