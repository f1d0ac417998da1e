#include "main/bar/bar_manager.h"
#include "main/core/shared_instance.h"

#include "main/bar/desktop_hooks.h"
#include "main/bar/previews/preview.h"
#include "main/bar/taskbar.h"
#include "main/bar/tasks/app_icons.h"
#include "main/bar/tasks/badges.h"
#include "main/bar/tasks/render_plan.h"
#include "main/bar/tasks/task_button.h"
#include "main/bar/tray/tray.h"
#include "main/core/ax.h"
#include "main/core/notification_center.h"
#include "main/core/settings.h"
#include "main/core/theme_symbol.h"
#include "main/core/window_model.h"
#include "main/core/window_thumbs.h"
#include "main/settings/film_mode.h"
#include "main/start/start_controller.h"
#include "platform/port/accessibility.h"
#include "platform/port/ax_names.h"
#include "platform/port/badge_source.h"
#include "platform/port/platform.h"
#include "platform/port/screens.h"
#include "platform/port/workspace.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace {

constexpr double badgeReadInterval = 3.0;
constexpr double flashLength = 10.0;

constexpr double heartbeatInterval = 0.7;
constexpr double heartbeatTolerance = 0.15;
constexpr double rebuildDelay = 0.15;
constexpr double refreshDelay = 0.2;
constexpr double appEventDelay = 0.15;
// The icon theme is looked at after this long when no bar has been drawn by then.
constexpr double themeLookDelay = 1.0;
constexpr double replaceAgainDelay = 0.3;
constexpr double autoHideInterval = 0.15;
constexpr double autoHideTolerance = 0.03;

} // namespace

BarManager& BarManager::shared()
{
    return SharedInstance<BarManager>::get("BarManager");
}

BarManager::BarManager(const Platform& ports)
    : m_scan(WindowScan::Ports::of(ports))
    , m_pins(Pins::Ports::of(ports))
{
}

BarManager::~BarManager()
{
    stop();
}

void BarManager::start()
{
    if (m_started) {
        return;
    }
    m_started = true;
    // The bars' first frame goes without the icon theme (the tray's symbols, Start's buttons): it
    // is looked at once a bar has been drawn, or after a while when none is.
    holdThemeLooks();
    rebuildBars();

    Scheduler& scheduler = *platform().scheduler;
    scheduler.after(themeLookDelay, [] { releaseThemeLooks(); });
    QPointer<BarManager> self(this);
    resumeBeat();
    if (BadgeSource* badges = platform().badgeSource) {
        m_badgeObserver = badges->observeChanges([self] {
            if (self) {
                // The next beat reads them, whenever the last read was.
                self->m_lastBadgeRead.reset();
                self->resumeBeat();
            }
        });
    }

    Workspace& workspace = *platform().workspace;
    auto observe = [&](WorkspaceEvent event, std::function<void(BarManager&, const AppRef&)> action) {
        m_workspaceObservers.append(workspace.observe(event, [self, action](const AppRef& app) {
            if (self) {
                action(*self, app);
            }
        }));
    };
    auto sleep = [](BarManager& m, const AppRef&) { m.m_asleep = true; };
    auto wake = [](BarManager& m, const AppRef&) {
        m.m_asleep = false;
        m.tick(true);
    };
    auto tickSoon = [](BarManager& m, const AppRef&) { m.tickAfterAppEvent(); };
    observe(WorkspaceEvent::ScreensDidSleep, sleep);
    observe(WorkspaceEvent::SessionDidResignActive, sleep);
    observe(WorkspaceEvent::ScreensDidWake, wake);
    observe(WorkspaceEvent::SessionDidBecomeActive, wake);
    observe(WorkspaceEvent::ActiveSpaceDidChange, [](BarManager& m, const AppRef&) {
        m.replaceBars();
        QPointer<BarManager> weak(&m);
        platform().scheduler->after(replaceAgainDelay, [weak] {
            if (weak) {
                weak->replaceBars();
            }
        });
    });
    observe(WorkspaceEvent::DidActivateApplication, [tickSoon](BarManager& m, const AppRef& app) {
        if (app) {
            m.clearFlash(appKey(app));
        }
        tickSoon(m, app);
    });
    observe(WorkspaceEvent::DidLaunchApplication, tickSoon);
    observe(WorkspaceEvent::DidTerminateApplication, tickSoon);

    // Window by window where the backend can tell, else by application.
    m_reportObserver = workspace.observeWindowReports([self](const WindowReport& report) {
        if (self) {
            self->windowsReported(report);
        }
    });
    if (!m_reportObserver) {
        m_windowObserver = workspace.observeWindowChanges([self](const QList<qint32>& pids) {
            if (self) {
                self->windowsChanged(pids);
            }
        });
    }
    m_screenObserver = platform().screens->observeChanges([self] {
        if (self) {
            self->scheduleRebuild();
        }
    });
    m_notificationObservers.append(
        NotificationCenter::shared().observe(Settings::changed, [self](const QString& setting) {
            if (self) {
                self->scheduleChange(Settings::changeOf(setting));
            }
        }));
    // A resting beat waits for the clock's next minute: a new time zone shows now.
    m_notificationObservers.append(NotificationCenter::shared().observe(ClockView::zoneChanged, [self] {
        if (self && self->m_beatRest) {
            self->resumeBeat();
            self->heartbeat();
        }
    }));
}

