/*
 * Keeps applications, windows, screens and desktops in memory and answers both workspace and
 * accessibility requests from the same records. Tests, application views and read(), write() and
 * perform() work on them under one mutex, which must be recursive because locked methods call each
 * other. Window changes gather in m_report and m_changedPids until a posted task delivers them,
 * while workspace events are posted one by one through fire(). The delivery tasks call handlers
 * without holding the mutex. Windows are erased when they close, but application records stay
 * after the application ends.
 */
#include "sim_world.h"

#include "sim_scheduler.h"

#include <QSet>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <utility>

namespace {

// Buttons are elements of their window: the kind in the upper half of the id, the window number
// in the lower.
const QStringList kButtons
    = { AxName::closeButton, AxName::zoomButton, AxName::minimizeButton, AxName::fullScreenButton };

// What a change of this attribute of a window changes, as whoever shows the window sees it.
WindowChanges changeOf(const QString& attribute)
{
    if (attribute == AxName::title) {
        return WindowChange::Title;
    }
    if (attribute == AxName::position || attribute == AxName::size) {
        return WindowChange::Geometry;
    }
    return WindowChange::State;
}

quint64 buttonId(quint32 wid, int kind)
{
    // The kind is stored plus one, so the upper half is not zero and the id differs from a plain
    // window number. Kind 2 of window 5 gives 3 * 2^32 + 5 = 12884901893; isAlive() and read()
    // take the one off again.
    return (quint64(kind + 1) << 32) | wid;
}

bool finite(Point p)
{
    return std::isfinite(p.x) && std::isfinite(p.y);
}
bool finite(Size s)
{
    return std::isfinite(s.width) && std::isfinite(s.height);
}

// A test sets an attribute of a window or application, or takes it away (none).
template <typename Rec> void putAttribute(Rec& r, const QString& name, const std::optional<AxValue>& value)
{
    // A name is kept in either attrs or removed, not both. Erasing it from attrs alone would not
    // hide an attribute that read() computes, such as the window list, so the removal has to be
    // remembered.
    if (value) {
        r.removed.remove(name);
        r.attrs.insert(name, *value);
    } else {
        r.attrs.remove(name);
        r.removed.insert(name);
    }
}

} // namespace

// The position, size, minimized and full-screen state live in attrs and nowhere else. The helpers
// below read them from there, so a value set as an attribute takes effect in the window's
// behaviour too.
struct SimWorld::Window {
    quint32 number = 0;
    qint32 pid = 0;
    int desktop = 1;
    QHash<QString, AxValue> attrs;
    QSet<QString> removed; // computed attributes a test took away
    std::optional<Size> minimumSize;
    // Filled on entering full screen and emptied on leaving. A window created in full screen has
    // nothing here, so leaving keeps its current frame.
    std::optional<Rect> beforeFullScreen;
    std::optional<Rect> beforeZoom;
    bool asking = false;

    std::optional<Rect> frame() const
    {
        auto p = attrs.value(AxName::position).toPoint();
        auto s = attrs.value(AxName::size).toSize();
        // Without both a position and a size there is no frame, as after removeAttribute(). Such a
        // window cannot be hit by hitTest() or zoomed.
        if (!p || !s) {
            return std::nullopt;
        }
        return Rect(*p, *s);
    }
    bool minimized() const { return attrs.value(AxName::minimized).toBoolean().value_or(false); }
    bool fullScreen() const { return attrs.value(AxName::fullScreen).toBoolean().value_or(false); }
    // Writes the frame as given: the minimum size is not applied and nothing is reported, so the
    // caller has to see to both.
    void setFrame(const Rect& r)
    {
        attrs.insert(AxName::position, AxValue::point(r.origin));
        attrs.insert(AxName::size, AxValue::size(r.size));
    }
};

// Shared between the world and the application view, so a view can still read the last state once
// the world is gone or the process id has been given to a new application.
struct SimWorld::App {
    SimAppState state;
    QImage icon;
    bool ignoresTerminate = false;
    QHash<QString, AxValue> attrs;
    QSet<QString> removed;
};

// Which handler is set depends on the list the observer is in: handler in m_observers, windows in
// m_windowObservers and report in m_reportObservers. The delivery task for each list calls that
// handler without checking it.
struct SimWorld::Observer {
    ObserverId id = 0;
    std::optional<WorkspaceEvent> event; // none: the screens changed
    std::function<void(const AppRef&)> handler;
    std::function<void(const QList<qint32>&)> windows; // an observer of window changes
    std::function<void(const WindowReport&)> report; // an observer of window reports
    // Atomic because removeObserver() clears it under the mutex, while delivery tasks read it
    // without the mutex.
    std::atomic<bool> alive { true };
};

// A running application as the workspace hands it out: a live view of its world record.
class SimRunningApp final : public RunningApplication {
public:
    // The world owns these views through m_running, so a shared pointer back to it would form a
    // cycle and neither would be freed.
    SimRunningApp(std::weak_ptr<SimWorld> world, std::shared_ptr<SimWorld::App> rec)
        : m_world(std::move(world))
        , m_rec(std::move(rec))
    {
    }

    qint32 processIdentifier() const override { return read().pid; }
    std::optional<QString> bundleIdentifier() const override { return read().bundleIdentifier; }
    std::optional<QString> bundlePath() const override { return read().bundlePath; }
    PasteKeys pasteKeys() const override { return read().pasteKeys; }
    std::optional<QString> localizedName() const override
    {
        const QString name = read().name;
        return name.isEmpty() ? std::nullopt : std::optional(name);
    }
    QImage icon() const override
    {
        if (auto w = m_world.lock()) {
            // Waiting comes before the mutex is taken. Held the other way round, a blocked icon
            // read would stop every other use of the world.
            w->waitForIconRead();
            std::lock_guard lock(w->mutex());
            w->noteIconRead();
            return m_rec->icon;
        }
        return m_rec->icon;
    }
    ActivationPolicy activationPolicy() const override { return read().activationPolicy; }
    bool isHidden() const override { return read().hidden; }
    bool isTerminated() const override { return read().terminated; }
    bool isActive() const override
    {
        auto w = m_world.lock();
        // Worked out from the world's frontmost process id, because state.active is filled only in
        // the copy that app() returns. Without a world the answer is false.
        return w && w->frontmost() == m_rec->state.pid && !read().terminated;
    }

