#pragma once

class QString;
class Accessibility;
class Backlight;
class BadgeSource;
class AppDocumentTypes;
class IdleInhibitor;
class Network;
class ScreenCapture;
class SoundOutput;
class SystemLinks;
class SystemStatus;
class AppCatalogue;
class AppInfo;
class SettingsStore;
class Desktops;
class DistributedNotifications;
class EventTap;
class FileActions;
class FileSearch;
class FileManager;
class HotKeys;
class Http;
class Location;
class LoginItems;
class ModifierMapping;
class OtherCopies;
class Clipboard;
class Compositing;
class ProcessLister;
class ProcessMemory;
class Scheduler;
class Screens;
class ScreenshotFolder;
class SessionPower;
class ShellWindows;
class StopSignals;
class SyntheticKeys;
class SystemLog;
class WindowCapture;
class UrlOpener;
class UserFolders;
class UtilityApps;
class UpdateFramework;
class SessionActivity;
class Workspace;

// Every port of the running backend. A backend fills it once at start (platform/<name>/platform.cpp);
// a test installs the simulated one.
struct Platform {
    Accessibility* accessibility = nullptr;
    Workspace* workspace = nullptr;
    Screens* screens = nullptr;
    Scheduler* scheduler = nullptr;
    SettingsStore* defaults = nullptr;
    LoginItems* loginItems = nullptr;
    SystemLog* log = nullptr;
    AppInfo* appInfo = nullptr;
    HotKeys* hotKeys = nullptr;
    AppCatalogue* appCatalogue = nullptr;
    ShellWindows* shellWindows = nullptr; // may be null: nothing to tell
    FileActions* fileActions = nullptr; // may be null: files are not opened
    SyntheticKeys* syntheticKeys = nullptr; // may be null: no key is sent
    OtherCopies* otherCopies = nullptr; // may be null: no other copy is looked for
    StopSignals* stopSignals = nullptr; // may be null: stop signals end the process as usual
    DistributedNotifications* distributedNotifications = nullptr; // may be null: none arrive
    // The tray's sources; each may be null: the tray shows nothing of it.
    SystemStatus* systemStatus = nullptr;
    Network* network = nullptr;
    SoundOutput* soundOutput = nullptr;
    Backlight* backlight = nullptr;
    IdleInhibitor* idleInhibitor = nullptr;
    ScreenCapture* screenCapture = nullptr;
    SystemLinks* systemLinks = nullptr;
    BadgeSource* badgeSource = nullptr; // may be null: no application shows a badge
    AppDocumentTypes* appDocumentTypes = nullptr; // may be null: no jump list
    Desktops* desktops = nullptr; // may be null: only the desktop in view is known
    WindowCapture* windowCapture = nullptr; // may be null: no window images
    EventTap* eventTap = nullptr; // may be null: the shell sees no input but its own windows'
    ModifierMapping* modifierMapping = nullptr; // may be null: keys are never remapped
    FileSearch* fileSearch = nullptr; // may be null: no file is found
    UrlOpener* urlOpener = nullptr; // may be null: no web address is opened
    Clipboard* clipboard = nullptr; // may be null: no clipboard
    ScreenshotFolder* screenshotFolder = nullptr; // may be null: screenshots are not watched
    Http* http = nullptr; // may be null: nothing is fetched
    Location* location = nullptr; // may be null: no location service
    FileManager* fileManager = nullptr; // may be null: no file manager to follow
    ProcessLister* processLister = nullptr; // may be null: no process is listed
    SessionPower* sessionPower = nullptr; // may be null: no power commands are offered
    UtilityApps* utilityApps = nullptr; // may be null: no system tool is offered
    UpdateFramework* updateFramework = nullptr; // may be null: no updater runs, the download page stands in
    SessionActivity* sessionActivity = nullptr; // may be null: the user is never seen idle or away
    ProcessMemory* processMemory = nullptr; // may be null: freed memory stays with the allocator
    UserFolders* userFolders = nullptr; // may be null: each is the home folder's of its standard name
    Compositing* compositing = nullptr; // may be null: no compositor draws the screen
};

namespace detail {
inline Platform* currentPlatform = nullptr;
}

inline Platform& platform()
{
    return *detail::currentPlatform;
}
inline bool hasPlatform()
{
    return detail::currentPlatform != nullptr;
}
inline void setPlatform(Platform* p)
{
    detail::currentPlatform = p;
}

// What the program runs for: the shell itself, or a self-test or report. A tool run keeps its
// settings in memory: it never reads, moves or writes the settings file, nor looks for copies.
enum class PlatformUse { Shell, Tool };

// The backend the running program uses, assembled once at start by the real platform
// (MALVORY_PLATFORM picks one; see platform/linux/platform.cpp). Never called by tests.
Platform& assemblePlatform(PlatformUse use = PlatformUse::Shell);

// For a report on the desktop the user has: a tool's platform, but with the real desktop's windows
// and screens, and the settings the user stored, read and never written. Null when no desktop
// answers (*why says why); the simulated desktop stands in only where MALVORY_PLATFORM=sim asks for
// it. Instead of assemblePlatform, once.
Platform* assembleReportPlatform(QString* why);
