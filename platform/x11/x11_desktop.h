#pragma once

#include "platform/port/workspace.h"
#include "platform/x11/desktop_entries.h"
#include "platform/x11/x11_display.h"

#include <QHash>
#include <QImage>
#include <QList>
#include <QPoint>
#include <QRect>
#include <QSet>
#include <QSize>
#include <QString>

#include <xcb/xcb.h>

#include <array>
#include <functional>
#include <mutex>
#include <optional>

// What a window is for, from _NET_WM_WINDOW_TYPE.
enum class WinKind { Normal, Dialog, Floating, Dock, Desktop, Other };

struct Extents {
    int left = 0;
    int right = 0;
    int top = 0;
    int bottom = 0;
    friend bool operator==(const Extents&, const Extents&) = default;
};

// One managed window (an entry of _NET_CLIENT_LIST) as the model last read it.
struct XWin {
    xcb_window_t id = 0;
    quint64 seq = 0; // first seen, for the launch order of applications
    qint32 pid = 0; // the application it belongs to
    QString title; // _NET_WM_NAME, else WM_NAME
    QString instance; // WM_CLASS
    QString wmClass;
    WinKind kind = WinKind::Normal;
    bool transient = false; // WM_TRANSIENT_FOR names a window
    bool hidden = false; // minimised
    bool fullScreen = false;
    bool maximizedVert = false;
    bool maximizedHorz = false;
    bool skipTaskbar = false;
    // It asks to be looked at: _NET_WM_STATE_DEMANDS_ATTENTION, or the urgency flag of WM_HINTS.
    bool demandsAttention = false;
    bool urgent = false;
    QRect client; // the client area, root coordinates
    Extents extents; // what the window manager draws around it
    std::array<quint32, 12> strut {}; // as _NET_WM_STRUT_PARTIAL; a plain _NET_WM_STRUT fills the first four
    bool hasStrut = false;

    // The frame as the window manager draws it, root coordinates.
    QRect frame() const
    {
        return QRect(client.x() - extents.left, client.y() - extents.top,
            client.width() + extents.left + extents.right, client.height() + extents.top + extents.bottom);
    }

    // Bookkeeping of the model.
    quint32 dirty = ~0u;
    qint32 netPid = 0;
    QString machine;
    QString netName;
    bool hasNetName = false;
    QString wmName;
    bool resAsked = false;
    qint32 resPid = 0;
    xcb_window_t parent = 0; // the window manager's frame around it, once asked
};

// One application: the windows of one process.
struct XApp {
    qint32 pid = 0; // a process id; for windows of another machine or of no known process a number
                    // below every process id, never signalled
    bool local = false; // pid is a process of this machine
    bool own = false; // this process
    QString desktopId;
    QString desktopPath;
    QString name;
    QString wmClass;
    bool terminal = false; // its desktop entry is of the category TerminalEmulator
    QList<xcb_window_t> windows; // in _NET_CLIENT_LIST order
    xcb_window_t lastActive = 0;
    quint64 seq = 0;
    ActivationPolicy policy = ActivationPolicy::Regular;
};

struct XMonitor {
    QString name;
    QRect rect; // root coordinates
    bool primary = false;
    quint32 number = 0;
    friend bool operator==(const XMonitor&, const XMonitor&) = default;
};

// The desktop as X tells it, kept current by events: the windows, their applications, focus,
// stacking and the monitors. A read costs no request unless something changed since the last one;
// then everything that changed is asked for in one batch.
//
// Every member takes the model's lock; a caller that needs several reads to agree holds lock().
class X11Desktop {
public:
    X11Desktop(X11Display& display, XdgCatalogue* catalogue);

    X11Display& display() { return m_d; }
    // Window classes and remote processes remembered now; what has gone is forgotten.
    qsizetype rememberedKeys() const { return m_synthetic.size() + m_entryOfClass.size(); }
    std::unique_lock<std::recursive_mutex> lock() { return std::unique_lock(m_lock); }

    // Brings the model up to date. On the main thread it first handles the events that arrived.
    void sync();

    QList<XApp> apps(); // in launch order
    std::optional<XApp> app(qint32 pid);
    std::optional<XWin> window(xcb_window_t w);
    QList<XWin> windows(); // every managed window, in _NET_CLIENT_LIST order
    QList<xcb_window_t> stackingTopFirst();
    xcb_window_t activeWindow();
    std::optional<qint32> frontmostPid();
    // The main window of an application: its last active one while it lives, else its topmost.
    xcb_window_t mainWindow(qint32 pid);
    QList<XMonitor> monitors(); // the main one first
    // The root position of the first monitor's top-left: the origin of Accessibility coordinates.
    QPoint origin();
    QSize rootSize();
    qint32 ownPid() const { return m_ownPid; }

    void setLastActive(xcb_window_t w);
    // The process of a window's client as the X server knows it (X-Resource), not as the window
    // says; nothing when the server cannot tell.
    std::optional<qint32> serverPid(xcb_window_t w);

