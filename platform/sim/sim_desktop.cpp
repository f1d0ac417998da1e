/*
 * Builds the ports, many of them over a shared world and scheduler, and hands out their addresses
 * through m_platform, which install() makes the program's platform. The pointers lead to this
 * object's own members, so it has to outlive their users. On request a timer moves the scheduler's
 * clock along with real time.
 */
#include "sim_desktop.h"

#include <QElapsedTimer>
#include <QTimer>

SimDesktop::SimDesktop()
    : m_world(std::make_shared<SimWorld>(&m_scheduler))
    , m_accessibility(m_world, &m_scheduler)
    , m_workspace(m_world, m_appInfo)
    , m_screens(m_world)
    , m_catalogue(m_world)
{
    m_platform.accessibility = &m_accessibility;
    m_platform.workspace = &m_workspace;
    m_platform.screens = &m_screens;
    m_platform.scheduler = &m_scheduler;
    m_platform.defaults = &m_defaults;
    m_platform.loginItems = &m_loginItems;
    m_platform.log = &m_log;
    m_platform.appInfo = &m_appInfo;
    m_platform.hotKeys = &m_hotKeys;
    m_platform.appCatalogue = &m_catalogue;
    m_platform.shellWindows = &m_shellWindows;
    m_platform.otherCopies = &m_otherCopies;
    m_platform.stopSignals = &m_stopSignals;
    m_platform.distributedNotifications = &m_distributed;
    m_platform.systemStatus = &m_systemStatus;
    m_platform.network = &m_network;
    m_platform.soundOutput = &m_soundOutput;
    m_platform.backlight = &m_backlight;
    m_platform.idleInhibitor = &m_idleInhibitor;
    m_platform.screenCapture = &m_screenCapture;
    m_platform.systemLinks = &m_systemLinks;
    m_platform.desktops = &m_desktops;
    m_platform.windowCapture = &m_capture;
    m_platform.eventTap = &m_eventTap;
    m_platform.modifierMapping = &m_modifierMapping;
    m_platform.fileSearch = &m_fileSearch;
    m_platform.urlOpener = &m_urlOpener;
    m_platform.clipboard = &m_clipboard;
    m_platform.screenshotFolder = &m_screenshotFolder;
    m_platform.location = &m_location;
    m_platform.fileManager = &m_fileManager;
    m_platform.processLister = &m_processLister;
    m_platform.sessionPower = &m_sessionPower;
    m_platform.utilityApps = &m_utilityApps;
    m_platform.userFolders = &m_userFolders;
    m_platform.compositing = &m_compositing;
}

SimDesktop::~SimDesktop()
{
    // The timer goes first, so that no tick advances the scheduler while it is being taken down.
    m_realTime.reset();
    // Background blocks may be using the ports: they end before anything else does.
    m_scheduler.stopQueues();
    // Another desktop may have been installed since, and its platform must stay. The :: is needed
    // because platform() alone is the member function.
    if (hasPlatform() && &::platform() == &m_platform) {
        setPlatform(nullptr);
    }
}

void SimDesktop::install()
{
    setPlatform(&m_platform);
}

void SimDesktop::followRealTime()
{
    // A second timer would measure the same time again and run the clock at double speed.
    if (m_realTime) {
        return;
    }
    m_realTime = std::make_unique<QTimer>();
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    auto last = std::make_shared<qint64>(0);
    QObject::connect(m_realTime.get(), &QTimer::timeout, [this, clock, last] {
        // The step is measured, not taken as 10 ms: a tick 37 ms after the last advances the clock
        // by 0.037 s, so late ticks lose no time.
        const qint64 now = clock->elapsed();
        m_scheduler.advance(double(now - *last) / 1000.0);
        *last = now;
    });
    m_realTime->start(10);
}