WindowThumbs& BarManager::thumbs()
{
    if (!m_thumbs) {
        m_thumbs = std::make_unique<WindowThumbs>(platform().windowCapture, *platform().scheduler);
    }
    return *m_thumbs;
}

AppIcons& BarManager::icons()
{
    if (!m_icons) {
        m_icons = std::make_unique<AppIcons>(*platform().scheduler, [this] {
            // The buttons drawn without their icon take it where they stand: no scan, no rebuild.
            for (Taskbar* bar : std::as_const(m_bars)) {
                for (QWidget* view : bar->arrangedTasks()) {
                    if (auto* button = qobject_cast<TaskButton*>(view)) {
                        button->takeArrivedIcon();
                    }
                }
            }
        });
    }
    return *m_icons;
}

void BarManager::stop()
{
    if (!hasPlatform()) {
        return;
    }
    Scheduler* scheduler = platform().scheduler;
    for (const auto& timer : { m_heartbeat, m_beatRest }) {
        if (timer && scheduler) {
            scheduler->cancel(*timer);
        }
    }
    m_beatRest.reset();
    if (m_badgeObserver && platform().badgeSource) {
        platform().badgeSource->removeObserver(*m_badgeObserver);
    }
    m_badgeObserver.reset();
    if (m_autoHideTimer && scheduler) {
        scheduler->cancel(*m_autoHideTimer);
    }
    m_heartbeat.reset();
    m_autoHideTimer.reset();
    if (Workspace* workspace = platform().workspace) {
        for (ObserverId id : std::as_const(m_workspaceObservers)) {
            workspace->removeObserver(id);
        }
    }
    for (const auto& id : { m_windowObserver, m_reportObserver }) {
        if (id && platform().workspace) {
            platform().workspace->removeObserver(*id);
        }
    }
    m_windowObserver.reset();
    m_reportObserver.reset();
    m_changed = true;
    m_workspaceObservers.clear();
    if (m_screenObserver && platform().screens) {
        platform().screens->removeObserver(*m_screenObserver);
    }
    m_screenObserver.reset();
    for (ObserverId id : std::as_const(m_notificationObservers)) {
        NotificationCenter::shared().removeObserver(id);
    }
    m_notificationObservers.clear();
    const QList<Taskbar*> old = m_bars;
    m_bars.clear();
    for (Taskbar* bar : old) {
        tearDown(bar);
        bar->deleteLater();
    }
    m_icons.reset();
    m_started = false;
}

void BarManager::heartbeat()
{
    ++m_beat;
    if (changesReported() && !m_changed && !m_asleep) {
        // Nothing was reported: the clock and what runs out with time are all a beat can change.
        const bool trusted = platform().accessibility->isProcessTrusted();
        const double now = platform().scheduler->now();
        const bool flashEnded
            = std::any_of(m_flashing.cbegin(), m_flashing.cend(), [now](double end) { return end <= now; });
        bool badgeNews = false;
        if (Settings::badges() || Settings::attentionFlash()) {
            // Badges come from their own source, not from window reports: read them on their own
            // schedule (the read is throttled) and draw only when they changed.
            const QHash<QString, QString> badgesBefore = m_badges;
            const QHash<QString, double> flashingBefore = m_flashing;
            dockStep();
            badgeNews = m_badges != badgesBefore || m_flashing != flashingBefore;
        }
        if (trusted == m_lastTrusted && !flashEnded && !badgeNews) {
            for (Taskbar* bar : std::as_const(m_bars)) {
                bar->updateClock();
            }
            restBeat();
            return;
        }
    }
    tick(m_beat % 3 == 0);
}

