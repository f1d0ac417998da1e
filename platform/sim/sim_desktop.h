#pragma once

#include "platform/port/platform.h"
#include "sim_accessibility.h"
#include "sim_app_catalogue.h"
#include "sim_clipboard.h"
#include "sim_event_tap.h"
#include "sim_file_manager.h"
#include "sim_file_search.h"
#include "sim_hot_keys.h"
#include "sim_lifecycle.h"
#include "sim_process_lister.h"
#include "sim_scheduler.h"
#include "sim_screens.h"
#include "sim_session_power.h"
#include "sim_settings_store.h"
#include "sim_small_ports.h"
#include "sim_tray_ports.h"
#include "sim_tray_services.h"
#include "sim_window_ports.h"
#include "sim_workspace.h"
#include "sim_world.h"

#include <QString>

#include <memory>

class QTimer;

// One simulated desktop: a world of applications, windows and screens on a virtual clock, and
// every port over it. A fresh desktop has one screen of 1440 x 900 (a 25-point menu bar on top),
// no applications, the clock at 0 and Accessibility trusted.
//
//     SimDesktop sim;
//     sim.install();                       // platform() is now this desktop
//     qint32 pid = sim.world().addApp({ .name = "Mail" });
//     sim.world().addWindow(pid, { .title = "Inbox", .frame = Rect(100, 60, 800, 600) });
//     sim.scheduler().advance(0.7);
class SimDesktop {
public:
    SimDesktop();
    ~SimDesktop(); // uninstalls itself when it is the installed platform
    SimDesktop(const SimDesktop&) = delete;
    SimDesktop& operator=(const SimDesktop&) = delete;

    Platform& platform() { return m_platform; }
    void install();

    // Adds the applications, windows, screens and installed applications of a world file (format
    // at the top of sim_world_file.cpp; resources/demo-world.json is one). On error nothing
    // changes and *error says what is wrong and where.
    bool loadWorld(const QString& jsonPath, QString* error = nullptr);
    // The same, of a world file's text; jsonPath names it and is where its icon files lie.
    bool loadWorldText(const QByteArray& json, const QString& jsonPath, QString* error = nullptr);

    // Drives the virtual clock from the real one (every few milliseconds, on the Qt event loop),
    // for the program showing the simulated desktop; tests leave it off.
    void followRealTime();

    SimWorld& world() { return *m_world; }
    SimScheduler& scheduler() { return m_scheduler; }
    SimAccessibility& accessibility() { return m_accessibility; }
    SimWorkspace& workspace() { return m_workspace; }
    SimScreens& screens() { return m_screens; }
    SimHotKeys& hotKeys() { return m_hotKeys; }
    SimAppCatalogue& catalogue() { return m_catalogue; }
    SimLog& log() { return m_log; }
    SimLoginItems& loginItems() { return m_loginItems; }
    SimAppInfo& appInfo() { return m_appInfo; }
    SimShellWindows& shellWindows() { return m_shellWindows; }
    // The in-memory defaults domain.
    SimSettingsStore& defaults() { return m_defaults; }
    // Copies of the program, stop signals, notifications between programs.
    SimOtherCopies& otherCopies() { return m_otherCopies; }
    SimStopSignals& stopSignals() { return m_stopSignals; }
    SimDistributedNotifications& distributedNotifications() { return m_distributed; }
    // The tray's sources.
    SimSystemStatus& systemStatus() { return m_systemStatus; }
    SimNetwork& network() { return m_network; }
    SimSoundOutput& soundOutput() { return m_soundOutput; }
    SimBacklight& backlight() { return m_backlight; }
    SimIdleInhibitor& idleInhibitor() { return m_idleInhibitor; }
    SimScreenCapture& screenCapture() { return m_screenCapture; }
    SimSystemLinks& systemLinks() { return m_systemLinks; }
    // Desktops with their private calls, window images, the keyboard held by the shell.
    SimDesktops& desktops() { return m_desktops; }
    SimWindowCapture& capture() { return m_capture; }
    // The user's keyboard and pointer, and the system-wide modifier mapping.
    SimEventTap& eventTap() { return m_eventTap; }
    SimModifierMapping& modifierMapping() { return m_modifierMapping; }
    // The user's files, the browser and the clipboard.
    SimFileSearch& fileSearch() { return m_fileSearch; }
    SimUrlOpener& urlOpener() { return m_urlOpener; }
    SimClipboard& clipboard() { return m_clipboard; }
    // The clipboard, the screenshot folder and the location service; no HTTP (tests bring a server).
    SimScreenshotFolder& screenshotFolder() { return m_screenshotFolder; }
    SimLocation& location() { return m_location; }
    // The file manager standing for Finder, over the real file system.
    SimFileManager& fileManager() { return m_fileManager; }
    // The machine's processes as the process lister reports them.
    SimProcessLister& processLister() { return m_processLister; }
    // The power commands and the system's tools.
    SimSessionPower& sessionPower() { return m_sessionPower; }
    SimUtilityApps& utilityApps() { return m_utilityApps; }
    // The user's Desktop, Documents and other folders.
    SimUserFolders& userFolders() { return m_userFolders; }
    // The compositor: running until a test stops it.
    SimCompositing& compositing() { return m_compositing; }

private:
    SimScheduler m_scheduler;
    std::shared_ptr<SimWorld> m_world;
    SimAppInfo m_appInfo;
    SimAccessibility m_accessibility;
    SimWorkspace m_workspace;
    SimScreens m_screens;
    SimHotKeys m_hotKeys;
    SimAppCatalogue m_catalogue;
    SimLog m_log;
    SimLoginItems m_loginItems;
    SimShellWindows m_shellWindows;
    SimSettingsStore m_defaults;
    SimOtherCopies m_otherCopies { m_workspace, m_appInfo };
    SimStopSignals m_stopSignals { m_scheduler };
    SimDistributedNotifications m_distributed { m_scheduler };
    SimSystemStatus m_systemStatus;
    SimNetwork m_network { m_scheduler };
    SimSoundOutput m_soundOutput { m_scheduler };
    SimBacklight m_backlight;
    SimIdleInhibitor m_idleInhibitor;
    SimScreenCapture m_screenCapture;
    SimSystemLinks m_systemLinks;
    SimDesktops m_desktops { m_world, &m_scheduler };
    SimWindowCapture m_capture { m_world, &m_scheduler };
    SimEventTap m_eventTap { m_scheduler };
    SimModifierMapping m_modifierMapping;
    SimFileSearch m_fileSearch;
    SimUrlOpener m_urlOpener;
    SimClipboard m_clipboard;
    SimScreenshotFolder m_screenshotFolder;
    SimLocation m_location { m_scheduler };
    SimFileManager m_fileManager { m_world };
    SimProcessLister m_processLister;
    SimSessionPower m_sessionPower;
    SimUtilityApps m_utilityApps { m_catalogue };
    SimUserFolders m_userFolders;
    SimCompositing m_compositing { m_scheduler };
    Platform m_platform;
    std::unique_ptr<QTimer> m_realTime;
};
