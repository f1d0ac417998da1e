#pragma once

#include "platform/port/accessibility.h"
#include "platform/port/ax_names.h"
#include "platform/port/observers.h"
#include "platform/port/screens.h"
#include "platform/port/workspace.h"

#include <QHash>
#include <QImage>
#include <QList>
#include <QSet>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

class SimScheduler;

struct SimAppSpec {
    QString name {};
    std::optional<QString> bundleIdentifier {};
    std::optional<QString> bundlePath {};
    ActivationPolicy activationPolicy = ActivationPolicy::Regular;
    QImage icon {};
    bool hidden = false;
    // terminate() is ignored (forceTerminate() still ends it).
    bool ignoresTerminate = false;
    // 0: the next free process id, from 1000 up. A test may pick one, e.g. the shell's own.
    qint32 pid = 0;
    PasteKeys pasteKeys = PasteKeys::standard;
};

struct SimWindowSpec {
    QString title {};
    Rect frame {}; // Accessibility coordinates
    std::optional<QString> subrole = AxName::standardWindow; // none: no "AXSubrole"
    bool minimized = false;
    bool fullScreen = false;
    int desktop = 1; // 1 is the desktop in view at start
    std::optional<Size> minimumSize {};
};

// A window as a test sees it, copied out of the world.
struct SimWindowInfo {
    quint32 number = 0;
    qint32 pid = 0;
    AxElement element;
    QString title;
    std::optional<Rect> frame; // Accessibility coordinates; none when "AXPosition" or "AXSize" is removed
    std::optional<QString> subrole;
    bool minimized = false;
    bool fullScreen = false;
    bool focused = false; // its application's focused (and main) window
    int desktop = 1;
    bool asking = false; // it asks for the user's attention
};

struct SimAppState {
    qint32 pid = 0;
    QString name;
    std::optional<QString> bundleIdentifier;
    std::optional<QString> bundlePath;
    ActivationPolicy activationPolicy = ActivationPolicy::Regular;
    bool hidden = false;
    bool terminated = false;
    bool active = false;
    quint32 focusedWindow = 0; // 0: none
    PasteKeys pasteKeys = PasteKeys::standard;
};

// The simulated world: applications, their windows, screens and desktops. Every window and
// application is an Accessibility element with an attribute map; state such as a window's frame
// lives in that map ("AXPosition", "AXSize"), so what a test sets is what the port reads.
//
// Workspace and screen notifications are delivered on the main queue (the scheduler): they reach
// observers at the next runPending()/advance(), and only observers that were registered when the
// event happened.
//
// Every member may be called from any thread; one mutex guards the world.
class SimWorld : public std::enable_shared_from_this<SimWorld> {
public:
    explicit SimWorld(SimScheduler* scheduler);
    ~SimWorld();

    // --- Applications
    // Launches an application: fires DidLaunchApplication. Returns its process id.
    qint32 addApp(const SimAppSpec& spec);
    QList<qint32> apps() const; // running ones, in launch order (the system's order)
    std::optional<SimAppState> app(qint32 pid) const; // also after it ended
    AppRef runningApp(qint32 pid) const; // the same object every time; null for an unknown pid
    // Activates the application (DidActivateApplication) and raises its focused window, or all its
    // windows. 0 leaves no application in front.
    void setFrontmost(qint32 pid, bool allWindows = false);
    qint32 frontmost() const; // 0: none
    void hideApp(qint32 pid); // DidHideApplication; the next application comes to the front
    void unhideApp(qint32 pid); // DidUnhideApplication
    // Ends the application: its windows and elements die; DidTerminateApplication.
    void quitApp(qint32 pid);
    // What RunningApplication::terminate() does: quits unless the application ignores it.
    bool requestTerminate(qint32 pid);

    // The thread of every read of an application's icon (RunningApplication::icon), in order.
    QList<std::thread::id> iconReaders() const;
    void noteIconRead();
    // While held, icon reads wait (a slow disk), for at most 10 s each; releasing lets them go.
    void holdIconReads(bool held);
    void waitForIconRead() const;

    // --- Windows
    // Opens a window in front of all others; unless minimised it becomes its application's
    // focused and main window. Returns its window number (never reused).
    quint32 addWindow(qint32 pid, const SimWindowSpec& spec);
    std::optional<SimWindowInfo> window(quint32 wid) const;
    QList<quint32> frontToBack() const; // every live window, front first
    QList<quint32> windowsOf(qint32 pid) const; // front first, all desktops
    // Raises the window within its application and makes it the application's focused and main
    // window (does not activate the application).
    void focusWindow(quint32 wid);
    void raiseWindow(quint32 wid);
    void closeWindow(quint32 wid);
    // Changes a window directly (tests): any attribute, any kind of value, no checks. The state
    // attributes ("AXPosition", "AXSize", "AXTitle", "AXMinimized", "AXFullScreen", "AXSubrole")
    // are the window's state.
    void setAttribute(quint32 wid, const QString& name, const AxValue& value);
    // The attribute is gone: reads give AttributeUnsupported.
    void removeAttribute(quint32 wid, const QString& name);
    void setMinimumSize(quint32 wid, std::optional<Size> size);
    void setWindowDesktop(quint32 wid, int desktop);
    // Same for an application element and the system-wide element; a set value takes the place
    // of the computed one ("AXWindows", "AXFocusedWindow", "AXFocusedApplication"...).
    void setAppAttribute(qint32 pid, const QString& name, const AxValue& value);
    void removeAppAttribute(qint32 pid, const QString& name);
    void setSystemAttribute(const QString& name, const AxValue& value);
    void removeSystemAttribute(const QString& name);