    bool activate(bool allWindows) override
    {
        return act([&](SimWorld& w, qint32 pid) { w.setFrontmost(pid, allWindows); });
    }
    bool hide() override
    {
        return act([](SimWorld& w, qint32 pid) { w.hideApp(pid); });
    }
    bool unhide() override
    {
        return act([](SimWorld& w, qint32 pid) { w.unhideApp(pid); });
    }
    bool terminate() override
    {
        return act([](SimWorld& w, qint32 pid) { w.requestTerminate(pid); });
    }
    bool forceTerminate() override
    {
        return act([](SimWorld& w, qint32 pid) { w.quitApp(pid); });
    }

private:
    // Returns a copy taken under the mutex, so the caller gets a consistent state even if another
    // thread changes the record right after.
    SimAppState read() const
    {
        if (auto w = m_world.lock()) {
            std::lock_guard lock(w->mutex());
            return m_rec->state;
        }
        return m_rec->state;
    }

    // True means that the request was passed on, not that it had an effect: an application that
    // ignores termination still gives true. The mutex is free between the check and the call, so
    // the world methods test again for an ended application.
    template <typename F> bool act(F f)
    {
        auto w = m_world.lock();
        if (!w || read().terminated) {
            return false;
        }
        f(*w, m_rec->state.pid);
        return true;
    }

    std::weak_ptr<SimWorld> m_world;
    std::shared_ptr<SimWorld::App> m_rec;
};

SimWorld::SimWorld(SimScheduler* scheduler)
    : m_scheduler(scheduler)
{
    ScreenInfo main;
    main.frame = Rect(0, 0, 1440, 900);
    // The visible part is 25 points shorter than the screen, so a window zoomed on this screen
    // becomes 1440 x 875.
    main.visibleFrame = Rect(0, 0, 1440, 875);
    main.displayNumber = 1;
    main.name = QStringLiteral("Built-in Display");
    m_screens = { main };
}

SimWorld::~SimWorld() = default;

// Takes no lock itself. The pointer belongs to m_windows and is good only while the caller holds
// the mutex and the window has not been closed.
SimWorld::Window* SimWorld::win(quint32 wid)
{
    auto it = m_windows.find(wid);
    return it == m_windows.end() ? nullptr : it->get();
}

const SimWorld::Window* SimWorld::win(quint32 wid) const
{
    auto it = m_windows.find(wid);
    return it == m_windows.end() ? nullptr : it->get();
}

// Finds ended applications as well, so callers that need a running one must test state.terminated.
// Like win(), it relies on the caller's lock.
SimWorld::App* SimWorld::appRec(qint32 pid)
{
    auto it = m_apps.find(pid);
    return it == m_apps.end() ? nullptr : it->get();
}

const SimWorld::App* SimWorld::appRec(qint32 pid) const
{
    auto it = m_apps.find(pid);
    return it == m_apps.end() ? nullptr : it->get();
}

// --- Applications

qint32 SimWorld::addApp(const SimAppSpec& spec)
{
    std::lock_guard lock(m_mutex);
    auto inUse = [this](qint32 pid) {
        const App* a = appRec(pid);
        return a && !a->state.terminated;
    };
    qint32 pid = spec.pid;
    // A requested id is granted if it is positive and not running, even if an ended application
    // had it. Otherwise a number is generated that no record uses, running or ended. With 500
    // running, a second request for 500 gets the next free generated number.
    if (pid <= 0 || inUse(pid)) {
        while (inUse(m_nextPid) || m_apps.contains(m_nextPid)) {
            ++m_nextPid;
        }
        pid = m_nextPid++;
    }
    auto rec = std::make_shared<App>();
    rec->state.pid = pid;
    rec->state.name = spec.name;
    rec->state.bundleIdentifier = spec.bundleIdentifier;
    rec->state.bundlePath = spec.bundlePath;
    rec->state.activationPolicy = spec.activationPolicy;
    rec->state.hidden = spec.hidden;
    rec->state.pasteKeys = spec.pasteKeys;
    rec->icon = spec.icon;
    rec->ignoresTerminate = spec.ignoresTerminate;
    m_apps.insert(pid, rec);
    // A reused id moves to the end of the launch order; without this it would be listed twice.
    m_order.removeAll(pid);
    m_order.append(pid);
    // The view must be stored before the launch event, because fire() looks it up in m_running.
    // The weak pointer works only if a shared pointer owns the world, so applications cannot be
    // added usefully from the constructor.
    m_running.insert(pid, std::make_shared<SimRunningApp>(weak_from_this(), rec));
    fire(WorkspaceEvent::DidLaunchApplication, pid);
    windowsChanged(pid);
    return pid;
}

QList<qint32> SimWorld::apps() const
{
    std::lock_guard lock(m_mutex);
    QList<qint32> out;
    for (qint32 pid : m_order) {
        if (!appRec(pid)->state.terminated) {
            out.append(pid);
        }
    }
    return out;
}

std::optional<SimAppState> SimWorld::app(qint32 pid) const
{
    std::lock_guard lock(m_mutex);
    const App* a = appRec(pid);
    if (!a) {
        return std::nullopt;
    }
    // Ended applications are returned too, with terminated set. The active flag is filled in the
    // copy alone, which leaves m_frontmost as the one place that decides it.
    SimAppState s = a->state;
    s.active = !s.terminated && m_frontmost == pid;
    return s;
}

QList<std::thread::id> SimWorld::iconReaders() const
{
    std::lock_guard lock(m_mutex);
    return m_iconReaders;
}

void SimWorld::noteIconRead()
{
    std::lock_guard lock(m_mutex);
    m_iconReaders.append(std::this_thread::get_id());
}

void SimWorld::holdIconReads(bool held)
{
    {
        std::lock_guard lock(m_iconGate);
        m_iconsHeld = held;
    }
    m_iconGateOpened.notify_all();
}

void SimWorld::waitForIconRead() const
{
    std::unique_lock lock(m_iconGate);
    // The wait ends after ten seconds even if the reads are still held, so a forgotten release
    // delays a reader but does not hang it.
    m_iconGateOpened.wait_for(lock, std::chrono::seconds(10), [this] { return !m_iconsHeld; });
}

