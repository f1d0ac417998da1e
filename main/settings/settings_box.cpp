/*
 * Holds the contents of the settings pages as static lists and carries out the edits made on them.
 * List entries link a caption to a setting's id or to a named control, and switches() collects the
 * ids. SettingsBox reads and stores switch values, sending the login setting down a route of its
 * own. Most functions in SettingsEdits store first and then post a single Settings::changed
 * notice, even when one edit alters two settings. The shown… functions give the values to display,
 * which for height and icon size differ from the stored ones while the small bar is on.
 */
#include "main/settings/settings_box.h"

#include "main/core/localization.h"
#include "main/core/notification_center.h"
#include "main/input/key_remap.h"

#include <algorithm>
#include <cmath>

using Settings::Id;
using K = PageItem::Kind;

bool SettingsBox::value(Id id)
{
    // This setting has its own accessors instead of being read through its row. setValue() makes
    // the same exception, and the two must stay in step.
    if (id == Id::openAtLogin) {
        return Settings::openAtLogin();
    }
    return Settings::readSwitch(Settings::row(id));
}

// Stores only and posts no notice; SettingsEdits::toggle() adds that.
void SettingsBox::setValue(Id id, bool on)
{
    if (id == Id::openAtLogin) {
        Settings::setOpenAtLogin(on);
        return;
    }
    Settings::store(Settings::row(id), on);
}

namespace {

PageItem header(const char* text)
{
    return { K::Header, QString::fromUtf8(text), std::nullopt, {}, {} };
}

// The help text is optional, and leaving it out gives an empty string.
PageItem check(const char* text, Id id, const char* help = nullptr)
{
    return { K::Check, QString::fromUtf8(text), id, {}, help ? QString::fromUtf8(help) : QString() };
}

PageItem rowCheck(const char* text, Id id)
{
    return { K::RowCheck, QString::fromUtf8(text), id, {}, {} };
}

// Carries no id, so switches() passes over it. Captions are read as UTF-8 because they can hold
// characters such as "…" or "°", while control names are plain ASCII.
PageItem row(const char* text, const char* control)
{
    return { K::Row, QString::fromUtf8(text), std::nullopt, QString::fromLatin1(control), {} };
}

PageItem button(const char* text, const char* control)
{
    return { K::Button, QString::fromUtf8(text), std::nullopt, QString::fromLatin1(control), {} };
}

PageItem custom(const char* control)
{
    return { K::Custom, {}, std::nullopt, QString::fromLatin1(control), {} };
}

// Takes a QString rather than a literal because layoutNote() already returns one.
PageItem note(const QString& text)
{
    return { K::Note, text, std::nullopt, {}, {} };
}

} // namespace

// Built on the first call and then shared, so the returned reference stays valid and switches()
// can keep a pointer to it. The captions are stored as written, without going through L().
const QList<PageItem>& SettingsPages::look()
{
    static const QList<PageItem> items = {
        header("Colour"),
        row("Bar colour", "barColor"),
        row("Quick colours", "quickColours"),
        row("Colour strength", "colorStrength"),
        row("", "strengthNote"),
        header("Size"),
        row("Bar height", "barHeight"),
        row("Icon size", "iconSize"),
        row("Blur strength", "opacity"),
        // Where the bar stands and how it shows: beside its size rather than among the features.
        header("Bar layout"),
        rowCheck("Centre the icons (Windows 11 style)", Id::centerIcons),
        rowCheck("Auto-hide the bar until the mouse touches its edge", Id::autoHide),
        rowCheck("Put the bar at the top of the screen", Id::barTop),
        rowCheck("Small taskbar (small icons, one-line clock)", Id::smallBar),
        header("Style"),
        rowCheck("Malvory logo on the Start button", Id::malvorLogo),
        rowCheck("Show window titles next to icons", Id::showTitles),
        button("Reset icon order", "resetOrder"),
    };
    return items;
}