void BarManager::resumeBeat()
{
    Scheduler* scheduler = hasPlatform() ? platform().scheduler : nullptr;
    if (!m_started || m_heartbeat || !scheduler) {
        return;
    }
    if (m_beatRest) {
        scheduler->cancel(*m_beatRest);
        m_beatRest.reset();
    }
    QPointer<BarManager> self(this);
    m_heartbeat = scheduler->every(heartbeatInterval, heartbeatTolerance, [self] {
        if (self) {
            self->heartbeat();
        }
    });
}

void BarManager::restBeat()
{
    const bool badgesShown = Settings::badges() || Settings::attentionFlash();
    if (!m_heartbeat || m_bars.isEmpty() || m_lastTrusted != true
        || (badgesShown && platform().badgeSource && !m_badgeObserver)) {
        return;
    }
    Scheduler& scheduler = *platform().scheduler;
    const double now = scheduler.now();
    double clockDue = std::numeric_limits<double>::infinity();
    for (Taskbar* bar : std::as_const(m_bars)) {
        clockDue = std::min(clockDue, now + bar->clockChangesIn());
    }
    double flashDue = std::numeric_limits<double>::infinity();
    for (double end : std::as_const(m_flashing)) {
        flashDue = std::min(flashDue, end);
    }
    scheduler.cancel(*m_heartbeat);
    m_heartbeat.reset();
    QPointer<BarManager> self(this);
    auto wake = [self] {
        if (self) {
            self->m_beatRest.reset();
            self->resumeBeat();
            self->heartbeat();
        }
    };
    // The beat's own slack: the wake may share another timer's.
    const double slack = heartbeatTolerance / 2;
    if (flashDue < clockDue) {
        m_beatRest = scheduler.after(std::max(0.0, flashDue - now) + slack, wake);
        return;
    }
    // On the wall clock: a clock set meanwhile (by the user, or the network's time) or a wake from
    // sleep ends the rest at once, so one wake a minute is all an idle bar needs.
    const double wait = std::isfinite(clockDue) ? std::max(0.0, clockDue - now) : 60.0;
    m_beatRest = scheduler.atWallClock(
        scheduler.currentMSecsSinceEpoch() + qint64(std::ceil((wait + slack) * 1000.0)), wake);
}

void BarManager::windowsChanged(const QList<qint32>& pids)
{
    // Our own windows (the bar, its menus) change as we draw: no news for the bar.
    const qint32 own = platform().workspace->ownPid();
    bool news = false;
    for (qint32 pid : pids) {
        if (pid != own) {
            m_stale.insert(pid);
            news = true;
        }
    }
    if (!news) {
        return;
    }
    m_changed = true;
    if (m_changeTickPosted) {
        return;
    }
    m_changeTickPosted = true;
    QPointer<BarManager> self(this);
    // A timer, not a posted block: while a menu tracks, the tick waits as the heartbeat does.
    // Only the applications named since the last tick are asked again (with the frontmost one).
    platform().scheduler->after(0, [self] {
        if (self) {
            self->m_changeTickPosted = false;
            self->tick(false);
        }
    });
}

void BarManager::windowsReported(const WindowReport& report)
{
    QList<qint32> rescan = report.applications;
    QList<AxElement> retitled;
    QList<AxElement> newIcons;
    for (auto it = report.windows.cbegin(); it != report.windows.cend(); ++it) {
        const WindowChanges what = it.value();
        if (what & WindowChange::Gone) {
            m_attention.remove(it.key());
        } else if (what & WindowChange::Attention) {
            attentionChanged(it.key(), report.asking.contains(it.key()));
        }
        if (what & ~WindowChanges(WindowChange::Title | WindowChange::Icon | WindowChange::Attention)) {
            // It opened, went, moved or changed state: which buttons there are may change.
            rescan.append(it.key().pid);
            continue;
        }
        if (what & WindowChange::Title) {
            retitled.append(it.key());
        }
        if (what & WindowChange::Icon) {
            newIcons.append(it.key());
        }
    }
    windowsChanged(rescan);
    QList<qint32> unplaced;
    for (const AxElement& window : std::as_const(retitled)) {
        // An application asked again anyway gets its titles from that scan.
        if (!m_stale.contains(window.pid) && !retitle(window)) {
            unplaced.append(window.pid);
        }
    }
    for (const AxElement& window : std::as_const(newIcons)) {
        reloadIcons(window);
    }
    windowsChanged(unplaced);
}

