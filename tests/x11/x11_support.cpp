/*
 * Runs one X desktop for the whole test program and gives the tests their eyes and hands on it. A
 * static initialiser starts the desktop and sets the environment Qt reads, and a gtest listener
 * puts the desktop back after each test. Queries run command-line tools such as xprop, xwininfo
 * and xrandr through rig() and parse their text; input goes out through xdotool. Waiting is
 * polling: waitUntil keeps the Qt event loop turning between looks, and most other waits here are
 * built on it. All of it follows rig(), so an OnOtherDesktop redirects every helper at once.
 */
#include "x11_support.h"

#include "platform/port/clipboard.h"
#include "platform/x11/x11_platform.h"

#include <QCoreApplication>
#include <QFile>
#include <QRegularExpression>
#include <QThread>
#include <QWidget>

#include <algorithm>
#include <csignal>
#include <cstdlib>

#include <unistd.h>

namespace {

struct Starter {
    X11Rig::Desktop desktop;
    std::string problem;

    Starter()
    {
        // The arguments in /proc/self/cmdline can be read before main() has received them. A run
        // that only lists tests needs no desktop, so none is started and the environment stays as
        // it was.
        QFile cmdline(QStringLiteral("/proc/self/cmdline"));
        if (cmdline.open(QIODevice::ReadOnly) && cmdline.readAll().contains("--gtest_list_tests")) {
            problem = "the program only lists its tests";
            return;
        }
        std::string why;
        if (!desktop.start({}, &why)) {
            problem = why;
            return;
        }
        ::setenv("DISPLAY", desktop.display().c_str(), 1);
        ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    }
};

Starter& starter()
{
    // Built on first call, so it is ready for the static initialiser below whatever the order of
    // the other statics, and it lives until the program exits.
    static Starter s;
    return s;
}

// Every test meets the desktop as the first one did, whichever ran before it in the same program:
// after each test (its fixture gone) the clients it started end, windows other programs opened for
// it close, and the screen is one monitor again.
class DesktopReset : public ::testing::EmptyTestEventListener {
    // What stood before the current test. Only clients and windows that are not in these lists are
    // ended afterwards, so anything started earlier outlives the test.
    std::vector<pid_t> m_clients;
    QList<quint32> m_windows;

    void OnTestStart(const ::testing::TestInfo&) override
    {
        m_clients = rig().clientPids();
        m_windows = clientList();
    }

    void OnTestEnd(const ::testing::TestInfo&) override
    {
        for (pid_t pid : rig().clientPids()) {
            if (std::find(m_clients.begin(), m_clients.end(), pid) == m_clients.end()) {
                rig().endClient(pid);
            }
        }
        // What the program under test started (a terminal, a file manager) is no client of the rig.
        const auto opened = [&] {
            QList<pid_t> pids;
            for (quint32 w : clientList()) {
                // A window without the property gives an empty string and so pid 0. That must be
                // kept out: kill(0, ...) would signal the test program's whole process group. The
                // program's own windows are left alone for the same reason.
                const pid_t pid = pid_t(xprop(w, QStringLiteral("_NET_WM_PID")).toLongLong());
                if (!m_windows.contains(w) && pid > 0 && pid != ::getpid() && !pids.contains(pid)) {
                    pids << pid;
                }
            }
            return pids;
        };
        for (pid_t pid : opened()) {
            ::kill(pid, SIGTERM);
        }
        // Programs get the default wait to close after SIGTERM; the list is then read afresh, so
        // SIGKILL reaches only those that still have a window.
        if (!waitUntil([&] { return opened().isEmpty(); })) {
            for (pid_t pid : opened()) {
                ::kill(pid, SIGKILL);
            }
        }
        // Either order of twoMonitors names a monitor "left", so this one name tells whether the
        // screen was split.
        if (QString::fromStdString(rig().run({ "xrandr", "--listmonitors" }))
                .contains(QLatin1String("left"))) {
            oneMonitor();
        }
        if (QString::fromStdString(rig().run({ "xrandr" })).contains(QLatin1String("malvory-small"))) {
            rigScreen();
        }
    }
};

// Before main(), and so before the application object.
const bool startedEarly = [] {
    // Without a running desktop there is nothing to reset, and the listener's commands would have
    // no display. gtest takes ownership of the appended listener.
    if (starter().desktop.running()) {
        ::testing::UnitTest::GetInstance()->listeners().Append(new DesktopReset);
    }
    return true;
}();

std::string text(const QString& s)
{
    return s.toStdString();
}

} // namespace

