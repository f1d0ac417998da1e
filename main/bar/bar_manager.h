#pragma once

// main/bar: the taskbar, one bar per screen.
//
// Owns: BarManager (this file: the bars, the heartbeat every 0.7 s under the backend's window
// reports, the one window list), Taskbar and its panel (taskbar.h), layout, look and auto-hide,
// pins (pins.h), folder menus, the show-desktop strip (extras.cpp) and desktop hooks; the task row in
// tasks/ (window scan, render plan, task buttons, badges, app icons, More); what every button is
// made of in buttons/; the hover previews in previews/; the tray and its applets in tray/; the
// clipboard history in clipboard/; the screenshot copier in screenshots/.
//
// Entry points: BarManager::shared(), start(), stop(), primary(), listWindows(), refreshSoon(),
// windowsReported(), rebuildBars(), scheduleChange(); ClipHistory, ScreenshotCopier and Weather start on
// their own. The task row sees its bar as a TaskHost, the previews as a PreviewHost (adapters in
// taskbar.cpp).
//
// Ports: Workspace (window reports, application events), Accessibility (through WindowScan::Ports),
// Screens, Scheduler, ShellWindows, AppCatalogue, FileActions (Pins::Ports), the tray's (TrayPorts:
// SystemStatus, Network, SoundOutput, SystemLinks; its applets also Backlight, IdleInhibitor, Http,
// Location), ScreenCapture and ScreenshotFolder, Clipboard, BadgeSource, AppDocumentTypes; window
// images through core's WindowThumbs.
//
// Tests: tests/bar (bar manager, render plan, task buttons, pins, previews, tray, attention, first
// frame); tests/x11/x11_tray_test.cpp, x11_preview_test.cpp, shortcut_bar_x11_test.cpp,
// clip_history_x11_test.cpp, screenshot_copier_x11_test.cpp; bench/ for the heartbeat, window
// changes and previews. How a window's change reaches a button is told in docs/performance.md.
//
// Must not include: main/app (snapping gets the first bar from handBarsToSnapping; the bar manager
// knows nothing of snapping's wiring). Inside: tasks/ includes nothing of the root; buttons/,
// previews/, clipboard/ and screenshots/ include nothing of the bar; tray/ only clipboard/.

#include "main/bar/pins.h"
#include "main/bar/tasks/window_scan.h"
#include "main/core/settings.h"
#include "platform/port/observers.h"
#include "platform/port/scheduler.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

#include <memory>
#include <optional>

class AppIcons;
class Taskbar;
class WindowThumbs;

// The hub of the taskbar: one bar per screen (every screen with allMonitors), the heartbeat that
// scans the other applications' windows and hands each bar its share, and the only producer of
// the window list. Main thread only.
class BarManager : public QObject {
    Q_OBJECT
public:
    static BarManager& shared();

    // The window scan and the pins take their ports from ports.
    explicit BarManager(const Platform& ports);
    ~BarManager() override;

    // Builds the bars, starts the heartbeat and the observers. Once.
    void start();
    // Undoes start(): bars torn down, timers and observers gone. For a clean exit and for tests.
    void stop();

    const QList<Taskbar*>& bars() const { return m_bars; }
    // The main bar; null when there is no bar.
    Taskbar* primary() const { return m_bars.isEmpty() ? nullptr : m_bars.first(); }

    // One heartbeat; may be called at any time.
    void tick(bool full);
    // The backend's report that these applications' windows changed: one full tick on the main
    // queue for a burst of reports, before the next frame.
    void windowsChanged(const QList<qint32>& pids);
    // The backend's report of what changed, window by window: a new title or icon goes straight to
    // the button that shows the window; anything else asks the window's application again
    // (windowsChanged).
    void windowsReported(const WindowReport& report);
    // Whether the backend reports window changes; then a beat after none does no work per window.
    bool changesReported() const { return m_windowObserver.has_value() || m_reportObserver.has_value(); }
    // Ticks so far: each looked at the windows (a scan, a render); what idle beats must not add to.
    int ticks() const { return m_ticks; }
    // The windows of the other applications in first-seen order (see WindowScan).
    QList<WinItemRef> listWindows(bool full = true);
    // A full tick 0.15 s after an application launched, quit or came forward; a burst shares it.
    void tickAfterAppEvent();
    // A full tick 0.2 s from now; every call schedules its own.
    void refreshSoon();
    // Clears every bar's signature and ticks in full at once (after the icon order changed).
    void redrawIcons();
    // After the pins changed: every bar shows them again, then a refresh.
    void reloadPins();

