#include "main/app/app_delegate.h"

#include "main/app/shell_instances.h"
#include "main/app/shortcut_wiring.h"
#include "main/app/start_tools.h"

#include "main/bar/bar_manager.h"
#include "main/bar/clipboard/clip_history.h"
#include "main/bar/desktop_hooks.h"
#include "main/bar/screenshots/screenshot_copier.h"
#include "main/bar/taskbar.h"
#include "main/bar/tray/awake.h"
#include "main/bar/tray/weather.h"
#include "main/core/settings.h"
#include "main/filemanager/address_bar.h"
#include "main/input/key_remap.h"
#include "main/input/wheel_zoom.h"
#include "main/settings/updates.h"
#include "main/snap/snapper.h"
#include "main/snap/title_bar.h"
#include "main/start/start_controller.h"
#include "main/start/workspaces.h"
#include "main/switch/switcher.h"
#include "platform/port/accessibility.h"
#include "platform/port/other_copies.h"
#include "platform/port/platform.h"
#include "platform/port/process_memory.h"
#include "platform/port/scheduler.h"
#include "platform/port/settings_store.h"
#include "platform/port/stop_signals.h"
#include "platform/port/system_log.h"
#include "platform/port/workspace.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPlatformSurfaceEvent>
#include <QWidget>
#include <QWindow>

#include <memory>

namespace {

void flushSettings()
{
    // The first run's login entry is written before the process may end.
    if (hasPlatform()) {
        Settings::finishOpenAtLogin();
    }
    // A pending write would be lost with the process: the last changes go to disk first.
    if (hasPlatform() && platform().defaults) {
        platform().defaults->flush();
    }
}

// Where the input hooks' actions go. Alt+Tab reaches the switcher only through them.
void wireInputTargets()
{
    if (!hasPlatform() || !platform().eventTap) {
        return;
    }
    InputTargets& t = WheelZoom::shared().targets();
    // One per switcher, left behind with it when another platform is installed (as tests do).
    static Switcher* hooked = nullptr;
    static SwitcherKeys* keys = nullptr;
    if (hooked != &Switcher::shared()) {
        hooked = &Switcher::shared();
        keys = new SwitcherKeys(Switcher::shared());
    }
    t.switcher = keys;
    t.clipboardMenu = [] { ClipHistory::shared().showMenuAtPointer(); };
    t.toggleDesktop = DesktopHooks::toggleDesktop;
    t.titleBar = [](const InputEvent& e) { return TitleBar::handle(e); };
    t.toggleStart = [] {
        if (Taskbar* bar = BarManager::shared().primary()) {
            if (StartController* start = bar->startCtl()) {
                start->toggle();
            }
        }
    };
    t.frontBundleIdentifier = []() -> std::optional<QString> {
        if (Workspace* ws = platform().workspace) {
            if (AppRef front = ws->frontmostApplication()) {
                return front->bundleIdentifier();
            }
        }
        return std::nullopt;
    };
    wireShortcuts(t);
}

struct Step {
    QString name;
    void (*run)();
};

const QList<Step>& steps()
{
    static const QList<Step> list {
        // In the background: the bar's first frame does not wait for the entry's write to disk.
        { QStringLiteral("Settings.openAtLoginFirstRun"),
            [] { Settings::openAtLoginFirstRunInBackground(); } },
        { QStringLiteral("AppDelegate.watchForKillSignals"), [] { AppDelegate::watchForKillSignals(); } },
        { QStringLiteral("Accessibility.promptForTrust"),
            [] {
                if (platform().accessibility) {
                    platform().accessibility->promptForTrust();
                }
            } },
        { QStringLiteral("KeyRemap.apply"), [] { KeyRemap::apply(); } },
        { QStringLiteral("BarManager.start"),
            [] {
                handBarsToSnapping(BarManager::shared());
                BarManager::shared().start();
                // Workspaces capture and arrange through the bars' window list and snapping.
                Workspaces::Desk::setShell({
                    [] { return BarManager::shared().listWindows(true); },
                    [] { BarManager::shared().refreshSoon(); },
                    [](const AxElement& el, const Rect& r) { Snapper::shared().place(el, r); },
                });
                wireStartTools();
            } },
        { QStringLiteral("Awake.restore"), [] { Awake::restore(); } },
        { QStringLiteral("Snapper.installHotKeys"),
            [] {
                Snapper::shared().installHotKeys();
                if (KeyLayouts::windowsLayout(Settings::keyLayout())) {
                    Snapper::shared().installWinArrows();
                }
            } },
        { QStringLiteral("Snapper.installDragMonitor"), [] { Snapper::shared().installDragMonitor(); } },
        // The system-wide element's time-out is the default of every Accessibility call.
        { QStringLiteral("Accessibility.setMessagingTimeout"),
            [] {
                if (Accessibility* ax = platform().accessibility) {
                    ax->setMessagingTimeout(ax->systemWideElement(), 0.3);
                }
            } },
        { QStringLiteral("WheelZoom.install"),
            [] {
                wireInputTargets();
                WheelZoom::shared().install();
            } },
        { QStringLiteral("ScreenshotCopier.start"), [] { ScreenshotCopier::shared().start(); } },
        { QStringLiteral("ClipHistory.start"), [] { ClipHistory::shared().start(); } },
        { QStringLiteral("Weather.start"), [] { Weather::shared().start(); } },
        { QStringLiteral("AddressBar.start"), [] { AddressBar::shared().start(); } },
        { QStringLiteral("Switcher.start"), [] { Switcher::shared().start(); } },
        { QStringLiteral("WheelZoom.watchPermission"), [] { WheelZoom::shared().watchPermission(); } },
    };
    return list;
}

} // namespace