namespace {
// Null means the desktop the program started with.
X11Rig::Desktop* otherDesktop = nullptr;
} // namespace

X11Rig::Desktop& rig()
{
    return otherDesktop ? *otherDesktop : starter().desktop;
}

// Overrides nest: each one remembers the desktop it replaced and puts it back, so they must end in
// the reverse order of their making. Only a pointer is kept, so the desktop must outlive the
// override.
OnOtherDesktop::OnOtherDesktop(X11Rig::Desktop& desktop)
    : m_before(otherDesktop)
{
    otherDesktop = &desktop;
}

OnOtherDesktop::~OnOtherDesktop()
{
    otherDesktop = m_before;
}
const std::string& rigProblem()
{
    // Speaks of the program's own desktop even while another is in use; empty when that one
    // started.
    return starter().problem;
}

// The condition is looked at before the clock, so it is tried at least once even with a timeout of
// 0. A slow condition can overrun the timeout, since the deadline is only checked between tries.
bool waitUntil(const std::function<bool()>& cond, int timeoutMs)
{
    const auto until = X11Rig::Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        if (cond()) {
            return true;
        }
        if (X11Rig::Clock::now() > until) {
            return false;
        }
        QThread::msleep(15);
    }
}

void settle(int ms)
{
    // A condition that never holds turns the wait into a plain pause during which Qt events are
    // still handled.
    waitUntil([] { return false; }, ms);
}

// Returns the value alone, or an empty string when the property is missing. Window 0 asks the root
// window. "_NET_WM_PID(CARDINAL) = 1234" gives "1234"; window lists come as
// "_NET_CLIENT_LIST(WINDOW): window id # 0x...", which is why a second separator is tried.
QString xprop(quint32 window, const QString& property)
{
    const std::vector<std::string> args = window
        ? std::vector<std::string> { "xprop", "-id", std::to_string(window), text(property) }
        : std::vector<std::string> { "xprop", "-root", text(property) };
    const QString out = QString::fromStdString(rig().run(args)).trimmed();
    if (out.contains(QLatin1String("not found")) || out.contains(QLatin1String("no such atom"))) {
        return {};
    }
    for (const QString& sep : { QStringLiteral(" = "), QStringLiteral(": ") }) {
        const auto at = out.indexOf(sep);
        if (at >= 0) {
            return out.mid(at + sep.size()).trimmed();
        }
    }
    return {};
}

namespace {

// Picks out the hexadecimal ids and passes over the words around them: "window id # 0x10, 0x1f"
// gives 16 and 31. An empty value gives an empty list.
QList<quint32> windowIds(const QString& value)
{
    QList<quint32> out;
    static const QRegularExpression hex(QStringLiteral("0x[0-9a-fA-F]+"));
    for (auto it = hex.globalMatch(value); it.hasNext();) {
        out << it.next().captured().toUInt(nullptr, 16);
    }
    return out;
}

} // namespace

QList<quint32> clientList()
{
    return windowIds(xprop(0, QStringLiteral("_NET_CLIENT_LIST")));
}

bool bringToFront(quint32 window)
{
    // On a loaded machine the window manager may pass over a request that came while it was still
    // busy with the window's own map: it is asked again until the window is in front.
    return waitUntil([&] {
        xdotool({ QStringLiteral("windowactivate"), QString::number(window) });
        // The inner wait spaces the requests out, up to four seconds each. The outer deadline is
        // checked only between requests, so the whole may run that much longer.
        return waitUntil([&] { return activeWindow() == window; }, 4000);
    });
}

quint32 activeWindow()
{
    const QList<quint32> ids = windowIds(xprop(0, QStringLiteral("_NET_ACTIVE_WINDOW")));
    return ids.isEmpty() ? 0 : ids.first();
}

bool isMinimised(quint32 window)
{
    return xprop(window, QStringLiteral("_NET_WM_STATE")).contains(QLatin1String("_NET_WM_STATE_HIDDEN"));
}

// The window without its decorations, in root coordinates. A label that is not found gives -1, so
// a window that has gone yields a rectangle of negative size and not an error.
QRect clientOf(quint32 window)
{
    const QString info = QString::fromStdString(rig().run({ "xwininfo", "-id", std::to_string(window) }));
    auto number = [&](const QString& label) {
        static const QRegularExpression line(
            QStringLiteral("^\\s*(.+):\\s+(-?\\d+)\\s*$"), QRegularExpression::MultilineOption);
        for (auto it = line.globalMatch(info); it.hasNext();) {
            const auto m = it.next();
            // The whole label must match, which keeps "Absolute upper-left X" apart from "Relative
            // upper-left X".
            if (m.captured(1).trimmed() == label) {
                return m.captured(2).toInt();
            }
        }
        return -1;
    };
    return QRect(number(QStringLiteral("Absolute upper-left X")),
        number(QStringLiteral("Absolute upper-left Y")), number(QStringLiteral("Width")),
        number(QStringLiteral("Height")));
}