AppRef SimWorld::runningApp(qint32 pid) const
{
    std::lock_guard lock(m_mutex);
    // The same view object is handed out for an id until that id is reused, and it stays available
    // after the application ends. An unknown id gives an empty reference.
    return m_running.value(pid);
}

void SimWorld::setFrontmost(qint32 pid, bool allWindows)
{
    std::lock_guard lock(m_mutex);
    // Zero means that no application is in front. This path fires no activation event.
    if (pid == 0) {
        windowsChanged(m_frontmost);
        m_frontmost = 0;
        return;
    }
    App* a = appRec(pid);
    if (!a || a->state.terminated || a->state.activationPolicy == ActivationPolicy::Prohibited) {
        return;
    }
    // Activation shows a hidden application, and its unhide event is posted ahead of the
    // activation event.
    if (a->state.hidden) {
        a->state.hidden = false;
        fire(WorkspaceEvent::DidUnhideApplication, pid);
    }
    if (allWindows) {
        const QList<quint32> own = windowsOf(pid);
        // Raising from back to front keeps the windows' own order. For windows 3, 5, 8 with 3 in
        // front, raising 8, then 5, then 3 leaves 3, 5, 8 on top; the forward order would reverse
        // them.
        for (auto it = own.rbegin(); it != own.rend(); ++it) {
            raiseInStack(*it);
        }
    } else if (a->state.focusedWindow != 0) {
        raiseInStack(a->state.focusedWindow);
    }
    // Activating the application that is already in front still raises its windows, but observers
    // get no second activation event.
    if (m_frontmost != pid) {
        if (m_frontmost != 0) {
            windowsChanged(m_frontmost);
        }
        windowsChanged(pid);
        m_frontmost = pid;
        fire(WorkspaceEvent::DidActivateApplication, pid);
    }
}

qint32 SimWorld::frontmost() const
{
    std::lock_guard lock(m_mutex);
    return m_frontmost;
}

void SimWorld::hideApp(qint32 pid)
{
    std::lock_guard lock(m_mutex);
    App* a = appRec(pid);
    if (!a || a->state.terminated || a->state.hidden) {
        return;
    }
    a->state.hidden = true;
    windowsChanged(pid);
    // The hide event is posted before frontmostGone() may post the activation of a successor, so
    // observers hear them in that order.
    fire(WorkspaceEvent::DidHideApplication, pid);
    frontmostGone(pid);
}

void SimWorld::unhideApp(qint32 pid)
{
    std::lock_guard lock(m_mutex);
    App* a = appRec(pid);
    if (!a || a->state.terminated || !a->state.hidden) {
        return;
    }
    a->state.hidden = false;
    windowsChanged(pid);
    fire(WorkspaceEvent::DidUnhideApplication, pid);
}

void SimWorld::quitApp(qint32 pid)
{
    std::lock_guard lock(m_mutex);
    App* a = appRec(pid);
    if (!a || a->state.terminated) {
        return;
    }
    // The record is marked, not erased, so views and app() can still report the end. Code that
    // reaches an application through one of its windows also relies on the record being there.
    a->state.terminated = true;
    a->state.focusedWindow = 0;
    // windowsOf() returns its own list, so erasing from m_windows and m_stack inside the loop is
    // fine. The report comes first because it reads the window record.
    for (quint32 wid : windowsOf(pid)) {
        windowChanged(*win(wid), WindowChange::Gone);
        m_windows.remove(wid);
        m_stack.removeAll(wid);
    }
    windowsChanged(pid);
    // Here the successor's activation is posted before the termination event, whereas hideApp()
    // posts its own event first.
    frontmostGone(pid);
    fire(WorkspaceEvent::DidTerminateApplication, pid);
}

bool SimWorld::requestTerminate(qint32 pid)
{
    std::lock_guard lock(m_mutex);
    App* a = appRec(pid);
    if (!a || a->state.terminated) {
        return false;
    }
    // An application that ignores the request keeps running, yet the result is true because the
    // request reached it. quitApp() called directly does not consult this flag.
    if (!a->ignoresTerminate) {
        quitApp(pid);
    }
    return true;
}

// When the frontmost application hides or ends, the application of the front-most window still
// shown comes forward.
void SimWorld::frontmostGone(qint32 pid)
{
    if (m_frontmost != pid) {
        return;
    }
    // Cleared first, so that if no window qualifies, no application is in front. A successor must
    // be a regular, visible application with an unminimized window on the current desktop.
    m_frontmost = 0;
    for (quint32 wid : m_stack) {
        const Window* w = win(wid);
        const App* a = appRec(w->pid);
        if (w->pid != pid && !a->state.hidden && !a->state.terminated
            && a->state.activationPolicy == ActivationPolicy::Regular && !w->minimized()
            && w->desktop == m_desktop) {
            m_frontmost = w->pid;
            windowsChanged(w->pid);
            fire(WorkspaceEvent::DidActivateApplication, w->pid);
            return;
        }
    }
}

// --- Windows

quint32 SimWorld::addWindow(qint32 pid, const SimWindowSpec& spec)
{
    std::lock_guard lock(m_mutex);
    App* a = appRec(pid);
    // Zero tells the caller that no window was made.
    if (!a || a->state.terminated) {
        return 0;
    }
    auto w = std::make_shared<Window>();
    w->number = m_nextWindow++;
    w->pid = pid;
    w->desktop = spec.desktop;
    w->minimumSize = spec.minimumSize;
    w->attrs.insert(AxName::role, AxValue::text(AxName::windowRole));
    w->attrs.insert(AxName::title, AxValue::text(spec.title));
    w->setFrame(spec.frame);
    if (spec.subrole) {
        w->attrs.insert(AxName::subrole, AxValue::text(*spec.subrole));
    }
    w->attrs.insert(AxName::minimized, AxValue::boolean(spec.minimized));
    w->attrs.insert(AxName::fullScreen, AxValue::boolean(spec.fullScreen));
    m_windows.insert(w->number, w);
    // A new window goes on top of the whole stack, and unless minimized it takes the focus within
    // its application. The application itself is not brought to the front.
    m_stack.prepend(w->number);
    windowChanged(*w, WindowChange::Opened);
    if (!spec.minimized) {
        a->state.focusedWindow = w->number;
    }
    return w->number;
}

