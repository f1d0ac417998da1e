// The shell program on a desktop of two monitors side by side, the primary one on the right: the
// root's coordinates start at the left monitor's corner, the shell's at the right one's. What the
// user sees is read off the X server; the pointer and keys go through it (xdotool).
#include "x11_support.h"

#include <QFile>
#include <QTemporaryDir>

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

// Xvfb 2560×800 as two 1280×800 monitors, the primary on the right: each has its bar, Alt+Tab opens
// where the pointer is, the layout picker at the top middle of the right monitor, and the left
// monitor's left edge snaps to its own left half, above its bar.
TEST(X11TwoMonitorsProgram, WithThePrimaryOnTheRightTheSwitcherPickerAndSnapsStayOnTheirMonitor)
{
    SKIP_WITHOUT_RIG();
    X11Rig::Desktop wide;
    std::string why;
    if (!wide.start({ "--size", "2560x800" }, &why)) {
        GTEST_SKIP() << why;
    }
    OnOtherDesktop on(wide);
    twoMonitors(true, QSize(2560, 800));
    const QRect left(0, 0, 1280, 800), right(1280, 0, 1280, 800);
    ASSERT_TRUE(waitUntil([&] {
        return QString::fromStdString(rig().run({ "xrandr", "--listmonitors" }))
            .contains(QLatin1String("*right"));
    }));
    const quint32 xterm = startWindow({ "xterm", "-geometry", "60x20+1700+300" });
    ASSERT_NE(xterm, 0u);

    QTemporaryDir config;
    const QString program = config.filePath(QStringLiteral("malvory-copy"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(MALVORY_BINARY), program));
    QFile::setPermissions(program, QFile::permissions(QStringLiteral(MALVORY_BINARY)));
    const pid_t shell = rig().startClient({ "env", "-u", "QT_SCALE_FACTOR", "MALVORY_PLATFORM=x11",
        "QT_QPA_PLATFORM=xcb", "XDG_CONFIG_HOME=" + config.path().toStdString(), program.toStdString() });
    ASSERT_GT(shell, 0);
    ASSERT_NE(waitForDockOf(shell), 0u) << "the program's bar did not appear as a dock";
    // A bar on each monitor (every monitor has one unless the user says otherwise), at its bottom.
    auto barOn = [&](const QRect& monitor) {
        for (quint32 w : windowsOfPid(shell)) {
            const QRect r = clientOf(w);
            if (xprop(w, QStringLiteral("_NET_WM_WINDOW_TYPE")) == QLatin1String("_NET_WM_WINDOW_TYPE_DOCK")
                && monitor.contains(r) && r.bottom() == monitor.bottom() && r.width() == monitor.width()) {
                return r;
            }
        }
        return QRect();
    };
    EXPECT_TRUE(waitUntil([&] { return !barOn(right).isEmpty() && !barOn(left).isEmpty(); }))
        << "the bars are at " << describe(barOn(left)) << " and " << describe(barOn(right));

    // A window of the program's that was not shown before and is more than a tool tip.
    auto opened = [&](const QList<quint32>& before) {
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
    };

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

    EXPECT_EQ(rig().endClient(shell, 10000), 0);
}
