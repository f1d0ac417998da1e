#include "platform/port/platform.h"

#include "files_qt_reads.h"
#include "icon_theme_choice.h"
#include "lifecycle_ports.h"
#include "linux_app_document_types.h"
#include "linux_app_info.h"
#include "linux_dbus_ports.h"
#include "linux_file_actions.h"
#include "linux_file_search.h"
#include "linux_launcher_entries.h"
#include "linux_login_items.h"
#include "linux_process_lister.h"
#include "linux_screen_capture.h"
#include "linux_session_activity.h"
#include "linux_session_power.h"
#include "linux_settings_store.h"
#include "linux_sound_output.h"
#include "linux_system_log.h"
#include "linux_system_status.h"
#include "linux_updater.h"
#include "platform/sim/sim_desktop.h"
#include "platform/sim/sim_settings_store.h"
#include "qt_scheduler.h"
#include "session_bus.h"
#include "thunar_file_manager.h"
#include "tray_service_ports.h"

#ifdef MALVORY_HAVE_X11
#include "platform/x11/desktop_entries.h"
#include "platform/x11/x11_platform.h"
#include "platform/x11/xdg_utility_apps.h"
#endif

#include <QCoreApplication>
#include <QFileInfo>
#include <QGuiApplication>

#include <cstdlib>
#include <memory>

namespace {

// What Linux itself provides; the window-facing ports come from elsewhere (see below).
struct LinuxBackend {
    QtScheduler scheduler;
    LinuxSystemLog log;
    LinuxAppInfo appInfo;
    LinuxLoginItems loginItems { appInfo.executablePath() };
    LinuxFileActions fileActions { SessionBusKeeper::shared().connection() };
    LinuxFileSearch fileSearch;
    LinuxUrlOpener urlOpener;
    std::unique_ptr<LinuxSettingsStore> defaults;
    SimSettingsStore toolDefaults;
    std::unique_ptr<SimDesktop> simulated;
    // The tray's sources.
    LinuxSystemStatus systemStatus;
    LinuxNetwork network { QStringLiteral("/"), QDBusConnection::systemBus(), &scheduler,
        LinuxNetwork::openLinkNotices() };
    LinuxSoundOutput soundOutput;
    LinuxBacklight backlight { QStringLiteral("/"), QDBusConnection::systemBus() };
    LinuxIdleInhibitor idleInhibitor { SessionBusKeeper::shared().connection(),
        QDBusConnection::systemBus() };
    LinuxScreenCapture screenCapture;
    std::unique_ptr<LinuxSystemLinks> systemLinks;
    LinuxLauncherEntries launcherEntries { SessionBusKeeper::shared().connection() };
    LinuxAppDocumentTypes appDocumentTypes;
    LinuxProcessLister processLister;
    LinuxUserFolders userFolders;
    LinuxSessionPower sessionPower { SessionBusKeeper::shared().connection(), QDBusConnection::systemBus() };
    // Updates, and the user's presence they wait for.
    LinuxUpdateFramework updates { scheduler, &log, appInfo.executablePath(), appInfo.version() };
    std::function<std::optional<double>()> idleSeconds; // the window system's, where it tells
    bool iconThemeTaken = false;
    std::unique_ptr<LinuxSessionActivity> sessionActivity;
    Platform platform;
};

// The world the simulated desktop shows: the file MALVORY_SIM_WORLD names, else the demo world.
QString simulatedWorldPath(const AppInfo& appInfo)
{
    const QString chosen = qEnvironmentVariable("MALVORY_SIM_WORLD");
    if (!chosen.isEmpty()) {
        return chosen;
    }
    return appInfo.resourceFolder() + QStringLiteral("/demo-world.json");
}

// Without an X11 desktop (or with MALVORY_PLATFORM=sim), other applications' windows, the screens, hot
// keys and the application catalogue are the simulated desktop's, on a clock that follows the real one.
void useSimulatedDesktop(LinuxBackend& backend)
{
    backend.simulated = std::make_unique<SimDesktop>();
    const QString world = simulatedWorldPath(backend.appInfo);
    QString error;
    if (!backend.simulated->loadWorld(world, &error)) {
        backend.log.log(
            QStringLiteral("Malvory: the simulated desktop could not load %1: %2").arg(world, error));
    }
    backend.simulated->followRealTime();
    const Platform& sim = backend.simulated->platform();
    Platform& p = backend.platform;
    p.accessibility = sim.accessibility;
    p.workspace = sim.workspace;
    p.screens = sim.screens;
    p.hotKeys = sim.hotKeys;
    p.appCatalogue = sim.appCatalogue;
    p.shellWindows = sim.shellWindows;
    p.fileActions = sim.fileActions;
    p.syntheticKeys = sim.syntheticKeys;
    p.desktops = sim.desktops;
    p.windowCapture = sim.windowCapture;
    p.fileManager = sim.fileManager;
    p.utilityApps = sim.utilityApps;
    p.compositing = sim.compositing;
}

bool simulatedDesktopChosen()
{
    return qEnvironmentVariable("MALVORY_PLATFORM") == QLatin1String("sim");
}

// The desktop's icon theme for Qt's theme icons and the applications' icons, before the first is
// asked for (a program without a window, a report, asks for none).
void takeDesktopIconTheme(LinuxBackend& backend, const std::optional<QString>& xsettings)
{
    backend.iconThemeTaken = true;
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        return;
    }
    [[maybe_unused]] const QString theme
        = useDesktopIconTheme(xsettings, [&backend](const QString& folder, const QString& file) {
              backend.log.log(QStringLiteral("Malvory: icon themes in %1 are not used: %2 is not a "
                                             "regular file of an icon theme's size")
                                  .arg(folder, file));
          });
#ifdef MALVORY_HAVE_X11
    DesktopEntries::setIconTheme(theme);
#endif
}

