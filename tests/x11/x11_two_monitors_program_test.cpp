// The shell program on a desktop of two monitors side by side, the primary one on the right: the
// root's coordinates start at the left monitor's corner, the shell's at the right one's. What the
// user sees is read off the X server; the pointer and keys go through it (xdotool).
#include "x11_support.h"

#include <QFile>
#include <QTemporaryDir>

#include <optional>

namespace {

std::string describe(const QRect& r)
{
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()).toStdString();
}

// xdotool's absolute move warps the pointer, which the X server reports to no one watching raw
// input; a hand on the mouse moves it. A nudge down and back after the warp is such a move.
void moveTo(QPoint at)
{
    xdotool({ QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()) });
    xdotool({ QStringLiteral("mousemove_relative"), QStringLiteral("--"), QStringLiteral("0"),
        QStringLiteral("1") });
    xdotool({ QStringLiteral("mousemove_relative"), QStringLiteral("--"), QStringLiteral("0"),
        QStringLiteral("-1") });
}

// Where the user grabs a window: the middle of the title bar the window manager draws.
QPoint titleOf(quint32 w)
{
    const QRect f = frameOf(w), c = clientOf(w);
    return QPoint(f.center().x(), f.y() + (c.y() - f.y()) / 2);
}

// Presses on the window's title bar and moves the pointer along the path, a step at a time, each
// step once the window manager has moved the window (or a while has passed).
void dragAlong(quint32 w, const QList<QPoint>& path)
{
    moveTo(titleOf(w));
    settle(100);
    xdotool({ QStringLiteral("mousedown"), QStringLiteral("1") });
    settle(100);
    for (const QPoint& p : path) {
        const QRect before = frameOf(w);
        moveTo(p);
        waitUntil([&] { return frameOf(w) != before; }, 2000);
        settle(80);
    }
    settle(200);
}

void release()
{
    xdotool({ QStringLiteral("mouseup"), QStringLiteral("1") });
}

} // namespace

// Xvfb 2560×800 as two 1280×800 monitors, the primary on the right, an xterm on the right one and
// the shell program started with the environment given.
class X11TwoMonitorsProgram : public ::testing::Test {
protected:
    const QRect left { 0, 0, 1280, 800 };
    const QRect right { 1280, 0, 1280, 800 };
    X11Rig::Desktop wide;
    std::optional<OnOtherDesktop> on;
    QTemporaryDir config;
    quint32 xterm = 0;
    pid_t shell = 0;

    void SetUp() override
    {
        SKIP_WITHOUT_RIG();
        std::string why;
        if (!wide.start({ "--size", "2560x800" }, &why)) {
            GTEST_SKIP() << why;
        }
        on.emplace(wide);
        twoMonitors(true, QSize(2560, 800));
        ASSERT_TRUE(waitUntil([&] {
            return QString::fromStdString(rig().run({ "xrandr", "--listmonitors" }))
                .contains(QLatin1String("*right"));
        }));
        xterm = startWindow({ "xterm", "-geometry", "60x20+1700+300" });
        ASSERT_NE(xterm, 0u);
    }

    void TearDown() override
    {
        if (shell > 0) {
            EXPECT_EQ(rig().endClient(shell, 10000), 0);
        }
        on.reset();
    }

    void startShell(const std::vector<std::string>& environment = {})
    {
        const QString program = config.filePath(QStringLiteral("malvory-copy"));
        ASSERT_TRUE(QFile::copy(QStringLiteral(MALVORY_BINARY), program));
        QFile::setPermissions(program, QFile::permissions(QStringLiteral(MALVORY_BINARY)));
        std::vector<std::string> argv { "env", "-u", "QT_SCALE_FACTOR", "-u", "QT_SCREEN_SCALE_FACTORS",
            "MALVORY_PLATFORM=x11", "QT_QPA_PLATFORM=xcb", "XDG_CONFIG_HOME=" + config.path().toStdString() };
        argv.insert(argv.end(), environment.begin(), environment.end());
        argv.push_back(program.toStdString());
        shell = rig().startClient(argv);
        ASSERT_GT(shell, 0);
        ASSERT_NE(waitForDockOf(shell), 0u) << "the program's bar did not appear as a dock";
    }

    // The bar on a monitor (every monitor has one unless the user says otherwise), at its bottom.
    QRect barOn(const QRect& monitor) const
    {
        for (quint32 w : windowsOfPid(shell)) {
            const QRect r = clientOf(w);
            if (xprop(w, QStringLiteral("_NET_WM_WINDOW_TYPE")) == QLatin1String("_NET_WM_WINDOW_TYPE_DOCK")
                && monitor.contains(r) && r.bottom() == monitor.bottom() && r.width() == monitor.width()) {
                return r;
            }
        }
        return QRect();
    }

    QString strutOf(const QRect& bar) const
    {
        for (quint32 w : windowsOfPid(shell)) {
            if (clientOf(w) == bar) {
                return xprop(w, QStringLiteral("_NET_WM_STRUT_PARTIAL"));
            }
        }
        return {};
    }

    // A window of the program's that was not shown before and is more than a tool tip.
    quint32 opened(const QList<quint32>& before) const
    {
        quint32 found = 0;
        waitUntil(
            [&] {
                for (quint32 w : shownWindowsOf(shell)) {
                    if (!before.contains(w) && clientOf(w).width() > 100) {
                        found = w;
                        return true;
                    }
                }
                return false;
            },
            30000);
        return found;
    }