// The two plain rows, "titleBarAction" and "searchEngine", stand for choices rather than switches
// and so have no id.
const QList<PageItem>& SettingsPages::features()
{
    static const QList<PageItem> items = {
        header("Taskbar"),
        check("Group windows of the same app under one icon", Id::groupByApp),
        check("Window previews when hovering icons", Id::previews),
        check("Clicking an app with several windows shows a text list (off: shows the pictures)",
            Id::clickList),
        check("Blue window-count badge on icons", Id::windowCount),
        check("Red notification badges (from the apps)", Id::badges),
        check("Flash orange when an app gets new notifications", Id::attentionFlash),
        check("Show desktop strip at the far right", Id::showDesktop),
        check("Stop windows going underneath the bar", Id::keepAboveBar),
        check("One desktop: take windows out of full screen so nothing jumps to another desktop",
            Id::oneDesktop),
        check("Show a taskbar on every monitor", Id::allMonitors),
        header("Tray"),
        check("CPU and memory meters", Id::showMeters),
        check("Screenshot button", Id::trayScreenshot),
        check("Wi-Fi", Id::trayWifi),
        check("Volume", Id::trayVolume),
        check("Battery", Id::trayBattery),
        header("Windows-style extras"),
        check("Snap windows: drag to edges, Control+Option+arrows", Id::snapping),
        check("After snapping, offer a window for the other half", Id::snapAssist),
        check("Drag a window to the top-middle for snap layouts", Id::snapLayouts),
        check("Shake a window to minimize all the others", Id::shakeMinimize),
        row("Double click a window's title bar to", "titleBarAction"),
        check("Control + scroll wheel zooms", Id::wheelZoom),
        check("Copy new screenshots to the clipboard", Id::screenshotCopy),
        check("Shrink the copied screenshot so it pastes smaller", Id::screenshotShrink,
            "The copy on the clipboard is made smaller and a little less sharp, so it sends faster in "
            "email and chat. The saved file keeps full quality."),
        check("Mark up screenshots taken with the tray button", Id::screenshotMarkup,
            "After you drag an area, a small picture shows in the corner. Click it to draw, highlight or "
            "add arrows, then press Done. The marked-up picture is saved and copied."),
        check("Alt+Tab switches windows, with previews (options are on the Alt + Tab tab)", Id::altTab),
        check("Win+D shows the desktop", Id::winD),
        check("Cut and paste files in the file manager (Ctrl+X, Ctrl+V)", Id::fileCut),
        check("Clipboard history (Win+V, or the tray button)", Id::clipboardHistory),
        check("Run dialog (Win+R)", Id::runDialog),
        check("Search the web from Start", Id::startWebSearch),
        row("Search engine", "searchEngine"),
        check("Hold a dragged file over an icon to bring its window forward", Id::dragHover),
        check("Workspaces: save and reopen window layouts", Id::workspaces),
        check("Built-in Task Manager (Ctrl+Shift+Esc)", Id::taskManager),
    };
    return items;
}

QString SettingsPages::layoutNote()
{
    // Adjacent literals join into one string, so only the "\n" marks break lines; a new line of
    // text needs its own.
    return QString::fromUtf8(
        "Windows laptop layout — the keys left of Space become  Ctrl · Fn · Win · Alt :\n"
        "  • Globe key → Ctrl  (Ctrl+C / Ctrl+V / Ctrl+Z work like Windows)\n"
        "  • Control → Fn\n"
        "  • Option → Windows key  (tap it alone to open Start)\n"
        "  • Command (next to Space) → Alt\n"
        "  • Right side: Alt next to Space, then Ctrl\n\n"
        "Changes apply instantly and undo when the taskbar quits.");
}