#ifdef MALVORY_HAVE_X11
// Typing into Thunar's front window, through the X11 backend's key posting.
auto typeIntoThunar(X11Backend* x11)
{
    return [x11](const QString& titleSuffix, QList<FileManagerKey> keys, std::function<void(bool)> done) {
        QList<X11Backend::Keystroke> strokes;
        for (const FileManagerKey& k : keys) {
            strokes << X11Backend::Keystroke { k.keyCode, k.modifiers, k.text, k.pauseAfterMs };
        }
        x11->typeIntoMainWindow(QStringLiteral("Thunar"), titleSuffix, strokes, std::move(done));
    };
}
#endif

// ---- The X11 choice ----
// On an X11 session (Qt on xcb) the window-facing ports are X11's unless MALVORY_PLATFORM is "sim";
// MALVORY_PLATFORM=x11 asks for them on any Qt platform (the bar is then not a dock), and so does a
// report, which looks at the desktop without a window of its own. False, with a line in the log when
// X11 was asked for, when they cannot be had: the simulated desktop stands in, except for a report,
// which is told why.
bool useX11Desktop(
    LinuxBackend& backend, PlatformUse use, bool forReport = false, QString* reportWhy = nullptr)
{
#ifdef MALVORY_HAVE_X11
    const QString chosen = qEnvironmentVariable("MALVORY_PLATFORM");
    const bool onXcb = QGuiApplication::platformName() == QLatin1String("xcb");
    if (simulatedDesktopChosen() || (!onXcb && chosen != QLatin1String("x11") && !forReport)) {
        return false;
    }
    QString why;
    // Lives as long as the process, as the rest of the backend.
    static X11Backend* x11
        = X11Backend::open({}, &why, forReport ? X11Backend::Use::LookOnly : X11Backend::Use::Shell)
              .release();
    if (!x11) {
        if (forReport) {
            *reportWhy = why;
            return false;
        }
        backend.log.log(
            QStringLiteral("Malvory: no X11 desktop (%1); the simulated desktop stands in").arg(why));
        return false;
    }
    x11->install(backend.platform);
    // Before the catalogue reads the applications' icons.
    takeDesktopIconTheme(backend, x11->xsettingsIconTheme());
    if (use == PlatformUse::Shell) {
        // Read before the first Start menu asks, off the main thread; a report reads when it asks.
        x11->followCatalogue(backend.scheduler);
    }
    backend.idleSeconds = [] { return x11->idleSeconds(); };
    // The file manager the address bar follows on this desktop.
    static ThunarFileManager* thunar = new ThunarFileManager(
        {
            .applicationId
            = [] { return x11->applicationIdOf(QStringLiteral("Thunar"), QStringLiteral("thunar")); },
            .frontWindow = [] { return x11->mainWindowOf(QStringLiteral("Thunar")); },
            .activate = [] { return x11->activateApplication(QStringLiteral("Thunar")); },
            .typeIntoFront = typeIntoThunar(x11),
        },
        SessionBusKeeper::shared().connection());
    SessionBusKeeper::shared().onReconnect(
        &SessionBusKeeper::shared(), [](QDBusConnection bus) { thunar->setBus(bus); });
    backend.platform.fileManager = thunar;
    // The system's tools among the same desktop entries the catalogue starts.
    static XdgUtilityApps* utilities = new XdgUtilityApps;
    backend.platform.utilityApps = utilities;
    // Folders open in the file manager the shell drives, found among the same entries.
    backend.fileActions.setFileManager([] { return utilities->counterpart(UtilityApp::fileManager); });
    if (!onXcb) {
        backend.platform.shellWindows = nullptr;
    }
    return true;
#else
    Q_UNUSED(backend);
    Q_UNUSED(use);
    if (forReport) {
        *reportWhy = QStringLiteral("this build has no X11 support");
    }
    return false;
#endif
}
// ---- end of the X11 choice ----

} // namespace