AppDelegate::AppDelegate() = default;

AppDelegate::~AppDelegate() = default;

void AppDelegate::makeInstances(Platform& platform)
{
    m_instances = std::make_unique<ShellInstances>(platform);
}

const QStringList& AppDelegate::startOrder()
{
    static const QStringList names = [] {
        QStringList out;
        for (const Step& s : steps()) {
            out << s.name;
        }
        return out;
    }();
    return names;
}

void AppDelegate::applicationDidFinishLaunching()
{
    QPointer<AppDelegate> self(this);
    quitOtherCopies([self] {
        if (!self) {
            return;
        }
        self->startFeatures();
        Updates::startWatching();
    });
}

void AppDelegate::startFeatures()
{
    if (m_featuresStarted) {
        return;
    }
    m_featuresStarted = true;
    for (const Step& step : steps()) {
        if (stepObserver) {
            stepObserver(step.name);
        }
        step.run();
    }
    // By then the bar has drawn, Start has warmed up and the catalogue has arrived: what start-up
    // allocated and freed goes back to the system instead of staying with the idle shell.
    platform().scheduler->after(kReleaseAfterStart, [] {
        if (hasPlatform() && platform().processMemory) {
            platform().processMemory->releaseFree();
        }
    });
}

// The design waits in a nested run of the main loop; here the wait is a 0.1 s timer on the main
// queue and the launch goes on from it, which serves events and timers all the same and cannot
// nest inside another loop.
void AppDelegate::quitOtherCopies(std::function<void()> then)
{
    OtherCopies* copies = hasPlatform() ? platform().otherCopies : nullptr;
    const QList<qint32> taken = copies ? copies->find() : QList<qint32>();
    if (taken.isEmpty()) {
        then();
        return;
    }
    for (qint32 pid : taken) {
        copies->terminate(pid);
    }
    Scheduler& scheduler = *platform().scheduler;
    const double deadline = scheduler.now() + 3.0;
    auto allGone = [copies, taken] {
        return std::all_of(
            taken.begin(), taken.end(), [copies](qint32 pid) { return copies->isTerminated(pid); });
    };
    auto finish = [copies, taken, then] {
        for (qint32 pid : taken) {
            if (!copies->isTerminated(pid)) {
                copies->forceTerminate(pid);
            }
        }
        // The look after they have gone makes this process the copy the next one finds.
        copies->find();
        // The copies that quit saved their last changes after this one read the settings.
        if (platform().defaults) {
            platform().defaults->reload();
        }
        then();
    };
    if (allGone()) {
        finish();
        return;
    }
    auto timer = std::make_shared<TimerId>(0);
    *timer = scheduler.every(
        0.1, 0,
        [&scheduler, timer, deadline, allGone, finish] {
            if (!allGone() && scheduler.now() < deadline) {
                return;
            }
            scheduler.cancel(*timer);
            finish();
        },
        TimerMode::Common);
}