bool BarManager::retitle(const AxElement& window)
{
    if (window.pid == platform().workspace->ownPid() || !m_scan.cache().contains(window.pid)) {
        // Not an application the bar lists.
        return true;
    }
    const WinItemRef old = m_scan.find(window);
    if (!old || !old->app) {
        // The last scan left it out; with a title it may belong on the bar now.
        return false;
    }
    const auto value = Ax::copy(*platform().accessibility, window, AxName::title);
    const auto title = value ? value->toText() : std::nullopt;
    // A window without a title is shown under its application's name, or not at all when its
    // application has titled windows: the scan decides that, as does a title that was standing in.
    if (!title || title->isEmpty() || old->title == old->app->localizedName().value_or(QString())) {
        return false;
    }
    if (*title == old->title) {
        return true;
    }
    const WinItemRef fresh = old->withTitle(*title);
    m_scan.replace(fresh);
    bool placed = false;
    for (Taskbar* bar : std::as_const(m_bars)) {
        placed = bar->tasks()->replaceWindow(fresh) || placed;
    }
    return placed;
}

void BarManager::reloadIcons(const AxElement& window)
{
    const WinItemRef item = m_scan.find(window);
    if (!item || !item->app) {
        return;
    }
    // One read for the application, whichever of its buttons asks first.
    icons().forget(item->app);
    for (Taskbar* bar : std::as_const(m_bars)) {
        bar->tasks()->reloadIcons(item->app);
    }
}

void BarManager::attentionChanged(const AxElement& window, bool asking)
{
    if (window.pid == platform().workspace->ownPid()) {
        return;
    }
    if (!asking) {
        if (m_attention.remove(window) > 0) {
            showAttention(window);
        }
        return;
    }
    if (!Settings::attentionFlash()) {
        return;
    }
    // A window in front has the user's eyes already.
    const auto focused = Ax::copy(*platform().accessibility, window, AxName::focused);
    if (focused && focused->toBoolean().value_or(false)) {
        return;
    }
    m_attention.insert(window, platform().scheduler->now() + flashLength);
    showAttention(window);
}

void BarManager::showAttention(const AxElement& window)
{
    for (Taskbar* bar : std::as_const(m_bars)) {
        bar->tasks()->showAttention(window);
    }
}

std::optional<double> BarManager::attentionEnd(const QList<WinItemRef>& items) const
{
    std::optional<double> end;
    if (m_attention.isEmpty()) {
        return end;
    }
    const double now = platform().scheduler->now();
    for (const WinItemRef& item : items) {
        const auto found = m_attention.constFind(item->el);
        if (found != m_attention.cend() && *found > now && (!end || *found > *end)) {
            end = *found;
        }
    }
    return end;
}

void BarManager::clearAttention(const QList<WinItemRef>& items)
{
    for (const WinItemRef& item : items) {
        if (m_attention.remove(item->el) > 0) {
            showAttention(item->el);
        }
    }
}

void BarManager::endAttentionOfFocused(const QList<WinItemRef>& windows)
{
    if (m_attention.isEmpty()) {
        return;
    }
    for (const WinItemRef& item : windows) {
        if (item->focused && m_attention.remove(item->el) > 0) {
            showAttention(item->el);
        }
    }
    // Over by now: the buttons stopped on their own clock.
    const double now = platform().scheduler->now();
    m_attention.removeIf([now](const QHash<AxElement, double>::iterator it) { return it.value() <= now; });
}

void BarManager::tickAfterAppEvent()
{
    // One tick for a burst of launches, quits and activations, not one each: a hundred programs
    // starting at once would otherwise cost a hundred scans of every window. An event while the
    // tick waits gets one more tick after its own delay.
    if (m_appTickPosted) {
        m_appTickAgain = true;
        return;
    }
    m_appTickPosted = true;
    QPointer<BarManager> self(this);
    platform().scheduler->after(appEventDelay, [self] {
        if (!self) {
            return;
        }
        self->m_appTickPosted = false;
        self->tick(true);
        if (std::exchange(self->m_appTickAgain, false)) {
            self->tickAfterAppEvent();
        }
    });
}