namespace {

// Lives as long as the process: timers, background queues and observers may still refer to its
// ports while static objects are torn down.
LinuxBackend* backend = nullptr;

// Null only for a report that found no desktop (*why says why).
Platform* assemble(PlatformUse use, bool forReport, QString* why)
{
    if (backend) {
        return &backend->platform;
    }
    backend = new LinuxBackend;
    Platform& p = backend->platform;
    // A session bus that restarts is followed: its users register again on the new connection.
    SessionBusKeeper& session = SessionBusKeeper::shared();
    session.onReconnect(&session, [](QDBusConnection bus) {
        backend->fileActions.setBus(bus);
        backend->idleInhibitor.setSessionBus(bus);
        backend->launcherEntries.setBus(bus);
        backend->sessionPower.setSessionBus(bus);
    });

    // Defaults, login items, the log, the program's identity and the scheduler are always Linux's.
    p.scheduler = &backend->scheduler;
    p.log = &backend->log;
    p.appInfo = &backend->appInfo;
    p.loginItems = &backend->loginItems;
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        // Before the first theme icon is looked up: Qt reads the theme's files itself, blocking.
        keepIconThemeFoldersVetted([](const SkippedIconFolder& skipped) {
            backend->log.log(
                QStringLiteral("Malvory: icon themes in %1 are not used: %2 is not a regular file of "
                               "an icon theme's size")
                    .arg(skipped.folder, skipped.file));
        });
    }
    const QString domain = backend->appInfo.bundleIdentifier().value_or(LinuxAppInfo::bundleId);
    const QString settingsFile = LinuxSettingsStore::pathFor(domain);
    if (use == PlatformUse::Shell) {
        backend->defaults
            = std::make_unique<LinuxSettingsStore>(settingsFile, backend->scheduler, &backend->log);
        p.defaults = backend->defaults.get();
        if (auto* app = QCoreApplication::instance()) {
            QObject::connect(app, &QCoreApplication::aboutToQuit, app, [] { backend->defaults->flush(); });
        }
        // Qt calls exit() when the X server goes away, past every quit signal: the settings changed
        // a moment ago are written on the way out.
        std::atexit([] { backend->defaults->flush(); });
    } else {
        if (forReport) {
            // What the user chose, shown as stored; the report writes nothing back.
            backend->toolDefaults.replaceAll(LinuxSettingsStore::readStored(settingsFile));
        }
        p.defaults = &backend->toolDefaults;
    }

    if (!useX11Desktop(*backend, use, forReport, why)) {
        if (forReport && !simulatedDesktopChosen()) {
            return nullptr;
        }
        useSimulatedDesktop(*backend);
    }
    if (!backend->iconThemeTaken) {
        takeDesktopIconTheme(*backend, std::nullopt);
    }
    // Files and folders are the user's own, whichever desktop shows the windows.
    if (!p.fileActions) {
        p.fileActions = &backend->fileActions;
    }
    p.fileSearch = &backend->fileSearch;
    p.urlOpener = &backend->urlOpener;

    p.systemStatus = &backend->systemStatus;
    p.network = &backend->network;
    p.soundOutput = &backend->soundOutput;
    p.backlight = &backend->backlight;
    p.idleInhibitor = &backend->idleInhibitor;
    p.screenCapture = &backend->screenCapture;
    p.sessionPower = &backend->sessionPower;
    backend->systemLinks = std::make_unique<LinuxSystemLinks>(p.appCatalogue);
    p.systemLinks = backend->systemLinks.get();
    p.badgeSource = &backend->launcherEntries;
    p.appDocumentTypes = &backend->appDocumentTypes;
    p.processLister = &backend->processLister;
    p.userFolders = &backend->userFolders;
    p.updateFramework = &backend->updates;
    backend->sessionActivity = std::make_unique<LinuxSessionActivity>(
        QDBusConnection::sessionBus(), QDBusConnection::systemBus(), backend->idleSeconds);
    p.sessionActivity = backend->sessionActivity.get();

    // Other copies, stop signals, notifications between programs.
    addLifecyclePorts(p, use == PlatformUse::Shell ? settingsFile + QStringLiteral(".lock") : QString());
    addTrayServicePorts(p);

    setPlatform(&p);
    return &p;
}

} // namespace

Platform& assemblePlatform(PlatformUse use)
{
    return *assemble(use, false, nullptr);
}

Platform* assembleReportPlatform(QString* why)
{
    return assemble(PlatformUse::Tool, true, why);
}
