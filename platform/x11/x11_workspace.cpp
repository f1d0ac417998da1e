/*
 * Presents the applications of an X11 desktop as objects that callers can keep, and passes the
 * desktop's changes on to observers. X11Workspace hands out one X11RunningApp per pid through
 * ref(), and each object asks X11Desktop about that pid again whenever a getter needs it. Desktop
 * callbacks registered in the constructor lead to changed() or straight to the window observers.
 * The workspace's lock guards the object table, the observer tables and the id counter, while each
 * object guards its own cached state; observers are called with neither lock held.
 */
#include "platform/x11/x11_workspace.h"

#include "platform/x11/desktop_entries.h"
#include "platform/x11/x11_desktop.h"

#include <QPainter>
#include <QPainterPath>

#include <csignal>
#include <sys/types.h>

namespace {

// Clients without a desktop entry and without _NET_WM_ICON (xclock, xeyes, most old X tools) would
// otherwise get a button with nothing on it: a plain window drawn on a tile stands in, as the
// generic application icon does where every application has one.
QImage genericAppIcon()
{
    // The tile is 56 pixels wide in a 64 pixel image, which leaves a margin of 4. The window on it
    // is 36 by 30 and centred, and its title bar covers the top 8 pixels.
    QImage img(64, 64, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x6E, 0x76, 0x82));
    p.drawRoundedRect(QRectF(4, 4, 56, 56), 12, 12);
    p.setBrush(QColor(0xF2, 0xF4, 0xF7));
    p.drawRoundedRect(QRectF(14, 17, 36, 30), 3, 3);
    p.setBrush(QColor(0x3B, 0x82, 0xF6));
    QPainterPath bar;
    bar.addRoundedRect(QRectF(14, 17, 36, 8), 3, 3);
    p.drawPath(bar);
    p.end();
    return img;
}

// One application of the desktop. Getters read the model afresh; after the application ended they
// give what was last known.
class X11RunningApp : public RunningApplication {
public:
    // Keeps a reference to the desktop and a plain pointer to the catalogue, so both must outlive
    // every object that callers still hold. The catalogue may be null; icon() then goes on to the
    // next source.
    X11RunningApp(X11Desktop& desktop, XdgCatalogue* catalogue, const XApp& app)
        : m_desktop(desktop)
        , m_catalogue(catalogue)
        , m_pid(app.pid)
        , m_last(app)
    {
    }

    void markTerminated()
    {
        std::lock_guard lock(m_lock);
        m_terminated = true;
    }

    qint32 processIdentifier() const override { return m_pid; }

    std::optional<QString> bundleIdentifier() const override
    {
        // The desktop entry's id wins. Without one the window class stands in, with a prefix that
        // keeps it apart from entry ids: class XClock gives "wmclass:XClock".
        const XApp a = current();
        if (!a.desktopId.isEmpty()) {
            return a.desktopId;
        }
        if (!a.wmClass.isEmpty()) {
            return QStringLiteral("wmclass:") + a.wmClass;
        }
        return std::nullopt;
    }

    std::optional<QString> bundlePath() const override
    {
        const XApp a = current();
        return a.desktopPath.isEmpty() ? std::nullopt : std::optional<QString>(a.desktopPath);
    }

    std::optional<QString> localizedName() const override
    {
        const XApp a = current();
        return a.name.isEmpty() ? std::nullopt : std::optional<QString>(a.name);
    }

    QImage icon() const override
    {
        {
            std::lock_guard lock(m_lock);
            if (m_iconRead) {
                return m_icon;
            }
        }
        const XApp a = current();
        QImage img;
        if (!a.desktopPath.isEmpty() && m_catalogue) {
            img = m_catalogue->icon(a.desktopPath);
        }
        if (img.isNull()) {
            if (const xcb_window_t w = m_desktop.mainWindow(m_pid)) {
                img = m_desktop.windowIcon(w);
            }
        }
        if (img.isNull()) {
            // An old X program (xclock) has neither: the theme's icon named after its class, else the
            // theme's icon of a program.
            DesktopEntries::IconSearch finder(DesktopEntries::iconTheme());
            QStringList names;
            if (!a.wmClass.isEmpty()) {
                // Icon names are often lower case where classes are not, so both spellings are
                // tried: XClock, then xclock, then the general name.
                names << a.wmClass << a.wmClass.toLower();
            }
            names << QStringLiteral("application-x-executable");
            for (const QString& name : std::as_const(names)) {
                if (img = finder.find(name); !img.isNull()) {
                    break;
                }
            }
        }
        if (img.isNull()) {
            img = genericAppIcon();
        }
        std::lock_guard lock(m_lock);
        m_icon = img;
        m_iconRead = true;
        return m_icon;
    }