const QList<PageItem>& SettingsPages::keyboard()
{
    // layoutNote() is evaluated once, when the list is first built, and its text then stays in the
    // list.
    static const QList<PageItem> items = {
        header("Keyboard layout"),
        custom("keyLayout"),
        check("Tap the Windows key on its own to open Start", Id::winKeyStart),
        check("Windows typing keys: Home/End, Ctrl+arrows, Ctrl+Backspace, Ctrl+Y", Id::typingKeys),
        check("The file manager works like Explorer: Enter opens, F2 renames, Delete, Backspace",
            Id::fileManagerKeys),
        check("File manager address bar: click a folder, or type a path (Ctrl + L, Alt + D)", Id::addressBar),
        button("Set up the file manager like File Explorer…", "finderSetup"),
        check("Win+E, Win+L, Win+arrows, Alt+F4, Ctrl+Shift+Esc, F5, Print Screen", Id::winShortcuts,
            "Also Win+I for the desktop's settings, Win+. for emoji, Win+Shift+S to snip, Alt+Left and "
            "Alt+Right for Back and Forward, and Ctrl+Shift+V to paste as plain text. The full list is "
            "under Keyboard Shortcuts when you right-click Start."),
        header("Mouse"),
        check("Mouse wheel scrolls the Windows way (the trackpad stays as it is)", Id::windowsWheel,
            "For a mouse with a wheel. The desktop has one natural scrolling switch for the mouse and the "
            "trackpad together; this turns only the wheel around. Leave it off if another app already "
            "does this."),
        check("Mouse side buttons go Back and Forward", Id::mouseSideButtons,
            "The two thumb buttons on a mouse, in browsers, the file manager and most apps. Leave it off "
            "if your mouse's own software already does this."),
        note(layoutNote()),
        button("Open Keyboard settings", "keyboardSettings"),
    };
    return items;
}

const QList<PageItem>& SettingsPages::more()
{
    // Id::openAtLogin is listed like any other check; the different way it is stored is hidden
    // inside SettingsBox.
    static const QList<PageItem> items = {
        header("Starting up"),
        check("Open Malvory when I log in", Id::openAtLogin),
        check("Ask before quitting Malvory", Id::confirmQuit),
        header("Taskbar"),
        check("Show the file manager in a colour of your choice", Id::fileManagerAsFolder),
        row("File manager colour", "finderColor"),
        check("Jump lists: right-click an app for its recent files", Id::jumpLists),
        check("Scroll over the volume icon to change volume", Id::volumeScroll),
        check("Middle-click an icon for a new window, a preview to close it", Id::middleClick),
        check("Task View button (all desktops and windows)", Id::taskView),
        check("Search box on the bar", Id::searchBox),
        check("Quick Settings button in the tray", Id::quickSettings),
        check("Always-on button in the tray (stops sleep and dimming)", Id::awakeButton),
        check("Win + 1…9 opens the apps on the bar", Id::winNumbers),
        header("Start"),
        check("Recent files and folders in Start (last 7 days)", Id::startRecent),
        check("Calculator answers in Start search (type 24*7)", Id::calculator),
        header("Clock and weather"),
        check("Weather next to the clock", Id::weather),
        check("Show temperature in °F (off = °C)", Id::fahrenheit),
        row("Weather city", "weatherCity"),
        row("Second time zone", "secondZone"),
        check("Show the second time on the bar clock too", Id::clockSecondZone),
        header("Updates"),
        custom("updateRow"),
        header("Backup"),
        custom("backupButtons"),
    };
    return items;
}

const QStringList& SettingsPages::tabNames()
{
    // Six tabs, but four lists in SettingsPages: "Alt + Tab" and "Desktop set-up" have none.
    // "More" is tab 4 yet the fourth list, so a tab's index cannot be used as a list's index.
    static const QStringList names
        = { QStringLiteral("Look"), QStringLiteral("Features"), QStringLiteral("Keyboard"),
              QStringLiteral("Alt + Tab"), QStringLiteral("More"), QStringLiteral("Desktop set-up") };
    return names;
}

// The result follows page order and then row order, and an id listed on two pages would appear
// twice. Id::openAtLogin is among the ids, so their values belong with SettingsBox::value(), not
// with a direct read of the row.
QList<Id> SettingsPages::switches()
{
    QList<Id> ids;
    // Pointers avoid copying the lists and stay valid because the lists are static.
    for (const QList<PageItem>* page : { &look(), &features(), &keyboard(), &more() }) {
        for (const PageItem& item : *page) {
            if (item.id) {
                ids.append(*item.id);
            }
        }
    }
    return ids;
}

// Names no setting, so an observer cannot tell from the notice which one changed.
void SettingsEdits::postChanged()
{
    NotificationCenter::shared().post(Settings::changed);
}

void SettingsEdits::postChanged(const QList<Id>& changed)
{
    // One notice per change the user made, naming the setting whose change asks the most of the bars.
    std::optional<Id> named;
    // The comparison is strict, so on a tie the id listed first is named. With barHeight and
    // smallBar, smallBar is named only if its change ranks higher.
    for (Id id : changed) {
        if (!named || Settings::row(id).change > Settings::row(*named).change) {
            named = id;
        }
    }
    // An empty list still posts a notice, with an empty name.
    NotificationCenter::shared().post(Settings::changed, named ? Settings::row(*named).name : QString());
}