SimWindowInfo SimWorld::info(const Window& w) const
{
    SimWindowInfo i;
    i.number = w.number;
    i.pid = w.pid;
    i.element = AxElement { AxElement::Role::Window, w.pid, w.number };
    i.title = w.attrs.value(AxName::title).toText().value_or(QString());
    i.frame = w.frame();
    i.subrole = w.attrs.value(AxName::subrole).toText();
    i.minimized = w.minimized();
    i.fullScreen = w.fullScreen();
    const App* a = appRec(w.pid);
    // This is the focus within the window's own application, so several applications can each have
    // a focused window. The focused attribute in read() also asks for the application to be in
    // front.
    i.focused = a && a->state.focusedWindow == w.number;
    i.desktop = w.desktop;
    i.asking = w.asking;
    return i;
}

std::optional<SimWindowInfo> SimWorld::window(quint32 wid) const
{
    std::lock_guard lock(m_mutex);
    const Window* w = win(wid);
    if (!w) {
        return std::nullopt;
    }
    return info(*w);
}

QList<quint32> SimWorld::frontToBack() const
{
    std::lock_guard lock(m_mutex);
    return m_stack;
}

QList<quint32> SimWorld::windowsOf(qint32 pid) const
{
    std::lock_guard lock(m_mutex);
    QList<quint32> out;
    for (quint32 wid : m_stack) {
        // The list keeps the stack's order, front first, which setFrontmost() and
        // refocusAfterLoss() depend on. The unchecked lookup requires that m_stack holds no number
        // missing from m_windows, so both must be updated under the same lock.
        if (win(wid)->pid == pid) {
            out.append(wid);
        }
    }
    return out;
}

void SimWorld::raiseInStack(quint32 wid)
{
    // The count tells whether the window was in the stack, so an unknown number is not inserted by
    // a raise.
    if (m_stack.removeAll(wid) > 0) {
        m_stack.prepend(wid);
        windowChanged(*win(wid), WindowChange::State);
    }
}

void SimWorld::raiseWindow(quint32 wid)
{
    std::lock_guard lock(m_mutex);
    raiseInStack(wid);
}

void SimWorld::focusWindow(quint32 wid)
{
    std::lock_guard lock(m_mutex);
    Window* w = win(wid);
    if (!w) {
        return;
    }
    // Raising and focusing do not activate the application; that is left to setFrontmost().
    raiseInStack(wid);
    App* a = appRec(w->pid);
    if (a->state.focusedWindow != wid) {
        a->state.focusedWindow = wid;
        windowChanged(*w, WindowChange::State);
    }
}

// The application's next window (front first, not minimised, on the desktop in view) takes the
// focus a window lost.
void SimWorld::refocusAfterLoss(qint32 pid, quint32 lost)
{
    App* a = appRec(pid);
    // If another window has the focus, losing this one changes nothing.
    if (!a || a->state.focusedWindow != lost) {
        return;
    }
    a->state.focusedWindow = 0;
    for (quint32 wid : windowsOf(pid)) {
        const Window* w = win(wid);
        // The lost window is excluded by number because closeWindow() calls this while it is still
        // in the stack. With the stack 7, 4, 9, window 7 lost and 4 minimized, the focus goes to
        // 9; if none fits, it stays 0.
        if (wid != lost && !w->minimized() && w->desktop == m_desktop) {
            a->state.focusedWindow = wid;
            return;
        }
    }
}

void SimWorld::closeWindow(quint32 wid)
{
    std::lock_guard lock(m_mutex);
    Window* w = win(wid);
    if (!w) {
        return;
    }
    const qint32 pid = w->pid;
    // The report and the refocusing both look at window records, so the window is erased after
    // them.
    windowChanged(*w, WindowChange::Gone);
    refocusAfterLoss(pid, wid);
    m_windows.remove(wid);
    m_stack.removeAll(wid);
}

void SimWorld::setAttribute(quint32 wid, const QString& name, const AxValue& value)
{
    std::lock_guard lock(m_mutex);
    if (Window* w = win(wid)) {
        // Unlike write(), this takes any value and any name: the minimum size is not applied, and
        // neither focus nor stacking follows from it.
        putAttribute(*w, name, value);
        windowChanged(*w, changeOf(name));
    }
}

void SimWorld::removeAttribute(quint32 wid, const QString& name)
{
    std::lock_guard lock(m_mutex);
    if (Window* w = win(wid)) {
        putAttribute(*w, name, std::nullopt);
        windowChanged(*w, changeOf(name));
    }
}

void SimWorld::setMinimumSize(quint32 wid, std::optional<Size> size)
{
    std::lock_guard lock(m_mutex);
    if (Window* w = win(wid)) {
        // The limit takes effect at the next size written through write(); the present frame is
        // not adjusted.
        w->minimumSize = size;
    }
}

void SimWorld::setWindowDesktop(quint32 wid, int desktop)
{
    std::lock_guard lock(m_mutex);
    if (Window* w = win(wid)) {
        // The window keeps its application's focus even when it moves to a desktop that is not in
        // view.
        w->desktop = desktop;
        windowChanged(*w, WindowChange::State);
    }
}

void SimWorld::setAppAttribute(qint32 pid, const QString& name, const AxValue& value)
{
    std::lock_guard lock(m_mutex);
    if (App* a = appRec(pid)) {
        putAttribute(*a, name, value);
        windowsChanged(pid);
    }
}

void SimWorld::removeAppAttribute(qint32 pid, const QString& name)
{
    std::lock_guard lock(m_mutex);
    if (App* a = appRec(pid)) {
        putAttribute(*a, name, std::nullopt);
        windowsChanged(pid);
    }
}

void SimWorld::setSystemAttribute(const QString& name, const AxValue& value)
{
    std::lock_guard lock(m_mutex);
    m_system.insert(name, value);
    windowsChanged(0);
}

void SimWorld::removeSystemAttribute(const QString& name)
{
    std::lock_guard lock(m_mutex);
    // An entry without a value means that the attribute was taken away. Erasing the entry would
    // instead bring back the answer that read() computes.
    m_system.insert(name, std::nullopt);
    windowsChanged(0);
}

AxElement SimWorld::windowElement(quint32 wid) const
{
    std::lock_guard lock(m_mutex);
    const Window* w = win(wid);
    // An unknown window gives an element with process id 0, which isAlive() rejects, so a caller
    // can use it to test stale elements.
    return AxElement { AxElement::Role::Window, w ? w->pid : 0, wid };
}

