#pragma once

// main/core: what every subsystem shares; this header is its settings, the folder's centre.
//
// Owns: the settings (every key declared once in settings_list.h; rows in settings_table.cpp;
// choice enums in setting_choices.h), localisation (localization.h: L(), LF()), the Accessibility
// verbs (ax.h) and the conversion between interface and Accessibility coordinates, the window model
// (window_model.h: WinItem), the window actions (window_actions.h), the notification centre, the
// menus' lifetime (tracking_hold.h: deleteOnceHidden, afterChoosing), the text fields' paste
// (text_paste.h), Qt's rectangles (bar_helpers.h: qtOrigin, toQtRect, fromQtRect), recent files and
// search (spot.h, search_scope.h), the drawn stand-ins of theme symbols (theme_symbol.h), window
// images (window_thumbs.h) and the single instances (shared_instance.h).
//
// Entry points: Settings::row(Id) and the typed accessors below; Settings::changed, posted on
// NotificationCenter::shared() by the settings window; Ax; WindowActions::shared(); TextPaste.
//
// Ports: SettingsStore (the settings domain), Accessibility, Workspace, Screens, Scheduler,
// Desktops, WindowCapture, Clipboard, SyntheticKeys, FileSearch, LoginItems, SystemLog, AppInfo,
// thread_handoff.h.
//
// Tests: tests/core (settings, ax, window model and actions, text paste, localisation, the
// notification centre); tests/x11/text_paste_x11_test.cpp against a real clipboard owner.
//
// Must not include: any other folder of main/: every subsystem includes core, so core includes
// none of them (tools/include-graph), nor a backend or a window-system header.

#include "main/core/settings_list.h"
#include "platform/plist/plist.h"

#include <QColor>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

class SettingsStore;