    ActivationPolicy activationPolicy() const override { return current().policy; }

    bool isHidden() const override
    {
        {
            // Only setHidden() raises this flag, so an application whose windows were minimised
            // one by one does not count as hidden.
            std::lock_guard lock(m_lock);
            if (!m_hidden) {
                return false;
            }
        }
        // Hidden until one of its windows shows again, however that came about.
        for (const XWin& w : windows()) {
            // One showing window clears the flag until the next hide(). When no windows are left
            // the loop has nothing to find, and the answer stays true.
            if (!w.hidden) {
                std::lock_guard lock(m_lock);
                m_hidden = false;
                return false;
            }
        }
        return true;
    }

    bool isTerminated() const override
    {
        {
            // The mark is final for this object. The question to the model below covers an
            // application that is gone but was not marked yet.
            std::lock_guard lock(m_lock);
            if (m_terminated) {
                return true;
            }
        }
        return !m_desktop.app(m_pid).has_value();
    }

    // Without a frontmost application the optional is empty and compares unequal to any pid.
    bool isActive() const override { return m_desktop.frontmostPid() == m_pid; }

    PasteKeys pasteKeys() const override
    {
        const XApp a = current();
        // xterm binds nothing to the clipboard by default: Shift+Insert pastes the primary selection.
        if (a.wmClass == QLatin1String("XTerm") || a.wmClass == QLatin1String("UXTerm")) {
            return PasteKeys::shiftInsertPrimary;
        }
        return a.terminal ? PasteKeys::controlShiftV : PasteKeys::standard;
    }

    bool activate(bool allWindows) override
    {
        const std::optional<XApp> a = m_desktop.app(m_pid);
        if (!a || a->windows.isEmpty()) {
            return false;
        }
        // The window last active is taken without a look at the stacking order; zero means that
        // none is known.
        xcb_window_t target = a->lastActive;
        const QList<xcb_window_t> stack = m_desktop.stackingTopFirst();
        if (!target) {
            // Its topmost window that shows, else its topmost.
            for (xcb_window_t w : stack) {
                if (a->windows.contains(w)) {
                    const auto win = m_desktop.window(w);
                    if (win && !win->hidden) {
                        target = w;
                        break;
                    }
                    // The first hit is kept only as a fallback and the search goes on. With the
                    // stack A (hidden), B (showing), top first, A is noted and then B replaces it;
                    // if B were hidden too, A would stay.
                    if (!target) {
                        target = w;
                    }
                }
            }
        }
        // Reached when none of its windows is in the stacking list. The list of windows is not
        // empty here, as that was ruled out at the start.
        if (!target) {
            target = a->windows.first();
        }
        if (allWindows) {
            // Bottom first, so that the order among them stays.
            for (auto it = stack.crbegin(); it != stack.crend(); ++it) {
                // The target is left out because its activation comes last and brings it to the
                // front. With A, B, C from the top and B as target, C and A are raised and then B
                // is activated, which gives B, A, C.
                if (*it != target && a->windows.contains(*it)) {
                    m_desktop.raiseWindow(*it);
                }
            }
        }
        m_desktop.activateWindow(target);
        return true;
    }

    bool hide() override { return setHidden(true); }
    bool unhide() override { return setHidden(false); }

    bool terminate() override
    {
        const QList<XWin> ws = windows();
        for (const XWin& w : ws) {
            m_desktop.closeWindow(w.id);
        }
        // True says that there were windows to close, not that the application has ended; its end
        // arrives later through changed().
        return !ws.isEmpty();
    }