    // Called on the main thread after a sync found applications launched, terminated or activated.
    // An ended application is handed over as it was last seen.
    using AppsObserver = std::function<void(
        const QList<qint32>& launched, const QList<XApp>& terminated, std::optional<qint32> activated)>;
    void addAppsObserver(AppsObserver fn) { m_appsObservers.append(std::move(fn)); }
    // Called on the main thread after a sync found windows opened, closed, changed, restacked or
    // focused: the applications they belong (or belonged) to, once per sync.
    void addWindowsObserver(std::function<void(const QList<qint32>& pids)> fn)
    {
        m_windowsObservers.append(std::move(fn));
    }
    // Called on the main thread right after the observers above, with the same changes window by
    // window (and icon changes, which the above leave out).
    void addWindowReportObserver(std::function<void(const WindowReport&)> fn)
    {
        m_windowReportObservers.append(std::move(fn));
    }
    // Called on the main thread after the monitors or another program's docks changed.
    void addScreensObserver(std::function<void()> fn) { m_screensObservers.append(std::move(fn)); }

    // Requests to the window manager, as a pager sends them (source indication 2). None waits.
    void activateWindow(xcb_window_t w);
    void iconify(xcb_window_t w);
    void closeWindow(xcb_window_t w);
    void raiseWindow(xcb_window_t w);
    // Moves the frame's top-left to a root position and/or gives the client area a size.
    void moveResize(xcb_window_t w, std::optional<QPoint> frameOrigin, std::optional<QSize> clientSize);
    void changeState(xcb_window_t w, bool add, Atom first, std::optional<Atom> second = std::nullopt);

    // Synchronous requests, for the few places that must wait for the server.
    quint32 serverTime() { return m_d.serverTime(); }
    // The window's own icon (_NET_WM_ICON), the one nearest 48 pixels; null when it has none.
    QImage windowIcon(xcb_window_t w);

private:
    enum Dirty : quint32 {
        DName = 1,
        DClass = 2,
        DPid = 4,
        DState = 8,
        DType = 16,
        DExtents = 32,
        DStrut = 64,
        DGeometry = 128,
        DHints = 256,
        DAll = 511,
    };
    enum RootDirty : quint32 { RClients = 1, RStacking = 2, RActive = 4, RMonitors = 8 };

    void handle(const xcb_generic_event_t* e);
    void scheduleSync();
    // Reads what changed since the last sync (lock held); whether anything may have to be told.
    bool readChanges(quint64 sentBefore);
    void readRoot();
    // The client taken out of the model, told as gone; the next one.
    QHash<xcb_window_t, XWin>::iterator forget(QHash<xcb_window_t, XWin>::iterator it);
    // What was asked of one window.
    struct WindowAsk {
        xcb_window_t id;
        quint32 bits;
        xcb_get_property_cookie_t netName, wmName, wmClass, pid, machine, state, type, transient, extents,
            strutP, strut, hints;
        xcb_translate_coordinates_cookie_t where;
        xcb_get_geometry_cookie_t geometry;
        std::optional<xcb_query_tree_cookie_t> tree;
    };
    // Asks the server what is dirty of every window, without waiting; takeWindows() reads the answers.
    QList<WindowAsk> askWindows();
    void takeWindows(const QList<WindowAsk>& pending);
    void askServerPids();
    void regroup();
    void readMonitors();
    void announce();
    qint32 syntheticPid(const QString& key);
    std::optional<qint32> frontmostPidLocked();

    X11Display& m_d;
    XdgCatalogue* m_catalogue;
    std::recursive_mutex m_lock;
    qint32 m_ownPid = 0;
    QString m_host;

    quint32 m_rootDirty = RClients | RStacking | RActive | RMonitors;
    bool m_grouping = true;
    bool m_syncPosted = false;
    bool m_announcePending = true;
    bool m_windowsDirty = true; // some window has a dirty bit
    bool m_pidsPending = true; // some window may need the server's word on its process
    quint64 m_seq = 0;
    QList<xcb_window_t> m_clientList;
    // Clients destroyed that the window manager's list may still name: not taken on again.
    QSet<xcb_window_t> m_destroyed;
    QHash<xcb_window_t, XWin> m_windows;
    QHash<xcb_window_t, xcb_window_t> m_frames; // frame -> the client in it
    QList<xcb_window_t> m_stacking; // bottom first
    xcb_window_t m_active = 0;
    xcb_window_t m_activeApplied = 0;
    QHash<qint32, XApp> m_apps;
    QHash<qint32, xcb_window_t> m_lastActive;
    QHash<QString, qint32> m_synthetic;
    qint32 m_syntheticIssued = 0;
    QHash<QString, std::optional<DesktopEntry>> m_entryOfClass;
    QList<XMonitor> m_monitors;
    QSize m_rootSize;

    // What the last announcement told, to tell only changes.
    QHash<qint32, XApp> m_announcedApps;
    std::optional<qint32> m_announcedFront;
    QByteArray m_screenSignature;

    QList<AppsObserver> m_appsObservers;
    QList<std::function<void()>> m_screensObservers;
    QList<std::function<void(const QList<qint32>&)>> m_windowsObservers;
    QList<std::function<void(const WindowReport&)>> m_windowReportObservers;
    // What changed since the last announcement: windows (their application is known only after
    // grouping), and applications whose windows went.
    QSet<xcb_window_t> m_touched;
    QSet<qint32> m_changedPids;
    // The same window by window: what changed of each window not yet told (its application is
    // known only after grouping), and the told-to-be report with applications known.
    QHash<xcb_window_t, WindowChanges> m_windowChanges;
    WindowReport m_report;
};