QRect frameOf(quint32 window)
{
    const QRect c = clientOf(window);
    const QStringList e = xprop(window, QStringLiteral("_NET_FRAME_EXTENTS")).split(u',', Qt::SkipEmptyParts);
    if (e.size() != 4) {
        return c;
    }
    // The property's order is left, right, top, bottom, unlike the order adjusted() takes. A
    // client at 600,320 of 484x264 with extents 1, 1, 20, 5 has its frame at 599,300 of 486x289.
    const int l = e[0].trimmed().toInt(), r = e[1].trimmed().toInt(), t = e[2].trimmed().toInt(),
              b = e[3].trimmed().toInt();
    return c.adjusted(-l, -t, r, b);
}

QList<quint32> windowsOfPid(pid_t pid)
{
    QList<quint32> out;
    for (quint32 w : clientList()) {
        if (xprop(w, QStringLiteral("_NET_WM_PID")).toLongLong() == pid) {
            out << w;
        }
    }
    return out;
}

// Asks xdotool and not the window manager's client list, so windows it does not manage, such as
// menus, can be found too. Windows of one pixel, and those gone before they were measured, drop
// out by their size.
QList<quint32> shownWindowsOf(pid_t pid)
{
    QList<quint32> out;
    const QString ids = QString::fromStdString(
        rig().run({ "xdotool", "search", "--onlyvisible", "--pid", std::to_string(pid) }));
    for (const QString& id : ids.split(u'\n', Qt::SkipEmptyParts)) {
        const quint32 w = id.trimmed().toUInt();
        const QRect r = w ? clientOf(w) : QRect();
        if (r.width() > 1 && r.height() > 1) {
            out << w;
        }
    }
    return out;
}

// Returns 0 when no dock window shows up in time.
quint32 waitForDockOf(pid_t shell, int timeoutMs)
{
    quint32 dock = 0;
    waitUntil(
        [&] {
            for (quint32 w : windowsOfPid(shell)) {
                if (xprop(w, QStringLiteral("_NET_WM_WINDOW_TYPE"))
                    == QLatin1String("_NET_WM_WINDOW_TYPE_DOCK")) {
                    dock = w;
                    return true;
                }
            }
            return false;
        },
        timeoutMs);
    return dock;
}

quint32 startWindow(const std::vector<std::string>& argv, pid_t* pidOut, int timeoutMs)
{
    // Taken before the program starts, or its window could already be in the list and never count
    // as new. The window is known by being new, not by its pid. On a timeout the result is 0 while
    // pidOut is still set, so the caller can end the client.
    const QList<quint32> before = clientList();
    const pid_t pid = rig().startClient(argv);
    if (pidOut) {
        *pidOut = pid;
    }
    quint32 found = 0;
    // A window of the test's own, shown again meanwhile (the address bar over a file manager), is
    // not the program's.
    const QString self = QString::number(QCoreApplication::applicationPid());
    waitUntil(
        [&] {
            for (quint32 w : clientList()) {
                if (!before.contains(w) && xprop(w, QStringLiteral("_NET_WM_PID")) != self) {
                    found = w;
                    return true;
                }
            }
            return false;
        },
        timeoutMs);
    return found;
}

void xdotool(const QStringList& args)
{
    std::vector<std::string> argv { "xdotool" };
    for (const QString& a : args) {
        argv.push_back(a.toStdString());
    }
    rig().run(argv);
}

bool pointAt(const QWidget* widget, std::optional<QPoint> local)
{
    const QWidget* top = widget->window();
    // Qt may know a position before the X server has put the window there. The pointer goes out
    // only once both agree, or after the timeout, when it moves all the same and the result is
    // false.
    const bool inPlace = waitUntil([&] {
        if (!top->isVisible()) {
            return false;
        }
        const QString info
            = QString::fromStdString(rig().run({ "xwininfo", "-id", std::to_string(top->winId()) }));
        return info.contains(QLatin1String("IsViewable"))
            && clientOf(quint32(top->winId())).topLeft() == top->mapToGlobal(QPoint(0, 0));
    });
    const QPoint at = widget->mapToGlobal(local.value_or(widget->rect().center()));
    xdotool({ QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()) });
    // A second move makes sure there is a motion even if the pointer already stood at the first
    // place; it ends one pixel to the right of the point asked for.
    xdotool({ QStringLiteral("mousemove"), QString::number(at.x() + 1), QString::number(at.y()) });
    return inPlace;
}