    bool forceTerminate() override
    {
        const std::optional<XApp> a = m_desktop.app(m_pid);
        // A pid from another host means nothing here, and the shell's own process is spared. Zero
        // and negative numbers must not reach kill(), which takes them as process groups or as
        // every process it may signal.
        if (!a || !a->local || a->own || m_pid <= 0) {
            return false;
        }
        // _NET_WM_PID is what a window says of itself; only a process that the X server sees
        // owning one of the windows is killed.
        bool confirmed = false;
        for (xcb_window_t w : a->windows) {
            if (m_desktop.serverPid(w) == m_pid) {
                confirmed = true;
                break;
            }
        }
        return confirmed && ::kill(pid_t(m_pid), SIGKILL) == 0;
    }

private:
    // X has no hiding of an application: its windows are minimised, and shown again by activation.
    bool setHidden(bool hidden)
    {
        const QList<XWin> ws = windows();
        if (ws.isEmpty()) {
            return false;
        }
        for (const XWin& w : ws) {
            // Windows already in the wanted state are passed over, so showing the application
            // again does not activate those that were visible all along.
            if (w.hidden == hidden) {
                continue;
            }
            if (hidden) {
                m_desktop.iconify(w.id);
            } else {
                m_desktop.activateWindow(w.id);
            }
        }
        // The flag is set after the desktop calls, so that the lock is not held across them.
        std::lock_guard lock(m_lock);
        m_hidden = hidden;
        return true;
    }

    XApp current() const
    {
        // The desktop is asked before the lock is taken. When it no longer knows the pid, m_last
        // keeps the values of the last successful read, and names and identifiers remain available
        // after the end.
        std::optional<XApp> a = m_desktop.app(m_pid);
        std::lock_guard lock(m_lock);
        if (a) {
            m_last = *a;
        }
        return m_last;
    }

    QList<XWin> windows() const
    {
        QList<XWin> out;
        const std::optional<XApp> a = m_desktop.app(m_pid);
        if (!a) {
            return out;
        }
        for (xcb_window_t id : a->windows) {
            // A window that went away between the two questions is left out, so the result can be
            // shorter than the application's own list.
            if (auto w = m_desktop.window(id)) {
                out << *w;
            }
        }
        return out;
    }

    X11Desktop& m_desktop;
    XdgCatalogue* m_catalogue;
    const qint32 m_pid;
    // Guards the members below it. They are mutable because const getters refresh the copy, fill
    // the icon and clear the hidden flag.
    mutable std::mutex m_lock;
    mutable XApp m_last;
    mutable QImage m_icon;
    mutable bool m_iconRead = false;
    mutable bool m_hidden = false;
    bool m_terminated = false;
};

} // namespace

X11Workspace::X11Workspace(X11Desktop& desktop, XdgCatalogue* catalogue)
    : m_desktop(desktop)
    , m_catalogue(catalogue)
    , m_alive(std::make_shared<bool>(true))
{
    // The callbacks are not taken back in the destructor. The weak pointer expires together with
    // m_alive, and a callback that comes later returns before it touches this object.
    std::weak_ptr<bool> alive = m_alive;
    m_desktop.addAppsObserver([this, alive](const QList<qint32>& launched, const QList<XApp>& terminated,
                                  std::optional<qint32> activated) {
        if (alive.lock()) {
            changed(launched, terminated, activated);
        }
    });
    m_desktop.addWindowsObserver([this, alive](const QList<qint32>& pids) {
        if (!alive.lock()) {
            return;
        }
        // Only the ids are copied under the lock, and each handler is looked up again just before
        // its call. Handlers run unlocked, so they may add or remove observers without a deadlock;
        // one removed meanwhile yields an empty function and is skipped.
        QList<ObserverId> ids;
        {
            std::lock_guard lock(m_lock);
            ids = m_windowObservers.keys();
        }
        // The hash has no order of its own. Ids only grow, so sorting them calls the observers in
        // the order they registered.
        std::sort(ids.begin(), ids.end());
        for (ObserverId id : std::as_const(ids)) {
            std::function<void(const QList<qint32>&)> fn;
            {
                std::lock_guard lock(m_lock);
                fn = m_windowObservers.value(id);
            }
            if (fn) {
                fn(pids);
            }
        }
    });
    m_desktop.addWindowReportObserver([this, alive](const WindowReport& report) {
        if (!alive.lock()) {
            return;
        }
        QList<ObserverId> ids;
        {
            std::lock_guard lock(m_lock);
            ids = m_reportObservers.keys();
        }
        std::sort(ids.begin(), ids.end());
        for (ObserverId id : std::as_const(ids)) {
            std::function<void(const WindowReport&)> fn;
            {
                std::lock_guard lock(m_lock);
                // An observer removed by an earlier one is not called.
                fn = m_reportObservers.value(id);
            }
            if (fn) {
                fn(report);
            }
        }
    });
}

X11Workspace::~X11Workspace() = default;