void SettingsEdits::toggle(Id id, bool on)
{
    // The value is stored before the notice goes out, so an observer that reads the setting on
    // hearing it finds the new one.
    SettingsBox::setValue(id, on);
    postChanged({ id });
}

// Reports whether the small bar was on, so the caller can add Id::smallBar to its own notice.
// Nothing is posted here, which keeps one edit to one notice.
bool SettingsEdits::leaveSmallBar()
{
    if (!Settings::smallBar()) {
        return false;
    }
    Settings::setSmallBar(false);
    return true;
}

// While the small bar is on, shownBarHeight() gives a fixed 32, so a new height would not show
// unless that mode ended first. With it on, a value of 47.6 turns it off, stores 48 and posts one
// notice covering both settings.
void SettingsEdits::barHeight(double value)
{
    const bool left = leaveSmallBar();
    Settings::setBarHeight(std::round(value));
    postChanged(left ? QList { Id::barHeight, Id::smallBar } : QList { Id::barHeight });
}

void SettingsEdits::iconSize(double value)
{
    // The same rule as for the height: shownIconSize() stays at 20 until the small bar is off.
    const bool left = leaveSmallBar();
    Settings::setIconSize(std::round(value));
    postChanged(left ? QList { Id::iconSize, Id::smallBar } : QList { Id::iconSize });
}

void SettingsEdits::colorStrength(double value)
{
    // Stored without rounding, unlike the sizes: the strength is a fraction, with 1.0 used below
    // as the raised value, and rounding would lose the steps between.
    Settings::setColorStrength(value);
    postChanged({ Id::colorStrength });
}

void SettingsEdits::opacity(double value)
{
    Settings::setOpacity(value);
    postChanged({ Id::opacity });
}

// Returns the new strength when picking a colour also raised it, so that a control showing the
// strength can follow; otherwise returns nothing.
std::optional<double> SettingsEdits::barColour(const QColor& colour)
{
    Settings::setBarColor(colour);
    std::optional<double> raised;
    // A stored 0.03 becomes 1.0 and is returned, while exactly 0.05 is left alone.
    if (Settings::num(Settings::row(Id::colorStrength).key, 0) < 0.05) {
        Settings::setColorStrength(1.0);
        raised = 1.0;
    }
    postChanged(raised ? QList { Id::barColor, Id::colorStrength } : QList { Id::barColor });
    return raised;
}

// Choosing a colour also switches on the setting that uses it. The result is true only if it was
// off before, which tells the caller that its checkbox needs updating.
bool SettingsEdits::finderColour(const QColor& colour)
{
    Settings::setFileManagerColor(colour);
    bool turnedOn = false;
    if (!Settings::fileManagerAsFolder()) {
        Settings::setFileManagerAsFolder(true);
        turnedOn = true;
    }
    postChanged(
        turnedOn ? QList { Id::fileManagerColor, Id::fileManagerAsFolder } : QList { Id::fileManagerColor });
    return turnedOn;
}

void SettingsEdits::resetOrder()
{
    // An empty order replaces the saved one.
    Settings::setAppOrder({});
    postChanged({ Id::appOrder });
}

void SettingsEdits::titleBarAction(int index)
{
    // Stored as given and without a notice. The range is enforced on the way back, in
    // titleBarIndex().
    Settings::setTitleBarAction(index);
}

void SettingsEdits::searchEngine(int index)
{
    Settings::setSearchEngine(index);
}

void SettingsEdits::keyLayout(int index)
{
    // The layout must be stored first, because apply() is given no argument and the new choice
    // reaches it only through the settings.
    Settings::setKeyLayout(index);
    KeyRemap::apply();
}

void SettingsEdits::city(const QString& text, const std::function<void()>& refreshWeather)
{
    // The city is stored before the refresh so that the callback finds the new one. The callback
    // may be empty, and no changed notice is posted here.
    Settings::setWeatherCity(text);
    if (refreshWeather) {
        refreshWeather();
    }
}