void BarManager::tick(bool full)
{
    if (m_asleep || platform().screens->screens().isEmpty()) {
        return;
    }
    resumeBeat();
    ++m_ticks;
    // Whatever changes from here on is news for the next tick.
    m_changed = false;
    // A copy, guarded: nothing below should rebuild the bars, but a bar may not be deleted under us.
    QList<QPointer<Taskbar>> bars;
    for (Taskbar* bar : std::as_const(m_bars)) {
        bars.append(bar);
    }
    for (const auto& bar : bars) {
        if (bar) {
            bar->updateClock();
        }
    }
    m_lastTrusted = platform().accessibility->isProcessTrusted();
    if (!*m_lastTrusted) {
        for (const auto& bar : bars) {
            if (bar) {
                bar->showNoPermission();
            }
        }
        return;
    }
    const QList<WinItemRef> windows = listWindows(full);
    endAttentionOfFocused(windows);
    if (Settings::badges() || Settings::attentionFlash()) {
        dockStep();
    }
    const double now = platform().scheduler->now();
    m_flashing.removeIf([now](const QHash<QString, double>::iterator it) { return it.value() <= now; });
    DesktopHooks::sweepFullScreen();

    if (bars.size() == 1) {
        if (bars.first()) {
            bars.first()->keepWindowsAboveBar(windows);
            bars.first()->render(windows);
        }
        return;
    }
    QList<Rect> screens;
    for (const auto& bar : bars) {
        screens.append(bar ? bar->axScreenRect() : Rect());
    }
    const QList<QList<WinItemRef>> shares = windowsForBars(windows, screens);
    for (qsizetype i = 0; i < bars.size(); ++i) {
        if (bars[i]) {
            bars[i]->keepWindowsAboveBar(shares[i]);
            bars[i]->render(shares[i]);
        }
    }
}

QList<WinItemRef> BarManager::listWindows(bool full)
{
    // Whatever was reported is asked again by this scan, full or not.
    return m_scan.list(full, filmHide(), std::exchange(m_stale, {}));
}

void BarManager::refreshSoon()
{
    QPointer<BarManager> self(this);
    platform().scheduler->after(refreshDelay, [self] {
        if (self) {
            self->tick(true);
        }
    });
}

void BarManager::redrawIcons()
{
    for (Taskbar* bar : std::as_const(m_bars)) {
        bar->lastSignature.clear();
    }
    tick(true);
}

void BarManager::reloadPins()
{
    for (Taskbar* bar : std::as_const(m_bars)) {
        bar->reloadOwnPins();
    }
    refreshSoon();
}

void BarManager::scheduleRebuild()
{
    scheduleChange(Settings::Change::Rebuild);
}

void BarManager::scheduleChange(Settings::Change change)
{
    if (change == Settings::Change::Nothing) {
        return;
    }
    if (m_pendingChange) {
        m_pendingChange = std::max(*m_pendingChange, change);
        return;
    }
    m_pendingChange = change;
    QPointer<BarManager> self(this);
    platform().scheduler->after(rebuildDelay, [self] {
        if (self) {
            self->applyChange();
        }
    });
}

void BarManager::applyChange()
{
    const Settings::Change change
        = std::exchange(m_pendingChange, std::nullopt).value_or(Settings::Change::Nothing);
    if (change == Settings::Change::Rebuild) {
        rebuildBars();
        return;
    }
    forgetAttentionWhenOff();
    for (Taskbar* bar : std::as_const(m_bars)) {
        bar->takeSettings(change);
    }
    if (change >= Settings::Change::Relayout) {
        // The task buttons are made again; the windows are those of the last scan, and the beat
        // looks again at what the new look may show.
        resumeBeat();
        tick(false);
    }
}

void BarManager::forgetAttentionWhenOff()
{
    if (!Settings::attentionFlash()) {
        m_attention.clear();
    }
}

void BarManager::tearDown(Taskbar* bar)
{
    bar->tray()->teardown();
    bar->previews()->hide();
    bar->startCtl()->close();
    bar->panel()->hide();
}

