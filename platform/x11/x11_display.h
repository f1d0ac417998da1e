#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QObject>
#include <QString>

#include <xcb/xcb.h>

#include <array>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class QSocketNotifier;

// The atoms the backend speaks. Interned together at start, one round trip.
enum class Atom {
    NetSupportingWmCheck,
    NetClientList,
    NetClientListStacking,
    NetActiveWindow,
    NetWmPid,
    NetWmName,
    Utf8String,
    NetWmState,
    NetWmStateHidden,
    NetWmStateFullscreen,
    NetWmStateMaximizedVert,
    NetWmStateMaximizedHorz,
    NetWmStateSkipTaskbar,
    NetWmStateSkipPager,
    NetWmStateAbove,
    NetWmStateSticky,
    NetWmStateDemandsAttention,
    NetWmWindowType,
    NetWmWindowTypeNormal,
    NetWmWindowTypeDialog,
    NetWmWindowTypeUtility,
    NetWmWindowTypeToolbar,
    NetWmWindowTypeMenu,
    NetWmWindowTypeSplash,
    NetWmWindowTypeDock,
    NetWmWindowTypeDesktop,
    NetFrameExtents,
    NetWmStrut,
    NetWmStrutPartial,
    NetMoveresizeWindow,
    NetRestackWindow,
    NetCloseWindow,
    NetWmDesktop,
    NetWmIcon,
    WmChangeState,
    WmState,
    MalvoryClock,
    Count
};

// One connection to the X server, shared by every port of the backend.
//
// Threads: xcb itself is thread-safe; the ports add their own lock around what they keep. Events
// are read only on the thread that made this object (the Qt main thread), when the connection's
// socket is readable and before the main loop sleeps (a reply read elsewhere can leave events in
// xcb's queue without the socket waking anyone).
class X11Display : public QObject {
    Q_OBJECT

public:
    // Nothing when the server cannot be reached or lacks what the backend needs; *why says so.
    static std::unique_ptr<X11Display> open(const QByteArray& displayName, QString* why);
    ~X11Display() override;

    xcb_connection_t* connection() const { return m_c; }
    xcb_window_t root() const { return m_root; }
    xcb_screen_t* screen() const { return m_screen; }
    int screenNumber() const { return m_screenNumber; }
    xcb_atom_t atom(Atom a) const { return m_atoms[static_cast<size_t>(a)]; }
    std::optional<Atom> known(xcb_atom_t a) const;
    quint8 randrEventBase() const { return m_randrEventBase; }
    bool hasResourceExtension() const { return m_hasRes; }
    bool hasMonitors() const { return m_hasMonitors; }
    // The base of the X ids of the client that owns an id.
    quint32 clientBase(quint32 xid) const { return xid & ~m_setupIdMask; }
    // What every X request costs here: the number sent, for the bench and the tests.
    quint64 requestsSent() const { return m_requests.load(); }
    void countRequests(int n) { m_requests += n; }

    // Handlers of events, called on the main thread in the order they are added.
    void addEventHandler(std::function<void(const xcb_generic_event_t*)> handler);
    // Called on the main thread once the connection is found broken (the X server went away).
    void addLostHandler(std::function<void()> handler) { m_lostHandlers.append(std::move(handler)); }
    // Reads and handles every event that has arrived. Main thread only; a call elsewhere does nothing.
    void pump();
    bool onMainThread() const;

    // A timestamp of the server's clock now, as window managers want with requests from a pager.
    // 0 (current time) when the server did not answer within a second.
    quint32 serverTime();

    // A client message to the root window, as the window manager expects them.
    void sendToWindowManager(xcb_window_t window, xcb_atom_t type, std::array<quint32, 5> data);
    void flush();

private:
    X11Display() = default;
    void readable();
    // Handles the events xcb has queued, and with readSocket those still on the socket.
    void drain(bool readSocket);

    xcb_connection_t* m_c = nullptr;
    xcb_screen_t* m_screen = nullptr;
    int m_screenNumber = 0;
    xcb_window_t m_root = 0;
    quint32 m_setupIdMask = 0;
    std::array<xcb_atom_t, static_cast<size_t>(Atom::Count)> m_atoms {};
    quint8 m_randrEventBase = 0;
    bool m_hasRes = false;
    bool m_hasMonitors = false;
    std::atomic<quint64> m_requests { 0 };
    QSocketNotifier* m_notifier = nullptr;
    QList<std::function<void(const xcb_generic_event_t*)>> m_handlers;
    QList<std::function<void()>> m_lostHandlers;
    bool m_pumping = false;
    std::chrono::steady_clock::time_point m_lastRead; // of the socket, by pump() or readable()

    // A second connection only for timestamps, so that waiting for its event disturbs no reader of
    // the first.
    std::mutex m_clockLock;
    xcb_connection_t* m_clock = nullptr;
    xcb_window_t m_clockWindow = 0;
};

// A property as the server gave it.
struct XProperty {
    xcb_atom_t type = 0;
    int format = 0;
    QByteArray bytes;

    bool exists() const { return type != 0; }
    // 32-bit items as unsigned: xcb hands them over as they are on the wire, so 0xFFFFFFFF stays
    // 0xFFFFFFFF (Xlib would give a sign-extended long).
    QList<quint32> words() const;
    QString text(xcb_atom_t utf8) const;
};

XProperty takeProperty(xcb_connection_t* c, xcb_get_property_cookie_t cookie);

// The image nearest 48 pixels of a _NET_WM_ICON value (width, height, then ARGB pixels, repeated);
// the null image when it holds none whole.
QImage iconFromWords(const QList<quint32>& words);