    // Alt+Tab with the pointer in the middle of each monitor opens a panel inside that monitor.
    void switcherOnEachMonitor()
    {
        const struct {
            const char* monitor;
            QRect rect;
        } monitors[] = { { "left", left }, { "right", right } };
        for (const auto& m : monitors) {
            moveTo(m.rect.center());
            const QList<quint32> before = shownWindowsOf(shell);
            xdotool({ "keydown", "alt", "key", "Tab" });
            const quint32 panel = opened(before);
            EXPECT_NE(panel, 0u) << "the switcher did not open with the pointer on the " << m.monitor
                                 << " monitor";
            if (panel) {
                EXPECT_TRUE(waitUntil([&] { return m.rect.contains(clientOf(panel)); }))
                    << "with the pointer on the " << m.monitor << " monitor the switcher is at "
                    << describe(clientOf(panel));
            }
            xdotool({ "key", "Escape", "keyup", "alt" });
            if (panel) {
                EXPECT_TRUE(waitUntil([&] { return !shownWindowsOf(shell).contains(panel); }));
            }
        }
    }
};

// Each monitor has its bar; Alt+Tab opens where the pointer is, the layout picker at the top middle
// of the right monitor, and the left monitor's left edge snaps to its own left half, above its bar.
TEST_F(X11TwoMonitorsProgram, WithThePrimaryOnTheRightTheSwitcherPickerAndSnapsStayOnTheirMonitor)
{
    startShell();
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_TRUE(waitUntil([&] { return !barOn(right).isEmpty() && !barOn(left).isEmpty(); }))
        << "the bars are at " << describe(barOn(left)) << " and " << describe(barOn(right));
    switcherOnEachMonitor();

    // The top middle of the right monitor: the picker, there.
    ASSERT_TRUE(bringToFront(xterm));
    QList<quint32> before = shownWindowsOf(shell);
    const QPoint title = titleOf(xterm);
    const int middle = right.center().x();
    dragAlong(xterm,
        { QPoint(title.x() + 40, title.y() + 20), QPoint(middle, title.y() - 150), QPoint(middle, 150),
            QPoint(middle, 2) });
    const quint32 picker = opened(before);
    EXPECT_NE(picker, 0u) << "no picker at the top middle of the right monitor";
    if (picker) {
        const QRect r = clientOf(picker);
        EXPECT_TRUE(right.contains(r) && r.top() < 100 && qAbs(r.center().x() - middle) <= 2)
            << "the picker is at " << describe(r);
    }
    // Away from the picker and down: released there, nothing snaps.
    moveTo(QPoint(middle, 500));
    settle(200);
    release();
    if (picker) {
        EXPECT_TRUE(waitUntil([&] { return !shownWindowsOf(shell).contains(picker); }));
    }

    // Across the shared edge without stopping, to the left monitor's left edge: its left half.
    ASSERT_TRUE(bringToFront(xterm));
    const int y = titleOf(xterm).y();
    dragAlong(xterm,
        { QPoint(1500, y), QPoint(1200, y), QPoint(800, y), QPoint(300, y), QPoint(40, y), QPoint(1, y) });
    release();
    const QRect half(0, 0, 640, 800 - barOn(left).height());
    EXPECT_TRUE(waitUntil([&] {
        // xterm keeps whole character cells: never larger, short by less than a cell.
        const QRect f = frameOf(xterm);
        return f.topLeft() == half.topLeft() && half.contains(f) && f.width() > half.width() - 20
            && f.height() > half.height() - 20;
    })) << "the window is at "
        << describe(frameOf(xterm)) << ", not in the left monitor's left half";
}

// Qt gives each monitor a ratio of its own (here from QT_SCREEN_SCALE_FACTORS; a desktop may set it
// per monitor): each bar is as many device pixels high as its monitor's ratio makes Qt's 44, with a
// strut of that height over its own monitor only, and Start and the switcher open inside their
// monitor. At a ratio of two the right monitor has 640 × 400 points: Start gets what the bar leaves.
TEST_F(
    X11TwoMonitorsProgram, WithARatioOfTwoOnTheRightMonitorOnlyEachBarStartAndTheSwitcherStayOnTheirMonitor)
{
    startShell({ "QT_SCREEN_SCALE_FACTORS=left=1;right=2" });
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_TRUE(waitUntil([&] { return barOn(right).height() == 88 && barOn(left).height() == 44; }))
        << "the bars are at " << describe(barOn(left)) << " and " << describe(barOn(right));
    EXPECT_EQ(strutOf(barOn(left)).toStdString(), "0, 0, 0, 44, 0, 0, 0, 0, 0, 0, 0, 1279");
    EXPECT_EQ(strutOf(barOn(right)).toStdString(), "0, 0, 0, 88, 0, 0, 0, 0, 0, 0, 1280, 2559");

    const struct {
        const char* monitor;
        QRect rect;
    } monitors[] = { { "left", left }, { "right", right } };
    for (const auto& m : monitors) {
        const QRect bar = barOn(m.rect);
        ASSERT_FALSE(bar.isEmpty()) << m.monitor;
        const QList<quint32> before = shownWindowsOf(shell);
        // Its Start button is the bar's first, square, at its left end.
        moveTo(QPoint(bar.x() + bar.height() / 2, bar.center().y()));
        xdotool({ QStringLiteral("click"), QStringLiteral("1") });
        const quint32 start = opened(before);
        EXPECT_NE(start, 0u) << "Start did not open from the " << m.monitor << " monitor's bar";
        if (start) {
            EXPECT_TRUE(waitUntil([&] {
                const QRect r = clientOf(start);
                return m.rect.contains(r) && r.bottom() < bar.top();
            })) << "Start of the "
                << m.monitor << " monitor's bar is at " << describe(clientOf(start));
            xdotool({ QStringLiteral("key"), QStringLiteral("Escape") });
            EXPECT_TRUE(waitUntil([&] { return !shownWindowsOf(shell).contains(start); }));
        }
    }
    switcherOnEachMonitor();
}