void BarManager::rebuildBars()
{
    resumeBeat();
    forgetAttentionWhenOff();
    const QList<Taskbar*> old = m_bars;
    for (Taskbar* bar : old) {
        tearDown(bar);
    }
    QList<ScreenInfo> screens = platform().screens->screens();
    if (!Settings::allMonitors() && screens.size() > 1) {
        screens = { screens.first() };
    }
    QList<Taskbar*> fresh;
    for (const ScreenInfo& screen : screens) {
        fresh.append(new Taskbar(screen, *this));
    }
    m_bars = fresh;
    // Later, not now: a rebuild may run while code of an old bar is on the stack.
    for (Taskbar* bar : old) {
        bar->deleteLater();
    }

    Scheduler& scheduler = *platform().scheduler;
    if (m_autoHideTimer) {
        scheduler.cancel(*m_autoHideTimer);
        m_autoHideTimer.reset();
    }
    if (Settings::autoHide()) {
        QPointer<BarManager> self(this);
        m_autoHideTimer = scheduler.every(autoHideInterval, autoHideTolerance, [self] {
            if (!self) {
                return;
            }
            const QList<Taskbar*> bars = self->m_bars;
            for (Taskbar* bar : bars) {
                bar->autoHideTick();
            }
        });
    }
    Q_EMIT barsRebuilt();
    tick(true);
}

void BarManager::replaceBars()
{
    for (Taskbar* bar : std::as_const(m_bars)) {
        bar->pinInPlace();
    }
}

void BarManager::clearFlash(const QString& key)
{
    if (m_flashing.remove(key) > 0) {
        for (Taskbar* bar : std::as_const(m_bars)) {
            bar->lastSignature.clear();
        }
        refreshSoon();
    }
}

bool BarManager::isFlashing(const QString& key) const
{
    auto found = m_flashing.constFind(key);
    return found != m_flashing.constEnd() && *found > platform().scheduler->now();
}

// Badges are read at most every badgeReadInterval seconds; a count that rises in the background
// flashes its button for flashLength seconds.
void BarManager::dockStep()
{
    const double now = platform().scheduler->now();
    if (m_lastBadgeRead && now - *m_lastBadgeRead <= badgeReadInterval) {
        return;
    }
    m_lastBadgeRead = now;
    std::optional<QHash<QString, QString>> fresh = Badges::read();
    if (!fresh) {
        // A failed read is no news: dropping the badges now would make every one "rise" later.
        return;
    }
    if (*fresh == m_badges) {
        // No badge changed, so none rose: the running applications need not be asked.
        return;
    }
    const AppRef front = platform().workspace->frontmostApplication();
    const qint32 frontPid = front ? front->processIdentifier() : -1;
    for (const AppRef& app : platform().workspace->runningApplications()) {
        if (!app || app->activationPolicy() != ActivationPolicy::Regular) {
            continue;
        }
        const std::optional<QString> now_ = Badges::label(app, *fresh);
        const qint64 count = now_ ? Badges::number(*now_) : 0;
        const std::optional<QString> before = Badges::label(app, m_badges);
        const bool rises = before ? Badges::number(*before) < count : count > 0;
        if (rises && app->processIdentifier() != frontPid) {
            m_flashing.insert(appKey(app), now + flashLength);
        }
    }
    m_badges = *fresh;
}

const QSet<QString>& BarManager::filmHide()
{
    static const QSet<QString> names = filmHideFrom(filming(), qEnvironmentVariable("MALVORY_FILM_HIDE"));
    return names;
}

QSet<QString> BarManager::filmHideFrom(bool filming, const QString& variable)
{
    QSet<QString> names;
    if (filming) {
        for (const QString& piece : variable.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            names.insert(piece);
        }
    }
    return names;
}

QList<QList<WinItemRef>> windowsForBars(const QList<WinItemRef>& windows, const QList<Rect>& axScreens)
{
    QList<QList<WinItemRef>> out(axScreens.size());
    if (out.isEmpty()) {
        return out;
    }
    for (const WinItemRef& item : windows) {
        qsizetype bar = 0;
        if (item->frame) {
            const Point mid { item->frame->midX(), item->frame->midY() };
            for (qsizetype i = 0; i < axScreens.size(); ++i) {
                if (axScreens[i].contains(mid)) {
                    bar = i;
                    break;
                }
            }
        }
        out[bar].append(item);
    }
    return out;
}