void AppDelegate::watchForKillSignals()
{
    if (hasPlatform() && platform().stopSignals) {
        platform().stopSignals->watch(&AppDelegate::stopHandler);
    }
}

void AppDelegate::stopHandler(int)
{
    flushSettings();
    if (hasPlatform() && platform().log) {
        platform().log->log(QStringLiteral("Malvory: stop signal received, putting keys back"));
    }
    KeyRemap::clear();
    Awake::off();
    if (hasPlatform() && platform().eventTap) {
        WheelZoom::shared().giveBack();
    }
    if (exitProcess) {
        exitProcess(0);
    } else {
        QCoreApplication::exit(0);
    }
}

// Also after a stop signal, whose exit ends the main loop: each step may run twice.
void AppDelegate::applicationWillTerminate()
{
    flushSettings();
    KeyRemap::clear();
    Awake::off();
    if (hasPlatform() && platform().eventTap) {
        WheelZoom::shared().giveBack();
    }
}

void AppDelegate::tearDown()
{
    applicationWillTerminate();
    if (m_featuresStarted) {
        BarManager::shared().stop();
    }
    // The updater's downloads and bus calls end while the application object lives.
    Updates::stopWatching();
    // The bars were handed to deleteLater: they go now, not after the main loop has gone.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    m_instances.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

bool AppDelegate::applicationShouldHandleReopen(bool)
{
    for (Taskbar* bar : BarManager::shared().bars()) {
        if (QWidget* panel = bar->panel()) {
            panel->show();
            panel->raise();
        }
        bar->lastSignature.clear();
    }
    BarManager::shared().tick(true);
    return false;
}

void handBarsToSnapping(BarManager& manager)
{
    QObject::connect(&manager, &BarManager::barsRebuilt, &manager,
        [&manager] { Snapper::shared().bar = manager.primary(); });
    Snapper::shared().bar = manager.primary();
}

// ---------------------------------------------------------------------------------------------

namespace {

ActivationPolicy g_policy = ActivationPolicy::Regular;

// Turns every top-level window into a tool window. Widgets are created before any event reaches
// them, so the change comes when the native window exists but is not yet shown, and is told to the
// window system as well.
class ToolWindows : public QObject {
public:
    bool eventFilter(QObject* object, QEvent* event) override
    {
        if (event->type() != QEvent::PlatformSurface || g_policy != ActivationPolicy::Accessory
            || !object->isWidgetType()
            || static_cast<QPlatformSurfaceEvent*>(event)->surfaceEventType()
                != QPlatformSurfaceEvent::SurfaceCreated) {
            return false;
        }
        auto* widget = static_cast<QWidget*>(object);
        const Qt::WindowType type = widget->windowType();
        if (widget->isWindow() && (type == Qt::Window || type == Qt::Dialog)) {
            const Qt::WindowFlags flags = (widget->windowFlags() & ~Qt::WindowType_Mask) | Qt::Tool;
            widget->overrideWindowFlags(flags);
            if (QWindow* window = widget->windowHandle()) {
                window->setFlags(flags);
            }
        }
        return false;
    }
};

} // namespace

ActivationPolicy activationPolicy()
{
    return g_policy;
}

void setActivationPolicy(ActivationPolicy policy)
{
    g_policy = policy;
    static ToolWindows* filter = nullptr;
    if (!filter && QCoreApplication::instance()) {
        filter = new ToolWindows;
        filter->setParent(QCoreApplication::instance());
        QCoreApplication::instance()->installEventFilter(filter);
    }
}