AxElement SimWorld::appElement(qint32 pid) const
{
    return AxElement { AxElement::Role::Application, pid, 0 };
}

AxElement SimWorld::buttonElement(quint32 wid, const QString& button) const
{
    std::lock_guard lock(m_mutex);
    const Window* w = win(wid);
    const int kind = kButtons.indexOf(button);
    if (!w || kind < 0) {
        return {};
    }
    return AxElement { AxElement::Role::Other, w->pid, buttonId(wid, kind) };
}

// --- Desktops and screens

int SimWorld::currentDesktop() const
{
    std::lock_guard lock(m_mutex);
    return m_desktop;
}

void SimWorld::setCurrentDesktop(int desktop)
{
    std::lock_guard lock(m_mutex);
    if (desktop == m_desktop) {
        return;
    }
    m_desktop = desktop;
    // The window list in read() shows the current desktop alone, so a switch may change the list
    // of every application and all are marked.
    windowsChanged(0);
    fire(WorkspaceEvent::ActiveSpaceDidChange, 0);
}

QList<ScreenInfo> SimWorld::screens() const
{
    std::lock_guard lock(m_mutex);
    return m_screens;
}

void SimWorld::setScreens(const QList<ScreenInfo>& screens)
{
    std::lock_guard lock(m_mutex);
    m_screens = screens;
    // An event without a value stands for a change of screens and reaches the observers from
    // observeScreens().
    fire(std::nullopt, 0);
}

double SimWorld::mainScreenHeight() const
{
    std::lock_guard lock(m_mutex);
    return m_screens.isEmpty() ? 0 : m_screens.first().frame.height();
}

// The screen (Accessibility coordinates) holding the middle of a frame; the main one otherwise.
Rect SimWorld::screenFrameFor(const Rect& axFrame) const
{
    if (m_screens.isEmpty()) {
        return axFrame;
    }
    const double h = m_screens.first().frame.height();
    // The middle decides, not the corner. With screens side by side and the second starting at x =
    // 1440, a window at x = 1300 that is 400 wide has its middle at 1500 and belongs to the
    // second, if the height fits too.
    const Point mid { axFrame.midX(), axFrame.midY() };
    for (const ScreenInfo& s : m_screens) {
        if (flipRect(s.frame, h).contains(mid)) {
            return flipRect(s.frame, h);
        }
    }
    return flipRect(m_screens.first().frame, h);
}

// --- Notifications

void SimWorld::notify(WorkspaceEvent event, qint32 pid)
{
    std::lock_guard lock(m_mutex);
    // Only the event is sent; no record changes, so the state a handler then reads is whatever was
    // there before.
    fire(event, pid);
}

ObserverId SimWorld::observe(WorkspaceEvent event, std::function<void(const AppRef&)> handler)
{
    return addObserver(event, std::move(handler));
}

ObserverId SimWorld::observeScreens(std::function<void()> handler)
{
    return addObserver(std::nullopt, [handler = std::move(handler)](const AppRef&) { handler(); });
}

ObserverId SimWorld::addObserver(
    std::optional<WorkspaceEvent> event, std::function<void(const AppRef&)> handler)
{
    std::lock_guard lock(m_mutex);
    auto o = std::make_shared<Observer>();
    // The three observer lists share one counter, so an id is found in at most one of them and
    // removeObserver() need not know its kind.
    o->id = m_nextObserver++;
    o->event = event;
    o->handler = std::move(handler);
    m_observers.append(o);
    return o->id;
}

ObserverId SimWorld::observeWindows(std::function<void(const QList<qint32>&)> handler)
{
    std::lock_guard lock(m_mutex);
    auto o = std::make_shared<Observer>();
    o->id = m_nextObserver++;
    o->windows = std::move(handler);
    m_windowObservers.append(o);
    return o->id;
}

ObserverId SimWorld::observeWindowReports(std::function<void(const WindowReport&)> handler)
{
    std::lock_guard lock(m_mutex);
    auto o = std::make_shared<Observer>();
    o->id = m_nextObserver++;
    o->report = std::move(handler);
    m_reportObservers.append(o);
    return o->id;
}

void SimWorld::changeWindowIcon(quint32 wid)
{
    std::lock_guard lock(m_mutex);
    if (const Window* w = win(wid)) {
        // An icon change is put in the report but not in m_changedPids, so by itself it reaches
        // report observers and not the observers that get a list of process ids.
        m_report.windows[AxElement { AxElement::Role::Window, w->pid, w->number }] |= WindowChange::Icon;
        tellSoon();
    }
}

void SimWorld::setAttention(quint32 wid, bool asking)
{
    std::lock_guard lock(m_mutex);
    Window* w = win(wid);
    if (!w || w->asking == asking) {
        return;
    }
    w->asking = asking;
    const AxElement el { AxElement::Role::Window, w->pid, w->number };
    // The set covers the current burst: a window that starts and stops asking before the delivery
    // is no longer in it, though its Attention change is still reported.
    if (asking) {
        m_report.asking.insert(el);
    } else {
        m_report.asking.remove(el);
    }
    windowChanged(*w, WindowChange::Attention);
}

void SimWorld::removeObserver(ObserverId id)
{
    std::lock_guard lock(m_mutex);
    auto gone = [id](const std::shared_ptr<Observer>& o) {
        if (o->id == id) {
            // Delivery tasks already posted hold their own shared pointers to the observer, so
            // taking it off the lists would not stop them. This flag does.
            o->alive = false;
            return true;
        }
        return false;
    };
    m_observers.removeIf(gone);
    m_windowObservers.removeIf(gone);
    m_reportObservers.removeIf(gone);
}

// One delivery per burst: the first change posts it, later ones join the report it will hand over.
void SimWorld::reportEveryApplication()
{
    std::lock_guard lock(m_mutex);
    windowsChanged(0);
}

void SimWorld::windowsChanged(qint32 pid)
{
    // Zero marks every recorded application, ended ones included. The contains() checks keep the
    // report's list free of duplicates when one burst names an application repeatedly.
    if (pid == 0) {
        for (auto it = m_apps.cbegin(); it != m_apps.cend(); ++it) {
            m_changedPids.insert(it.key());
            if (!m_report.applications.contains(it.key())) {
                m_report.applications.append(it.key());
            }
        }
    } else {
        m_changedPids.insert(pid);
        if (!m_report.applications.contains(pid)) {
            m_report.applications.append(pid);
        }
    }
    tellSoon();
}