void SettingsEdits::zone(int index)
{
    const QStringList& ids = zoneIds();
    // Index 7 stores "Europe/London". Index 0 stores the empty id that stands for no second zone,
    // and so does an index outside the list, such as the -1 of an empty selection.
    Settings::setSecondZone(index >= 0 && index < ids.size() ? ids.at(index) : QString());
    postChanged({ Id::secondZone });
}

QList<std::pair<QString, QColor>> SettingsEdits::barPresets()
{
    // Two scales are mixed here: fromRgbF() takes parts from 0 to 1, the plain constructor whole
    // numbers from 0 to 255. Graphite's 0.22 is about 56 on the second scale.
    return { { QStringLiteral("Black"), QColor(Qt::black) },
        { QStringLiteral("Graphite"), QColor::fromRgbF(0.22f, 0.22f, 0.22f) },
        { QStringLiteral("Navy"), QColor::fromRgbF(0.04f, 0.16f, 0.24f) },
        { QStringLiteral("Blue"), QColor(0, 122, 255) }, { QStringLiteral("Red"), QColor(255, 59, 48) },
        { QStringLiteral("Green"), QColor(40, 205, 65) },
        { QStringLiteral("Purple"), QColor(175, 82, 222) } };
}

QList<std::pair<QString, QColor>> SettingsEdits::fileManagerPresets()
{
    // Red, Green and Purple have the same values as in barPresets() but are written out
    // separately, so a change to one list does not reach the other.
    return { { QStringLiteral("Yellow"), QColor::fromRgbF(1.0f, 0.8f, 0.15f) },
        { QStringLiteral("Orange"), QColor(255, 149, 0) }, { QStringLiteral("Red"), QColor(255, 59, 48) },
        { QStringLiteral("Green"), QColor(40, 205, 65) }, { QStringLiteral("Purple"), QColor(175, 82, 222) },
        { QStringLiteral("Pink"), QColor(255, 45, 85) } };
}

const QStringList& SettingsEdits::zoneIds()
{
    // zone(), zoneIndex() and zoneTitles() share these positions. The setting holds the id rather
    // than the position, so entries can be reordered without disturbing a saved choice, but the
    // empty one must stay first because zoneIndex() falls back to 0.
    static const QStringList ids = { QString(), QStringLiteral("Pacific/Honolulu"),
        QStringLiteral("America/Anchorage"), QStringLiteral("America/Los_Angeles"),
        QStringLiteral("America/Denver"), QStringLiteral("America/Chicago"),
        QStringLiteral("America/New_York"), QStringLiteral("Europe/London"), QStringLiteral("Europe/Paris"),
        QStringLiteral("Asia/Tokyo"), QStringLiteral("Asia/Manila"), QStringLiteral("Australia/Sydney") };
    return ids;
}

QStringList SettingsEdits::zoneTitles()
{
    QStringList titles;
    for (const QString& id : zoneIds()) {
        // One title per id, in the same order, so a title's index can go straight to zone().
        // replace() edits in place, hence the copy: "America/New_York" becomes "America/New York".
        titles.append(id.isEmpty() ? L(QStringLiteral("None")) : QString(id).replace(u'_', u' '));
    }
    return titles;
}

int SettingsEdits::zoneIndex()
{
    const qsizetype i = zoneIds().indexOf(Settings::secondZone());
    // A saved zone that is not in the list shows as the first entry, "None", but the stored id is
    // left untouched.
    return i < 0 ? 0 : int(i);
}

int SettingsEdits::titleBarIndex()
{
    // Keeps the index within three choices: a stored 7 reads as 2 and a stored -1 as 0, without
    // rewriting the setting.
    return std::clamp(Settings::titleBarAction(), 0, 2);
}

double SettingsEdits::shownBarHeight()
{
    // The stored height is not overwritten by the small bar, so it shows again once that mode is
    // switched off.
    return Settings::smallBar() ? 32.0 : Settings::barHeight();
}

double SettingsEdits::shownIconSize()
{
    // A fixed 20 stands in for the stored icon size in the same way.
    return Settings::smallBar() ? 20.0 : Settings::iconSize();
}

double SettingsEdits::shownOpacity()
{
    // The small bar has no effect on this one, so the stored value is shown as it is.
    return Settings::opacity();
}
