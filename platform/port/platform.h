#pragma once

class Accessibility;
class Backlight;
class BadgeSource;
class RecentDocuments;
class IdleInhibitor;
class Network;
class ScreenCapture;
class SoundOutput;
class SystemLinks;
class SystemStatus;
class AppCatalogue;
class AppInfo;
class Defaults;
class DistributedNotifications;
class FileActions;
class HotKeys;
class LoginItems;
class OtherCopies;
class Scheduler;
class Screens;
class ShellWindows;
class StopSignals;
class SyntheticKeys;
class SystemLog;
class Workspace;

// Every port of the running backend. A backend fills it once at start (platform/<name>/platform.cpp);
// a test installs the simulated one.
struct Platform {
    Accessibility* accessibility = nullptr;
    Workspace* workspace = nullptr;
    Screens* screens = nullptr;
    Scheduler* scheduler = nullptr;
    Defaults* defaults = nullptr;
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
    RecentDocuments* recentDocuments = nullptr; // may be null: no jump list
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

// The backend the running program uses, assembled once at start by the real platform
// (MALVORY_PLATFORM picks one; see platform/linux/platform.cpp). Never called by tests.
Platform& assemblePlatform();
