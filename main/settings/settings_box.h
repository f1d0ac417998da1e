#pragma once

#include "main/core/settings.h"

#include <QColor>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <utility>

// Every on/off setting the settings window shows, by its id in the settings lists: a check box
// reads and writes through here and nowhere else.
namespace SettingsBox {
// As the store reads it: a default-on switch is on while absent; openAtLogin follows the login item;
// fahrenheit follows the locale while absent.
bool value(Settings::Id id);
// Stores the Bool under the setting's key at once (openAtLogin registers or unregisters the login
// item); posts nothing.
void setValue(Settings::Id id, bool on);
} // namespace SettingsBox

// One item of a page of the settings window, in page order.
struct PageItem {
    enum class Kind {
        Header, // a section header
        Check, // a check box in the page stack
        RowCheck, // a check box in a row with an empty label, lined up with the labelled controls
        Row, // a labelled control, named by control
        Note, // a wrapping label
        Button, // a push button, named by control
        Custom, // a control that stands alone, named by control
    };
    Kind kind;
    QString text;
    std::optional<Settings::Id> id; // Check and RowCheck
    QString control; // Row, Button, Custom: which control
    QString help; // a tool tip, or empty
};

// The pages the window builds from tables: "Look", "Features", "Keyboard", "More".
namespace SettingsPages {
const QList<PageItem>& look();
const QList<PageItem>& features();
const QList<PageItem>& keyboard();
const QList<PageItem>& more();
// The page names in tab order; the identifiers the callers of show() pass.
const QStringList& tabNames();
// The switches of the four pages, in page order.
QList<Settings::Id> switches();
// The layout explanation under the keyboard layout pop-up.
QString layoutNote();
} // namespace SettingsPages

// What a change in the window writes. Functions that end in a change the bars show post
// Settings::changed, once, naming the setting changed; the others say so.
namespace SettingsEdits {
// Settings::changed naming no setting: anything may have changed (a restore).
void postChanged();
// Settings::changed for one change of the user's that wrote these settings: it names the one whose
// change asks the most of the bars (Settings::Change).
void postChanged(const QList<Settings::Id>& changed);
// A check box: its Bool, then Settings::changed.
void toggle(Settings::Id id, bool on);
// Turns smallBar off when it is on (posting nothing); true when it did.
bool leaveSmallBar();
// The sliders. Height and icon size leave the small bar first and store the value rounded half
// away from zero; strength and opacity store it unrounded.
void barHeight(double value);
void iconSize(double value);
void colorStrength(double value);
void opacity(double value);
// The bar colour; when the strength is below 0.05 it becomes 1.0 so that the colour shows, and
// that new strength is returned.
std::optional<double> barColour(const QColor& colour);
// The file manager's colour; turns fileManagerAsFolder on when it is off, and then says true.
bool finderColour(const QColor& colour);
void resetOrder();
// Pop-ups that the bars do not show: no notification.
void titleBarAction(int index);
void searchEngine(int index);
// Also applies the key remapping at once.
void keyLayout(int index);
// The weather city: stored, then refreshWeather() runs (when given); no notification.
void city(const QString& text, const std::function<void()>& refreshWeather);
// The second time zone by its index in zoneIds(); the empty text for "None".
void zone(int index);

// The presets of the quick colours, by English name, in button order.
QList<std::pair<QString, QColor>> barPresets();
QList<std::pair<QString, QColor>> fileManagerPresets();
// The second-zone pop-up: identifiers (the first empty), titles, and the item the stored zone selects.
const QStringList& zoneIds();
QStringList zoneTitles();
int zoneIndex();
// The title-bar pop-up's item for the stored action: held within 0...2.
int titleBarIndex();
// The sliders' shown values: 32 and 20 while smallBar is on; stored values held within the ranges.
double shownBarHeight();
double shownIconSize();
double shownOpacity();
} // namespace SettingsEdits