    AxElement windowElement(quint32 wid) const;
    AxElement appElement(qint32 pid) const;
    // A button of a window ("AXCloseButton", "AXZoomButton", "AXMinimizeButton", "AXFullScreenButton").
    AxElement buttonElement(quint32 wid, const QString& button) const;

    // --- Desktops and screens
    int currentDesktop() const;
    void setCurrentDesktop(int desktop); // ActiveSpaceDidChange
    QList<ScreenInfo> screens() const;
    void setScreens(const QList<ScreenInfo>& screens); // fires the screens' change observers
    double mainScreenHeight() const;

    // --- Notifications
    // Fires an event that has no cause in the world (screens sleep and wake, session changes).
    void notify(WorkspaceEvent event, qint32 pid = 0);
    ObserverId observe(WorkspaceEvent event, std::function<void(const AppRef&)> handler);
    ObserverId observeScreens(std::function<void()> handler);
    // Which applications' windows changed: every change of a window, of an application's
    // windows, focus or desktop, one report per burst (the changes up to the next delivery).
    ObserverId observeWindows(std::function<void(const QList<qint32>& pids)> handler);
    // The same window by window, in the same delivery: a window's title, its frame, its state, its
    // opening and closing; changes of an application as a whole (launch, hiding, its attributes,
    // the desktop in view) name the application.
    ObserverId observeWindowReports(std::function<void(const WindowReport&)> handler);
    // Tells the observers that the window's icon changed, as a program that sets a new one does.
    void changeWindowIcon(quint32 wid);
    // The window asks for the user's attention, or stops asking, as a program that sets or clears
    // its urgency does. Setting what it already is tells nobody.
    void setAttention(quint32 wid, bool asking);
    // Off: the workspace offers no reports, as a backend that cannot tell (before observing).
    void setReportsWindowChanges(bool on) { m_reportsWindows = on; }
    // Every application's windows told as changed, as a backend tells when it loses the desktop
    // (an X11 connection that breaks reports every window gone).
    void reportEveryApplication();
    bool reportsWindowChanges() const { return m_reportsWindows; }
    void removeObserver(ObserverId id);

    // --- For the Accessibility port (all under the world's lock)
    // Reads one attribute of any element; Success fills *out.
    AxError read(const AxElement& el, const QString& name, AxValue* out) const;
    AxError write(const AxElement& el, const QString& name, const AxValue& value);
    AxError perform(const AxElement& el, const QString& action);
    AxError hitTest(const AxElement& el, Point p, AxElement* out) const;
    bool isAlive(const AxElement& el) const;
    std::recursive_mutex& mutex() const { return m_mutex; }

private:
    struct Window;
    struct App;
    struct Observer;

    Window* win(quint32 wid);
    const Window* win(quint32 wid) const;
    App* appRec(qint32 pid);
    const App* appRec(qint32 pid) const;
    ObserverId addObserver(std::optional<WorkspaceEvent> event, std::function<void(const AppRef&)> handler);
    void fire(std::optional<WorkspaceEvent> event, qint32 pid);
    // Notes that the application's windows changed; 0: every application's.
    void windowsChanged(qint32 pid);
    // Notes what changed of one window (and so of its application's windows).
    void windowChanged(const Window& w, WindowChanges what);
    // Posts the burst's delivery unless it is posted.
    void tellSoon();
    void raiseInStack(quint32 wid);
    void refocusAfterLoss(qint32 pid, quint32 lost);
    void frontmostGone(qint32 pid);
    AxValue windowsValue(qint32 pid) const;
    SimWindowInfo info(const Window& w) const;
    AxError setWindowState(Window& w, const QString& name, const AxValue& value);
    AxError pressButton(Window& w, const QString& button);
    Rect screenFrameFor(const Rect& axFrame) const;

    mutable std::recursive_mutex m_mutex;
    SimScheduler* m_scheduler;
    QHash<qint32, std::shared_ptr<App>> m_apps;
    QList<qint32> m_order; // launch order
    QHash<quint32, std::shared_ptr<Window>> m_windows;
    QList<quint32> m_stack; // front first
    QHash<qint32, AppRef> m_running;
    QHash<QString, std::optional<AxValue>> m_system; // overrides; none = removed
    QList<ScreenInfo> m_screens;
    qint32 m_frontmost = 0;
    qint32 m_nextPid = 1000;
    quint32 m_nextWindow = 1;
    int m_desktop = 1;
    QList<std::shared_ptr<Observer>> m_observers;
    QList<std::shared_ptr<Observer>> m_windowObservers;
    QList<std::shared_ptr<Observer>> m_reportObservers;
    QSet<qint32> m_changedPids; // not yet reported
    WindowReport m_report; // not yet reported
    bool m_tellPosted = false;
    QList<std::thread::id> m_iconReaders;
    mutable std::mutex m_iconGate;
    mutable std::condition_variable m_iconGateOpened;
    bool m_iconsHeld = false;
    std::atomic<bool> m_reportsWindows { true };
    ObserverId m_nextObserver = 1;

    friend class SimRunningApp;
};