// The program's settings: one getter and one setter per setting over the application's own defaults
// domain. Nothing is cached: a getter reads the domain every time, a setter writes it at once and
// posts nothing (the settings window posts Settings::changed after its changes).
namespace Settings {

// Posted on NotificationCenter::shared() by the settings window after every change it makes, with
// the name of the setting changed as its object (none after a restore).
inline const QString changed = QStringLiteral("BrindlecapSettingsChanged");

// Present once the open-at-login choice has been made, by the user or by the first start.
inline const QString openAtLoginChosenKey = QStringLiteral("openAtLoginChosen");

// The defaults domain of the installed platform.
SettingsStore& d();

// A default-on switch: true while nothing is stored under key, else the stored value read as a Bool.
bool flag(const QString& key);
// A number: def while nothing is stored under key or the stored value is not finite, else the stored
// value read as a double. No limits.
double num(const QString& key, double def);

// A colour stored as [red, green, blue] in sRGB; def unless exactly three numbers are stored.
QColor colour(const QString& key, const QColor& def);
// Stores colour as [red, green, blue] in sRGB, or fallback when colour has no sRGB form.
void setColour(const QString& key, const QColor& colour, const QColor& fallback);
// The fallback of fileManagerColor when a colour without an sRGB form is written.
QColor systemYellow();

// How a stored value of one type reads as another: the user-defaults rules.
//   Bool:    a Bool as is; a number is true when non-zero (not-a-number is false); a text is true when it is
//   "yes" or "true"
//            (in any case) or begins with a non-zero integer ("1", " 2abc"); anything else false.
//   Integer: an integer as is; a real truncated toward zero (clamped to int); a Bool 1 or 0; a text
//            read as its leading integer after white space, else 0 ("3.7" -> 3, "abc" -> 0);
//            anything else 0.
//   Double:  numbers as they are; a Bool 1 or 0; a text read as its leading number in the C locale
//            after white space ("0.5x" -> 0.5), else 0; anything else 0.
//   Text:    a text as is; an integer or a real as its decimal text; anything else the empty text.
//   List of texts: an array whose every element is a text; anything else the empty list.
bool readBool(const plist::Value& v);
int readInt(const plist::Value& v);
double readDouble(const plist::Value& v);
QString readString(const plist::Value& v);
QStringList readStringList(const plist::Value& v);

// One row of the table of settings.
enum class Kind {
    OnSwitch, // true while absent
    OffSwitch, // false while absent
    Integer,
    Text,
    List,
    Number, // num(key, defaultNumber), then smallBarValue or the limits
    Colour,
    Fahrenheit, // the stored Bool, else the locale's measurement system
    LoginItem, // not in the defaults: the login-item service
    KeyCode, // a whole number 0...65535 as stored, else nothing
    BoolOnly, // true only while a Bool true is stored
};

// What the bars do when the settings window changes a setting, least first; each does what those
// before it do. The row of every setting says which (main/core/settings_list.h).
enum class Change {
    Nothing, // no bar shows it
    Repaint, // the background's colours drawn again
    Relayout, // the bar's views made and placed again at their sizes, in the windows they have
    Tray, // the tray made again
    Rebuild, // every bar made again
};

struct Setting {
    QString name; // the getter's name
    QString key; // the defaults key; the name except for workspaces
    Kind kind;
    Change change = Change::Rebuild;
    double defaultNumber = 0;
    std::optional<double> min; // limits, applied on reading only
    std::optional<double> max;
    std::optional<double> smallBarValue; // fixed while smallBar is on
    QColor defaultColour;
    QStringList defaultList; // a List's value while absent or not an array
};

// Every setting of every list, by its name: Id::barHeight, Id::swKey0, Id::pins...
enum class Id {
#define MALVORY_ID(kind, name, Name, change, extras) name,
    MALVORY_STORE_SETTINGS(MALVORY_ID) MALVORY_SWITCHER_SETTINGS(MALVORY_ID)
        MALVORY_BAR_STATE_SETTINGS(MALVORY_ID)
#undef MALVORY_ID
};

// The row of a setting.
const Setting& row(Id id);

// Every setting of the store, in the order the store declares them.
const QList<Setting>& table();
// The switcher's settings, every key beginning "sw"; the key slots 0...2 have a row each.
const QList<Setting>& switcherTable();
// What the bar keeps between runs: its pins and the always-on choice.
const QList<Setting>& barStateTable();
// The row of the setting called name in any of the tables, or null.
const Setting* setting(const QString& name);
// What a change of the setting called name asks of the bars: its row's, Rebuild for a name in no
// table or none (a change of everything, such as a restore).
Change changeOf(const QString& name);
// The row of the setting called name; a name in no table is a fault of the caller and stops the program.
// Code that names a setting itself uses row(Id), which the compiler checks.
const Setting& row(const QString& name);

// A setting's value by the rules of its row. OnSwitch and OffSwitch read the stored value as a Bool,
// the row's default while absent; Integer reads as an Integer, the default while absent, held within
// the limits; Text reads as a Text; List as a list of texts, the default while absent or not an
// array; Number as num() within the limits (smallBarValue while smallBar is on); Colour as colour().
bool readSwitch(const Setting& s);
int readInteger(const Setting& s);
QString readText(const Setting& s);
QStringList readList(const Setting& s);
double readNumber(const Setting& s);
QColor readColour(const Setting& s);
std::optional<quint16> readKeyCode(const Setting& s);
// Stores value under the row's key, unchanged: limits apply on reading only.
void store(const Setting& s, const plist::Value& value);
// Stores a colour as setColour() does, with the row's fallback for colours without an sRGB form.
void storeColour(const Setting& s, const QColor& value);

// One getter and one setter per setting of the store, made from its list (main/core/settings_list.h).
#define MALVORY_DECLARE_OnSwitch(name, Name)                                                                 \
    bool name();                                                                                             \
    void set##Name(bool value);
#define MALVORY_DECLARE_OffSwitch(name, Name) MALVORY_DECLARE_OnSwitch(name, Name)
#define MALVORY_DECLARE_Fahrenheit(name, Name) MALVORY_DECLARE_OnSwitch(name, Name)
#define MALVORY_DECLARE_Integer(name, Name)                                                                  \
    int name();                                                                                              \
    void set##Name(int value);
#define MALVORY_DECLARE_Number(name, Name)                                                                   \
    double name();                                                                                           \
    void set##Name(double value);
#define MALVORY_DECLARE_Text(name, Name)                                                                     \
    QString name();                                                                                          \
    void set##Name(const QString& value);
#define MALVORY_DECLARE_List(name, Name)                                                                     \
    QStringList name();                                                                                      \
    void set##Name(const QStringList& value);
#define MALVORY_DECLARE_Colour(name, Name)                                                                   \
    QColor name();                                                                                           \
    void set##Name(const QColor& value);
#define MALVORY_DECLARE_LoginItem(name, Name)
#define MALVORY_DECLARE(kind, name, Name, change, extras) MALVORY_DECLARE_##kind(name, Name)
MALVORY_STORE_SETTINGS(MALVORY_DECLARE)
#undef MALVORY_DECLARE

// Not in the defaults: true only while the login item is enabled. The setter marks the choice as
// made, then registers or unregisters; a failure is logged.
bool openAtLogin();
void setOpenAtLogin(bool on);

// The first-start choice of open at login: turns it on unless the choice has been made before.
void openAtLoginFirstRun();
// The same, with the entry written on a background queue: the start does not wait for the disk
// (a synced write took from 5 ms to half a second under load). The choice is marked at once; a
// failure is logged on the main thread as setOpenAtLogin's is. Without a scheduler, at once.
void openAtLoginFirstRunInBackground();
// Waits until that write has ended and logs its failure: at quit, so that a shell quitting early
// still leaves the entry written, and before the login item is read or changed again, so that the
// user's own choice is never overtaken by the first run's write. Nothing when none is pending.
void finishOpenAtLogin();

} // namespace Settings

// The bar's height in points: Settings::barHeight().
double barHeight();