    // One rebuild of all bars 0.15 s after the first of a burst of screen or settings changes.
    void scheduleRebuild();
    void rebuildBars();
    // What a change of settings asks of the bars, done 0.15 s after the first change of a burst:
    // the most that any change of the burst asks (a rebuild waiting takes them all in). Nothing for
    // Change::Nothing; Change::Rebuild is scheduleRebuild(); less has every bar take the settings
    // where it stands (Taskbar::takeSettings), then a render when buttons are made again.
    void scheduleChange(Settings::Change change);

    // The badges as last read and the applications whose badge rose, flashing (both filled by the
    // heartbeat's badge read, dockStep()).
    const QHash<QString, QString>& badges() const { return m_badges; }
    void clearFlash(const QString& key);
    bool isFlashing(const QString& key) const;

    // Windows asking for attention: a window that starts asking while not in front flashes the
    // button that shows it for 10 s, in place (the row is not rebuilt), unless it stops asking,
    // comes to the front, goes or its button is clicked first.
    // The end of the flash of these windows (the latest), none when none of them flashes.
    std::optional<double> attentionEnd(const QList<WinItemRef>& items) const;
    void clearAttention(const QList<WinItemRef>& items);

    // The window images of every bar's hover previews.
    WindowThumbs& thumbs();
    // The applications' icons on the task buttons, read off the main thread; the buttons drawn
    // without theirs take them in place when a batch arrives.
    AppIcons& icons();

    bool asleep() const { return m_asleep; }
    int beat() const { return m_beat; }
    // Whether the beat rests: nothing reported, nothing due before the clock's next minute.
    bool beatResting() const { return m_beatRest.has_value(); }
    const WindowScan& scan() const { return m_scan; }
    const Pins& pins() const { return m_pins; }

    // Application names left off the bar and out of the switcher in film mode.
    static const QSet<QString>& filmHide();
    // filmHide's rule: MALVORY_FILM_HIDE's comma-separated names, empty pieces left out, only
    // when filming.
    static QSet<QString> filmHideFrom(bool filming, const QString& variable);

Q_SIGNALS:
    // After every rebuild, with the new bars in place.
    void barsRebuilt();

private:
    void heartbeat();
    // Where the backend reports every change of windows and the badges tell of theirs, a beat with
    // nothing reported can only change the clock and end a badge's flash: the repeating beat stops
    // until the first of those is due. Any tick starts it again.
    void restBeat();
    void resumeBeat();
    // The window's new title on its button; false when it cannot be placed there alone.
    bool retitle(const AxElement& window);
    void reloadIcons(const AxElement& window);
    void attentionChanged(const AxElement& window, bool asking);
    // The buttons that show the window draw its flash as it now is.
    void showAttention(const AxElement& window);
    // Flashes end when their window comes to the front, and are forgotten once over.
    void endAttentionOfFocused(const QList<WinItemRef>& windows);
    void replaceBars();
    void applyChange();
    // A switched-off attention flash: the bars' buttons flash for no window.
    void forgetAttentionWhenOff();
    void dockStep();
    static void tearDown(Taskbar* bar);

    QList<Taskbar*> m_bars;
    WindowScan m_scan;
    Pins m_pins;
    QHash<QString, QString> m_badges;
    QHash<QString, double> m_flashing; // application key -> end of its flash (scheduler seconds)
    QHash<AxElement, double> m_attention; // window -> end of its flash (scheduler seconds)
    std::optional<double> m_lastBadgeRead;
    std::optional<Settings::Change> m_pendingChange;
    bool m_asleep = false;
    bool m_started = false;
    std::optional<TimerId> m_autoHideTimer;
    std::optional<TimerId> m_heartbeat;
    std::optional<TimerId> m_beatRest; // the one wake while the beat rests
    std::optional<ObserverId> m_badgeObserver;
    QList<ObserverId> m_workspaceObservers;
    QList<ObserverId> m_notificationObservers;
    std::optional<ObserverId> m_screenObserver;
    std::optional<ObserverId> m_windowObserver;
    std::optional<ObserverId> m_reportObserver;
    bool m_changed = true; // something may have changed since the last tick
    bool m_changeTickPosted = false;
    QSet<qint32> m_stale; // applications reported since the last scan
    bool m_appTickPosted = false;
    bool m_appTickAgain = false;
    std::optional<bool> m_lastTrusted;
    int m_beat = 0;
    std::unique_ptr<WindowThumbs> m_thumbs;
    std::unique_ptr<AppIcons> m_icons;
    int m_ticks = 0;
};

// Which bar each window belongs to: with one bar all of them; otherwise the first bar whose screen
// (Accessibility coordinates, half-open) holds the window frame's midpoint, the first bar for a
// window without a frame or on no screen. One list per screen, in list order.
QList<QList<WinItemRef>> windowsForBars(const QList<WinItemRef>& windows, const QList<Rect>& axScreens);