std::unique_ptr<X11Backend> openBackend()
{
    return X11Backend::open(QByteArray::fromStdString(rig().display()));
}

void twoMonitors(bool rightIsPrimary, QSize screen)
{
    const std::string left = rightIsPrimary ? "left" : "*left";
    const std::string right = rightIsPrimary ? "*right" : "right";
    // Sizes in millimetres as a 96-dpi monitor would give them.
    const int half = screen.width() / 2;
    // 25.4 mm for 96 pixels, with half the divisor added to round to the nearest: 960 pixels give
    // 254 mm. A 1920x1080 screen thus becomes "960/254x1080/286+0+0" on the left and the same size
    // at "+960+0" on the right. The asterisk in a name marks the primary.
    const auto mm = [](int pixels) { return std::to_string((pixels * 254 + 480) / 960); };
    const std::string size = std::to_string(half) + "/" + mm(half) + "x" + std::to_string(screen.height())
        + "/" + mm(screen.height());
    rig().run({ "xrandr", "--setmonitor", left, size + "+0+0", "screen" });
    rig().run({ "xrandr", "--setmonitor", right, size + "+" + std::to_string(half) + "+0", "none" });
}

namespace {
const std::string smallMode = "malvory-small";
}

void smallScreen(int width, int height)
{
    auto n = [](int v) { return std::to_string(v); };
    // The four horizontal figures, then the four vertical ones, each the visible size followed by
    // sync start, sync end and total. For 1366x768 they are 1366 1440 1576 1784 and 768 771 781
    // 798. The mode must exist before the output can list it, and be listed before it can be
    // chosen.
    rig().run({ "xrandr", "--newmode", smallMode, "85.25", n(width), n(width + 74), n(width + 210),
        n(width + 418), n(height), n(height + 3), n(height + 13), n(height + 30) });
    rig().run({ "xrandr", "--addmode", "screen", smallMode });
    rig().run({ "xrandr", "--output", "screen", "--mode", smallMode });
}

void rigScreen()
{
    // The rig's own mode is the first the output lists.
    const QString modes = QString::fromStdString(rig().run({ "xrandr" }));
    // Only indented lines that begin with a size match, so the screen and output headings are
    // passed over, and so is the small mode, whose name is no size.
    static const QRegularExpression first(
        QStringLiteral("^\\s+(\\d+x\\d+)\\s"), QRegularExpression::MultilineOption);
    const QString size = first.match(modes).captured(1);
    if (!size.isEmpty()) {
        rig().run({ "xrandr", "--output", "screen", "--mode", size.toStdString() });
        rig().run({ "xrandr", "--fb", size.toStdString() });
    }
    // Comes after the switch, because a mode still in use cannot be taken away; the output lets go
    // of it before it is destroyed.
    rig().run({ "xrandr", "--delmode", "screen", smallMode });
    rig().run({ "xrandr", "--rmmode", smallMode });
}

void oneMonitor()
{
    rig().run({ "xrandr", "--delmonitor", "right" });
    rig().run({ "xrandr", "--delmonitor", "left" });
}

void copiedBy(Clipboard& clipboard, std::vector<pid_t>& owners, const std::vector<std::string>& argv)
{
    // Read before the client starts, so that a quick copy is not missed. The pid goes into owners
    // before the assertion, which leaves only this function when it fails; the caller can still
    // end the client.
    const int before = clipboard.changeCount();
    owners.push_back(rig().startClient(argv));
    ASSERT_TRUE(waitUntil([&] { return clipboard.changeCount() != before; }))
        << argv[0] << " took no clipboard";
}

std::optional<ClipboardRead> readClipboard(
    Clipboard& clipboard, const QList<QPair<QString, qint64>>& wanted, int timeoutMs)
{
    // Shared with the callback, which may come after the wait has given up and this function has
    // returned. A timeout gives an empty optional.
    auto result = std::make_shared<std::optional<ClipboardRead>>();
    clipboard.readContents(wanted, [result](ClipboardRead read) { *result = std::move(read); });
    waitUntil([&] { return result->has_value(); }, timeoutMs);
    return *result;
}