void SimWorld::windowChanged(const Window& w, WindowChanges what)
{
    m_changedPids.insert(w.pid);
    // Changes to one window are merged: a new title followed by a move gives a single entry with
    // Title and Geometry.
    m_report.windows[AxElement { AxElement::Role::Window, w.pid, w.number }] |= what;
    tellSoon();
}

void SimWorld::tellSoon()
{
    // With nobody to tell, the gathered changes are dropped, so an observer that comes later does
    // not receive what happened before it registered.
    if ((m_windowObservers.isEmpty() && m_reportObservers.isEmpty()) || !m_scheduler) {
        m_changedPids.clear();
        m_report = {};
        return;
    }
    if (m_tellPosted || (m_changedPids.isEmpty() && m_report.isEmpty())) {
        return;
    }
    m_tellPosted = true;
    // The task holds the world weakly, so a pending delivery does not keep it alive and simply
    // does nothing once it is gone.
    m_scheduler->post([weak = weak_from_this()] {
        auto self = weak.lock();
        if (!self) {
            return;
        }
        QList<std::shared_ptr<Observer>> targets;
        QList<std::shared_ptr<Observer>> reportTargets;
        QList<qint32> pids;
        WindowReport report;
        {
            std::lock_guard lock(self->m_mutex);
            // Reset under the same lock that takes the changes away. A change made by a handler
            // below therefore finds no delivery pending and posts a new one.
            self->m_tellPosted = false;
            targets = self->m_windowObservers;
            reportTargets = self->m_reportObservers;
            pids = self->m_changedPids.values();
            self->m_changedPids.clear();
            report = std::exchange(self->m_report, {});
        }
        // A set gives its values in no fixed order; sorting makes the deliveries repeatable.
        std::sort(pids.begin(), pids.end());
        std::sort(report.applications.begin(), report.applications.end());
        if (!pids.isEmpty()) {
            for (const auto& o : std::as_const(targets)) {
                // Checked just before each call, since an earlier handler in this loop may have
                // removed a later observer.
                if (o->alive) {
                    o->windows(pids);
                }
            }
        }
        if (!report.isEmpty()) {
            for (const auto& o : std::as_const(reportTargets)) {
                if (o->alive) {
                    o->report(report);
                }
            }
        }
    });
}

// Delivered on the main queue, to the observers registered now that are still registered then.
void SimWorld::fire(std::optional<WorkspaceEvent> event, qint32 pid)
{
    QList<std::shared_ptr<Observer>> targets;
    for (const auto& o : m_observers) {
        // Two empty optionals compare equal, so a screen change matches the screen observers and
        // no workspace event does.
        if (o->event == event) {
            targets.append(o);
        }
    }
    if (targets.isEmpty() || !m_scheduler) {
        return;
    }
    // The view is looked up now and not at delivery, so the event keeps naming this application
    // even if its id is reused in between.
    AppRef app = pid != 0 ? m_running.value(pid) : AppRef();
    m_scheduler->post([targets, app] {
        for (const auto& o : targets) {
            if (o->alive) {
                o->handler(app);
            }
        }
    });
}

// --- The Accessibility side

AxValue SimWorld::windowsValue(qint32 pid) const
{
    QList<AxValue> list;
    for (quint32 wid : windowsOf(pid)) {
        // Windows on other desktops are left out here, though windowsOf() lists them.
        if (win(wid)->desktop == m_desktop) {
            list.append(AxValue::element(AxElement { AxElement::Role::Window, pid, wid }));
        }
    }
    return AxValue::array(list);
}

// The accessibility calls check this first and keep the mutex, which is why they may then use
// win() and appRec() results without testing for null.
bool SimWorld::isAlive(const AxElement& el) const
{
    std::lock_guard lock(m_mutex);
    switch (el.role) {
    case AxElement::Role::SystemWide:
        return true;
    case AxElement::Role::Application: {
        const App* a = appRec(el.pid);
        return a && !a->state.terminated;
    }
    case AxElement::Role::Window: {
        const Window* w = win(quint32(el.id));
        // The lookup cuts the id down to 32 bits, so the range has to be checked as well: 2^32 + 5
        // would otherwise pass for window 5. The process id must match too.
        return el.id <= 0xffffffffu && w && w->pid == el.pid;
    }
    case AxElement::Role::Other: {
        const Window* w = win(quint32(el.id & 0xffffffffu));
        // For the id 12884901893 the upper half is 3, so the kind is 2. A plain window number
        // gives -1 and is rejected below.
        const int kind = int(el.id >> 32) - 1;
        // Taking a button's attribute away from its window also makes the button element itself
        // invalid.
        return w && w->pid == el.pid && kind >= 0 && kind < kButtons.size()
            && !w->removed.contains(kButtons[kind]);
    }
    case AxElement::Role::None:
        return false;
    }
    return false;
}

namespace {

// An attribute as set by a test (a null value reads as "no value"), removed, or left to the world.
template <typename Rec> std::optional<AxError> stored(const Rec& r, const QString& name, AxValue* out)
{
    // An empty result means that nothing is stored and read() should compute the attribute. Any
    // other result is final, which lets a test override or hide a computed attribute.
    if (r.removed.contains(name)) {
        return AxError::AttributeUnsupported;
    }
    auto it = r.attrs.find(name);
    if (it == r.attrs.end()) {
        return std::nullopt;
    }
    if (it->isNull()) {
        return AxError::NoValue;
    }
    *out = *it;
    return AxError::Success;
}

AxError answer(const std::optional<AxValue>& v, AxValue* out)
{
    if (!v) {
        return AxError::NoValue;
    }
    *out = *v;
    return AxError::Success;
}

} // namespace