AppRef X11Workspace::ref(qint32 pid)
{
    // Asked outside the lock, and on every call: a kept object is returned only while the desktop
    // still knows its pid.
    std::optional<XApp> a = m_desktop.app(pid);
    std::lock_guard lock(m_lock);
    if (auto it = m_refs.constFind(pid); it != m_refs.cend()) {
        if (a) {
            return *it;
        }
        // Gone since: the object stays with those who hold it, marked ended.
        static_cast<X11RunningApp*>(it->get())->markTerminated();
        m_refs.remove(pid);
    }
    if (!a) {
        return nullptr;
    }
    AppRef r = std::make_shared<X11RunningApp>(m_desktop, m_catalogue, *a);
    m_refs.insert(pid, r);
    return r;
}

QList<AppRef> X11Workspace::runningApplications()
{
    QList<AppRef> out;
    for (const XApp& a : m_desktop.apps()) {
        // An application that ended since the list was taken gives null and is left out.
        if (AppRef r = ref(a.pid)) {
            out << r;
        }
    }
    return out;
}

AppRef X11Workspace::frontmostApplication()
{
    const std::optional<qint32> pid = m_desktop.frontmostPid();
    return pid ? ref(*pid) : nullptr;
}

AppRef X11Workspace::applicationWithPid(qint32 pid)
{
    return ref(pid);
}

qint32 X11Workspace::ownPid()
{
    return m_desktop.ownPid();
}

ObserverId X11Workspace::observe(WorkspaceEvent event, std::function<void(const AppRef&)> handler)
{
    std::lock_guard lock(m_lock);
    // All three kinds of observer draw from this one counter, so an id stands in at most one
    // table.
    const ObserverId id = m_nextObserver++;
    m_observers.insert(id, Observer { event, std::move(handler) });
    return id;
}

void X11Workspace::removeObserver(ObserverId id)
{
    std::lock_guard lock(m_lock);
    // The caller does not say which kind the id belongs to; removing it from the other two tables
    // does nothing.
    m_observers.remove(id);
    m_windowObservers.remove(id);
    m_reportObservers.remove(id);
}

std::optional<ObserverId> X11Workspace::observeWindowChanges(
    std::function<void(const QList<qint32>&)> handler)
{
    std::lock_guard lock(m_lock);
    const ObserverId id = m_nextObserver++;
    m_windowObservers.insert(id, std::move(handler));
    return id;
}

std::optional<ObserverId> X11Workspace::observeWindowReports(std::function<void(const WindowReport&)> handler)
{
    std::lock_guard lock(m_lock);
    const ObserverId id = m_nextObserver++;
    m_reportObservers.insert(id, std::move(handler));
    return id;
}

void X11Workspace::changed(
    const QList<qint32>& launched, const QList<XApp>& terminated, std::optional<qint32> activated)
{
    auto tell = [this](WorkspaceEvent event, const AppRef& app) {
        QList<ObserverId> ids;
        {
            std::lock_guard lock(m_lock);
            for (auto it = m_observers.cbegin(); it != m_observers.cend(); ++it) {
                if (it->event == event) {
                    ids << it.key();
                }
            }
        }
        std::sort(ids.begin(), ids.end());
        for (ObserverId id : ids) {
            std::function<void(const AppRef&)> fn;
            {
                std::lock_guard lock(m_lock);
                // An observer removed by an earlier one is not called.
                auto it = m_observers.constFind(id);
                if (it == m_observers.cend()) {
                    continue;
                }
                fn = it->handler;
            }
            fn(app);
        }
    };
    // Endings are told before launches. If a pid is in both lists, its old object has left m_refs
    // by the time ref() runs, and the new application gets a new object.
    for (const XApp& app : terminated) {
        AppRef gone;
        {
            std::lock_guard lock(m_lock);
            gone = m_refs.take(app.pid);
        }
        // Nobody holds a kept object for this pid, or ref() has already dropped it; the reported
        // data then fills a new one, so observers still get its name and identifiers.
        if (!gone) {
            gone = std::make_shared<X11RunningApp>(m_desktop, m_catalogue, app);
        }
        // Marked before the observers hear of it, so isTerminated() is already true inside their
        // handlers.
        static_cast<X11RunningApp*>(gone.get())->markTerminated();
        tell(WorkspaceEvent::DidTerminateApplication, gone);
    }
    for (qint32 pid : launched) {
        // An application that is gone again by now has no object, and its launch is not told.
        if (AppRef r = ref(pid)) {
            tell(WorkspaceEvent::DidLaunchApplication, r);
        }
    }
    if (activated) {
        if (AppRef r = ref(*activated)) {
            tell(WorkspaceEvent::DidActivateApplication, r);
        }
    }
}