AxError SimWorld::read(const AxElement& el, const QString& name, AxValue* out) const
{
    std::lock_guard lock(m_mutex);
    if (!isAlive(el)) {
        return el.role == AxElement::Role::None ? AxError::IllegalArgument : AxError::InvalidElement;
    }
    switch (el.role) {
    case AxElement::Role::SystemWide: {
        // Entries a test made come before the computed ones, including an entry that marks the
        // attribute as taken away.
        if (auto it = m_system.find(name); it != m_system.end()) {
            if (!*it) {
                return AxError::AttributeUnsupported;
            }
            return answer(*it, out);
        }
        if (name == AxName::role) {
            return answer(AxValue::text(AxName::systemWideRole), out);
        }
        if (name == AxName::focusedApplication) {
            return answer(
                m_frontmost ? std::optional(AxValue::element(appElement(m_frontmost))) : std::nullopt, out);
        }
        if (name == AxName::focusedUIElement) {
            const App* a = m_frontmost ? appRec(m_frontmost) : nullptr;
            // An application in front without a focused window gives no value, which differs from
            // an attribute that is not supported.
            if (!a || a->state.focusedWindow == 0) {
                return AxError::NoValue;
            }
            return answer(
                AxValue::element(AxElement { AxElement::Role::Window, a->state.pid, a->state.focusedWindow }),
                out);
        }
        return AxError::AttributeUnsupported;
    }
    case AxElement::Role::Application: {
        const App& a = *appRec(el.pid);
        if (auto e = stored(a, name, out)) {
            return *e;
        }
        if (name == AxName::role) {
            return answer(AxValue::text(AxName::applicationRole), out);
        }
        if (name == AxName::title) {
            return answer(AxValue::text(a.state.name), out);
        }
        if (name == AxName::windows) {
            return answer(windowsValue(el.pid), out);
        }
        if (name == AxName::focusedWindow || name == AxName::mainWindow) {
            if (a.state.focusedWindow == 0) {
                return AxError::NoValue;
            }
            return answer(
                AxValue::element(AxElement { AxElement::Role::Window, el.pid, a.state.focusedWindow }), out);
        }
        if (name == AxName::frontmost) {
            return answer(AxValue::boolean(m_frontmost == el.pid), out);
        }
        if (name == AxName::hidden) {
            return answer(AxValue::boolean(a.state.hidden), out);
        }
        return AxError::AttributeUnsupported;
    }
    case AxElement::Role::Window: {
        const Window& w = *win(quint32(el.id));
        // Role, title, position, size, minimized and full screen are ordinary stored values from
        // addWindow(), so they are answered here. The branches below cover what depends on other
        // records.
        if (auto e = stored(w, name, out)) {
            return *e;
        }
        const App& a = *appRec(w.pid);
        if (name == AxName::isMain) {
            return answer(AxValue::boolean(a.state.focusedWindow == w.number), out);
        }
        if (name == AxName::focused) {
            // A window can be main in its application without being focused: with two applications
            // that each have a focused window, both windows read as main, but only the one whose
            // application is in front reads as focused.
            return answer(AxValue::boolean(a.state.focusedWindow == w.number && m_frontmost == w.pid), out);
        }
        if (name == AxName::parent) {
            return answer(AxValue::element(appElement(w.pid)), out);
        }
        if (const int kind = kButtons.indexOf(name); kind >= 0) {
            return answer(
                AxValue::element(AxElement { AxElement::Role::Other, w.pid, buttonId(w.number, kind) }), out);
        }
        return AxError::AttributeUnsupported;
    }
    case AxElement::Role::Other: {
        const quint32 wid = quint32(el.id & 0xffffffffu);
        // The index is in range because isAlive() has already checked it against kButtons.
        const QString& kind = kButtons[int(el.id >> 32) - 1];
        if (name == AxName::role) {
            return answer(AxValue::text(AxName::buttonRole), out);
        }
        if (name == AxName::subrole) {
            return answer(AxValue::text(kind), out);
        }
        if (name == AxName::parent || name == AxName::window) {
            return answer(AxValue::element(AxElement { AxElement::Role::Window, el.pid, wid }), out);
        }
        return AxError::AttributeUnsupported;
    }
    case AxElement::Role::None:
        break;
    }
    return AxError::IllegalArgument;
}

// Applies one attribute with its side effects but reports nothing about that attribute itself;
// write() and perform() report the window before they come here.
AxError SimWorld::setWindowState(Window& w, const QString& name, const AxValue& value)
{
    if (w.removed.contains(name)) {
        return AxError::AttributeUnsupported;
    }
    if (name == AxName::position) {
        auto p = value.toPoint();
        if (!p || !finite(*p)) {
            return AxError::IllegalArgument;
        }
        w.attrs.insert(AxName::position, AxValue::point(*p));
        return AxError::Success;
    }
    if (name == AxName::size) {
        auto s = value.toSize();
        // Infinity and NaN are refused here because the clamp below would let them through:
        // comparisons with NaN are false, so std::max would return it from first place.
        if (!s || !finite(*s)) {
            return AxError::IllegalArgument;
        }
        // As a real window: never below its minimum size, never negative.
        Size fit = *s;
        const Size least = w.minimumSize.value_or(Size {});
        // Each side is limited on its own: 300 x 50 with a minimum of 200 x 120 becomes 300 x 120.
        fit.width = std::max({ fit.width, least.width, 0.0 });
        fit.height = std::max({ fit.height, least.height, 0.0 });
        w.attrs.insert(AxName::size, AxValue::size(fit));
        return AxError::Success;
    }
    if (name == AxName::minimized) {
        auto b = value.toBoolean();
        if (!b) {
            return AxError::IllegalArgument;
        }
        // The side effects belong to a real change. Minimizing gives the focus away, restoring
        // raises the window and takes the focus, and writing the same value again does neither.
        const bool was = w.minimized();
        w.attrs.insert(AxName::minimized, AxValue::boolean(*b));
        if (*b && !was) {
            refocusAfterLoss(w.pid, w.number);
        } else if (!*b && was) {
            raiseInStack(w.number);
            appRec(w.pid)->state.focusedWindow = w.number;
        }
        return AxError::Success;
    }
    if (name == AxName::isMain || name == AxName::focused) {
        auto b = value.toBoolean();
        if (!b) {
            return AxError::IllegalArgument;
        }
        // Writing false is accepted without effect; a window loses the focus when another one
        // takes it.
        if (*b) {
            raiseInStack(w.number);
            appRec(w.pid)->state.focusedWindow = w.number;
        }
        return AxError::Success;
    }
    if (name == AxName::fullScreen) {
        auto b = value.toBoolean();
        if (!b || !w.attrs.contains(AxName::fullScreen)) {
            return b ? AxError::AttributeUnsupported : AxError::IllegalArgument;
        }
        const bool was = w.fullScreen();
        w.attrs.insert(AxName::fullScreen, AxValue::boolean(*b));
        // The comparison with the former state protects the saved frame. A second write of true
        // would otherwise store the full-screen frame as the one to return to.
        if (*b && !was) {
            w.beforeFullScreen = w.frame();
            if (auto f = w.frame()) {
                w.setFrame(screenFrameFor(*f));
            }
        } else if (!*b && was && w.beforeFullScreen) {
            w.setFrame(*w.beforeFullScreen);
            w.beforeFullScreen.reset();
        }
        return AxError::Success;
    }
    // Other attributes can be changed only if the window already has them, so a write does not
    // create new ones.
    auto it = w.attrs.find(name);
    if (it == w.attrs.end()) {
        return AxError::AttributeUnsupported;
    }
    *it = value;
    return AxError::Success;
}

AxError SimWorld::write(const AxElement& el, const QString& name, const AxValue& value)
{
    std::lock_guard lock(m_mutex);
    if (!isAlive(el)) {
        return el.role == AxElement::Role::None ? AxError::IllegalArgument : AxError::InvalidElement;
    }
    // Whatever the request changes, it changes the windows of this element's application.
    if (el.role == AxElement::Role::Window) {
        windowChanged(*win(quint32(el.id)), changeOf(name));
    } else {
        windowsChanged(el.pid);
    }
    switch (el.role) {
    case AxElement::Role::Window:
        return setWindowState(*win(quint32(el.id)), name, value);
    case AxElement::Role::Application: {
        App& a = *appRec(el.pid);
        if (a.removed.contains(name)) {
            return AxError::AttributeUnsupported;
        }
        if (name == AxName::frontmost || name == AxName::hidden) {
            auto b = value.toBoolean();
            if (!b) {
                return AxError::IllegalArgument;
            }
            if (name == AxName::frontmost) {
                // Writing false to frontmost succeeds but leaves the order alone; an application
                // gives way when another is activated, or when it hides or ends.
                if (*b) {
                    setFrontmost(el.pid);
                }
            } else if (*b) {
                hideApp(el.pid);
            } else {
                unhideApp(el.pid);
            }
            return AxError::Success;
        }
        auto it = a.attrs.find(name);
        if (it == a.attrs.end()) {
            return AxError::AttributeUnsupported;
        }
        *it = value;
        return AxError::Success;
    }
    default:
        return AxError::AttributeUnsupported;
    }
}

AxError SimWorld::pressButton(Window& w, const QString& button)
{
    if (button == AxName::closeButton) {
        // This erases the window, so w must not be used afterwards.
        closeWindow(w.number);
    } else if (button == AxName::minimizeButton) {
        setWindowState(w, AxName::minimized, AxValue::boolean(true));
    } else if (button == AxName::fullScreenButton) {
        setWindowState(w, AxName::fullScreen, AxValue::boolean(!w.fullScreen()));
    } else if (button == AxName::zoomButton) {
        // Zoom fills the visible part of the window's screen, and a second press puts it back.
        auto f = w.frame();
        if (!f || m_screens.isEmpty()) {
            return AxError::CannotComplete;
        }
        // A saved frame means that the window counts as zoomed. Moving it in between does not
        // clear this, so the next press still returns it to the frame from before the zoom.
        if (w.beforeZoom) {
            w.setFrame(*w.beforeZoom);
            w.beforeZoom.reset();
        } else {
            const double h = m_screens.first().frame.height();
            const Rect screen = screenFrameFor(*f);
            // screenFrameFor() gives the full frame alone, so the loop looks for the screen with
            // that frame to get its visible part. The full frame remains as the fallback.
            Rect visible = screen;
            for (const ScreenInfo& s : m_screens) {
                if (flipRect(s.frame, h) == screen) {
                    visible = flipRect(s.visibleFrame, h);
                }
            }
            w.beforeZoom = f;
            w.setFrame(visible);
        }
    }
    return AxError::Success;
}

AxError SimWorld::perform(const AxElement& el, const QString& action)
{
    std::lock_guard lock(m_mutex);
    if (!isAlive(el)) {
        return el.role == AxElement::Role::None ? AxError::IllegalArgument : AxError::InvalidElement;
    }
    // The report must come before the action, because pressing the close button erases the window
    // record it is made from.
    if (el.role == AxElement::Role::Window) {
        windowChanged(*win(quint32(el.id)), WindowChange::State);
    } else if (el.role == AxElement::Role::Other) {
        // A button of the window: it may close, minimise, fill or size it.
        windowChanged(*win(quint32(el.id & 0xffffffffu)), WindowChange::State | WindowChange::Geometry);
    } else {
        windowsChanged(el.pid);
    }
    if (el.role == AxElement::Role::Window && action == AxName::raise) {
        Window& w = *win(quint32(el.id));
        // Raising through accessibility also gives the window its application's focus, but does
        // not activate the application.
        raiseInStack(w.number);
        appRec(w.pid)->state.focusedWindow = w.number;
        return AxError::Success;
    }
    if (el.role == AxElement::Role::Other && action == AxName::press) {
        Window& w = *win(quint32(el.id & 0xffffffffu));
        return pressButton(w, kButtons[int(el.id >> 32) - 1]);
    }
    return AxError::ActionUnsupported;
}

AxError SimWorld::hitTest(const AxElement& el, Point p, AxElement* out) const
{
    std::lock_guard lock(m_mutex);
    if (!isAlive(el)) {
        return el.role == AxElement::Role::None ? AxError::IllegalArgument : AxError::InvalidElement;
    }
    if (el.role != AxElement::Role::SystemWide && el.role != AxElement::Role::Application) {
        return AxError::IllegalArgument;
    }
    // The stack runs front to back, so the first window that contains the point is the topmost.
    for (quint32 wid : m_stack) {
        const Window& w = *win(wid);
        const App& a = *appRec(w.pid);
        // When one application is asked, other applications' windows are passed over, so its
        // window is found even where another one covers it.
        if (el.role == AxElement::Role::Application && w.pid != el.pid) {
            continue;
        }
        if (w.minimized() || a.state.hidden || w.desktop != m_desktop) {
            continue;
        }
        if (auto f = w.frame(); f && f->contains(p)) {
            *out = AxElement { AxElement::Role::Window, w.pid, wid };
            return AxError::Success;
        }
    }
    return AxError::NoValue;
}
