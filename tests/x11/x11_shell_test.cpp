// The shell itself (bar manager, bars, snapping) on the X11 backend, against real clients: the
// simulated desktop lends its virtual clock and settings, X11 gives every window-facing port.
#include "bar/bar_test_support.h"
#include "x11_desktop_test.h"
#include "x11_support.h"

#include "main/app/switcher_deps.h"
#include "main/bar/bar_manager.h"
#include "main/bar/pins.h"
#include "main/bar/taskbar.h"
#include "main/bar/tasks/more_button.h"
#include "main/bar/tasks/task_button.h"
#include "main/bar/tasks/window_scan.h"
#include "main/bar/tray/tray.h"
#include "main/bar/tray/tray_buttons.h"
#include "main/core/settings.h"
#include "main/core/theme_symbol.h"
#include "main/core/window_model.h"
#include "main/settings/settings_window.h"
#include "main/snap/snapper.h"
#include "main/start/start_controller.h"
#include "main/switch/switcher.h"
#include "platform/linux/icon_theme_choice.h"
#include "platform/sim/sim_desktop.h"
#include "platform/x11/x11_platform.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QCursor>
#include <QDir>
#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QSet>
#include <QSlider>
#include <QTemporaryDir>
#include <QToolTip>

#include <csignal>

namespace {

struct X11ShellTest : X11DesktopTest {
    std::unique_ptr<Snapper> snapper;
    std::unique_ptr<BarManager> manager;

    void SetUp() override
    {
        X11DesktopTest::SetUp();
        if (!ready()) {
            return;
        }
        Settings::setSnapAssist(false);
    }

    void TearDown() override
    {
        if (manager) {
            manager->stop();
        }
        manager.reset();
        snapper.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void startShell()
    {
        snapper = std::make_unique<Snapper>(SnapPorts::of(platform()));
        snapper->installHotKeys();
        manager = std::make_unique<BarManager>(platform());
        manager->start();
        advance(0);
    }

    // Virtual time for the shell's timers; real time for X to answer in between.
    void advance(double seconds)
    {
        QCoreApplication::processEvents();
        sim.scheduler().advance(seconds);
        sim.scheduler().runPending();
        QCoreApplication::processEvents();
    }

    // The window manager has the window once startWindow returns; the backend learns of it from X's
    // events, which a loaded machine may deliver a little later. The heartbeat counts from then.
    bool knownToTheBackend(pid_t pid)
    {
        return waitUntil([&] { return backend->workspace().applicationWithPid(qint32(pid)) != nullptr; });
    }

    // The backend learns of a closed window from X events, which may come late on a loaded machine.
    bool goneFromTheBackend(pid_t pid)
    {
        return waitUntil([&] { return backend->workspace().applicationWithPid(qint32(pid)) == nullptr; });
    }

    bool waitFor(const std::function<bool()>& cond, int timeoutMs = 10000)
    {
        return waitUntil(
            [&] {
                sim.scheduler().runPending();
                return cond();
            },
            timeoutMs);
    }

    // The titles of the windows behind the first bar's task buttons, "a+b" for a group.
    QStringList buttons(int bar = 0) const
    {
        QStringList out;
        if (!manager || manager->bars().size() <= bar) {
            return out;
        }
        for (QWidget* view : manager->bars()[bar]->arrangedTasks()) {
            if (auto* button = qobject_cast<TaskButton*>(view)) {
                QStringList group;
                for (const auto& item : button->items()) {
                    group << item->title;
                }
                out << group.join(u'+');
            }
        }
        return out;
    }

    TaskButton* button(const QString& title) const { return windowButton(manager->bars()[0], title); }

    // A real click, where a user would click: through the X server.
    void click(QWidget* w)
    {
        EXPECT_TRUE(pointAt(w)) << "X never showed the window where Qt placed it";
        xdotool({ QStringLiteral("click"), QStringLiteral("1") });
    }

    QList<quint32> panels() const
    {
        QList<quint32> out;
        for (Taskbar* bar : manager->bars()) {
            out << quint32(bar->panel()->winId());
        }
        return out;
    }

    static bool nearly(const QRect& got, const QRect& want, int cells = 20)
    {
        // xterm sizes itself in whole character cells: never larger, less by up to a cell.
        return got.topLeft() == want.topLeft() && got.width() <= want.width() && got.height() <= want.height()
            && got.width() > want.width() - cells && got.height() > want.height() - cells;
    }

    static QString describe(const QRect& r)
    {
        return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
    }
};

} // namespace

TEST_F(X11ShellTest, TheBarIsADockWithItsStrutAndAMaximisedXtermEndsAboveIt)
{
    startShell();
    ASSERT_EQ(manager->bars().size(), 1);
    const quint32 panel = panels().first();
    EXPECT_TRUE(waitFor([&] {
        return xprop(panel, QStringLiteral("_NET_WM_WINDOW_TYPE"))
            == QLatin1String("_NET_WM_WINDOW_TYPE_DOCK");
    }));
    EXPECT_TRUE(waitFor([&] { return clientOf(panel) == QRect(0, 1036, 1920, 44); }))
        << describe(clientOf(panel)).toStdString();
    const quint32 xterm = startWindow({ "xterm" });
    ASSERT_NE(xterm, 0u);
    rig().run({ "wmctrl", "-i", "-r", std::to_string(xterm), "-b", "add,maximized_vert,maximized_horz" });
    EXPECT_TRUE(waitFor([&] {
        const QRect f = frameOf(xterm);
        return f.height() > 900 && f.y() + f.height() <= 1036;
    })) << describe(frameOf(xterm)).toStdString();
}

// The bar-height slider dragged in the settings window: the same bar window grows where it stands,
// its strut with it, and a maximised xterm is kept above the taller bar.
TEST_F(X11ShellTest, DraggingTheBarHeightSliderGrowsTheSameBarWindowAndItsStrut)
{
    startShell();
    ASSERT_EQ(manager->bars().size(), 1);
    const quint32 panel = panels().first();
    ASSERT_TRUE(waitFor([&] { return clientOf(panel) == QRect(0, 1036, 1920, 44); }))
        << describe(clientOf(panel)).toStdString();
    const quint32 xterm = startWindow({ "xterm" });
    ASSERT_NE(xterm, 0u);
    rig().run({ "wmctrl", "-i", "-r", std::to_string(xterm), "-b", "add,maximized_vert,maximized_horz" });
    ASSERT_TRUE(waitFor([&] { return frameOf(xterm).height() > 900; }));

    SettingsWindow settings;
    settings.build();
    auto* height = settings.window()->findChild<QSlider*>(QStringLiteral("barHeight"));
    ASSERT_NE(height, nullptr);
    for (int step = 0; step < 16; ++step) {
        height->setValue(height->value() + 1);
        advance(0.02);
    }
    advance(0.2);

    EXPECT_EQ(panels(), QList<quint32> { panel }) << "the bar's window was made again";
    EXPECT_TRUE(waitFor([&] { return clientOf(panel) == QRect(0, 1020, 1920, 60); }))
        << describe(clientOf(panel)).toStdString();
    EXPECT_TRUE(waitFor([&] {
        return xprop(panel, QStringLiteral("_NET_WM_STRUT_PARTIAL"))
            == QLatin1String("0, 0, 0, 60, 0, 0, 0, 0, 0, 0, 0, 1919");
    })) << xprop(panel, QStringLiteral("_NET_WM_STRUT_PARTIAL")).toStdString();
    EXPECT_TRUE(waitFor([&] {
        const QRect f = frameOf(xterm);
        return f.height() > 900 && f.y() + f.height() <= 1020;
    })) << describe(frameOf(xterm)).toStdString();
}

TEST_F(X11ShellTest, OnTwoMonitorsEveryMonitorHasADockAndMaximisedWindowsStayClear)
{
    twoMonitors();
    ASSERT_TRUE(waitUntil([&] { return backend->screens().screens().size() == 2; }));
    Settings::setAllMonitors(true);
    startShell();
    ASSERT_EQ(manager->bars().size(), 2);
    const QList<quint32> ids = panels();
    EXPECT_TRUE(waitFor([&] {
        return clientOf(ids[0]) == QRect(0, 1036, 960, 44) && clientOf(ids[1]) == QRect(960, 1036, 960, 44);
    })) << describe(clientOf(ids[0])).toStdString()
        << " " << describe(clientOf(ids[1])).toStdString();
    for (quint32 id : ids) {
        EXPECT_EQ(
            xprop(id, QStringLiteral("_NET_WM_WINDOW_TYPE")), QStringLiteral("_NET_WM_WINDOW_TYPE_DOCK"));
        EXPECT_TRUE(waitFor([&] {
            return xprop(id, QStringLiteral("_NET_WM_DESKTOP")) == QLatin1String("4294967295");
        })) << std::hex
            << id << " of " << ids[0] << "," << ids[1] << " "
            << rig().run({ "xprop", "-id", std::to_string(id) });
    }
    EXPECT_EQ(xprop(ids[1], QStringLiteral("_NET_WM_STRUT_PARTIAL")),
        QStringLiteral("0, 0, 0, 44, 0, 0, 0, 0, 0, 0, 960, 1919"));
    const quint32 xterm = startWindow({ "xterm", "-geometry", "80x24+1100+100" });
    ASSERT_NE(xterm, 0u);
    rig().run({ "wmctrl", "-i", "-r", std::to_string(xterm), "-b", "add,maximized_vert,maximized_horz" });
    EXPECT_TRUE(waitFor([&] {
        const QRect f = frameOf(xterm);
        return f.x() == 960 && f.height() > 900 && f.y() + f.height() <= 1036;
    })) << describe(frameOf(xterm)).toStdString();
}

// Accessibility coordinates start at the primary monitor's corner, X's at the root's: a panel placed
// without that offset would open on the left monitor.
TEST_F(X11ShellTest, WithThePrimaryMonitorOnTheRightTheBarAndStartStandOnIt)
{
    twoMonitors(true);
    ASSERT_TRUE(waitUntil([&] { return backend->screens().screens().size() == 2; }));
    // Qt learns of the new primary monitor from its own RandR events.
    ASSERT_TRUE(waitUntil([&] { return QGuiApplication::primaryScreen()->geometry().x() == 960; }));
    Settings::setAllMonitors(false);
    startShell();
    ASSERT_EQ(manager->bars().size(), 1);
    const QList<quint32> ids = panels();
    ASSERT_EQ(ids.size(), 1);
    EXPECT_TRUE(waitFor([&] { return clientOf(ids[0]) == QRect(960, 1036, 960, 44); }))
        << describe(clientOf(ids[0])).toStdString();
    // The Start menu stands on the bar's window as Qt knows it, which follows the server's answer.
    ASSERT_TRUE(
        waitFor([&] { return manager->primary()->panel()->geometry() == QRect(960, 1036, 960, 44); }));
    StartController* start = manager->primary()->startCtl();
    start->toggle();
    const quint32 startWindow = quint32(start->panel()->winId());
    EXPECT_TRUE(waitFor([&] {
        const QRect f = clientOf(startWindow);
        return f.x() == 960 + 8 && f.bottom() + 1 == 1036 - 6;
    })) << describe(clientOf(startWindow)).toStdString();
    start->close();
}

// The switcher opens on the monitor under the pointer, whichever monitor is the primary one, and
// its panel lies inside that monitor: Qt places it from the root's corner, the shell's coordinates
// start at the primary monitor's.
TEST_F(X11ShellTest, WithThePrimaryMonitorOnTheRightTheSwitcherOpensWhereThePointerIs)
{
    twoMonitors(true);
    ASSERT_TRUE(waitUntil([&] { return backend->screens().screens().size() == 2; }));
    ASSERT_TRUE(waitUntil([&] { return QGuiApplication::primaryScreen()->geometry().x() == 960; }));
    pid_t pid = 0;
    ASSERT_NE(startWindow({ "xterm", "-T", "one" }, &pid), 0u);
    ASSERT_TRUE(knownToTheBackend(pid));
    WindowScan scan(WindowScan::Ports::of(platform()));
    SwitcherDeps deps = shellSwitcherDeps();
    deps.windows = [&scan] { return scan.list(true); };
    Switcher sw(deps);
    const struct {
        int x;
        const char* monitor;
        QRect root;
    } cases[] = { { 300, "left", QRect(0, 0, 960, 1080) }, { 1500, "right", QRect(960, 0, 960, 1080) } };
    for (const auto& c : cases) {
        xdotool({ QStringLiteral("mousemove"), QString::number(c.x), QStringLiteral("500") });
        ASSERT_TRUE(waitUntil([&] { return QCursor::pos().x() == c.x; }));
        const std::optional<ScreenInfo> screen = sw.screenInUse();
        ASSERT_TRUE(screen.has_value());
        EXPECT_EQ(screen->name, QString::fromLatin1(c.monitor)) << c.x;
        sw.step(false, 0, true);
        ASSERT_TRUE(sw.isOpen()) << c.monitor;
        ASSERT_TRUE(sw.panel());
        const quint32 window = quint32(sw.panel()->winId());
        EXPECT_TRUE(waitFor([&] {
            const QRect f = clientOf(window);
            return !f.isEmpty() && c.root.contains(f);
        })) << c.monitor
            << " " << describe(clientOf(window)).toStdString();
        sw.cancel();
    }
    rig().endClient(pid);
}

TEST_F(X11ShellTest, TheButtonsAreTheRealClientsWithinOneHeartbeat)
{
    Settings::setGroupByApp(true);
    startShell();
    EXPECT_EQ(buttons(), QStringList());
    pid_t first = 0, second = 0;
    ASSERT_NE(startWindow({ "xterm", "-T", "one" }, &first), 0u);
    ASSERT_TRUE(knownToTheBackend(first));
    advance(0.7);
    EXPECT_EQ(buttons(), QStringList { QStringLiteral("one") });
    // Two xterms are two processes with one identifier: one button.
    ASSERT_NE(startWindow({ "xterm", "-T", "two" }, &second), 0u);
    ASSERT_TRUE(knownToTheBackend(second));
    advance(0.7);
    EXPECT_EQ(buttons(), QStringList { QStringLiteral("one+two") });
    // Closing a window takes it off within a heartbeat.
    rig().endClient(first);
    ASSERT_TRUE(waitUntil([&] { return windowsOfPid(first).isEmpty(); }));
    ASSERT_TRUE(goneFromTheBackend(first));
    advance(0.7);
    EXPECT_EQ(buttons(), QStringList { QStringLiteral("two") });
    rig().endClient(second);
    ASSERT_TRUE(waitUntil([&] { return windowsOfPid(second).isEmpty(); }));
    ASSERT_TRUE(goneFromTheBackend(second));
    advance(0.7);
    EXPECT_EQ(buttons(), QStringList());
}

TEST_F(X11ShellTest, ARealXtermsNewTitleIsDrawnOnItsOwnButton)
{
    Settings::setGroupByApp(false);
    Settings::setShowTitles(true);
    startShell();
    pid_t first = 0, second = 0;
    const quint32 window = startWindow({ "xterm", "-T", "one" }, &first);
    ASSERT_NE(window, 0u);
    ASSERT_NE(startWindow({ "xterm", "-T", "two" }, &second), 0u);
    ASSERT_TRUE(knownToTheBackend(first) && knownToTheBackend(second));
    advance(0.7);
    ASSERT_TRUE(waitFor([&] {
        return buttons() == QStringList { QStringLiteral("one"), QStringLiteral("two") };
    })) << buttons().join(u',').toStdString();
    TaskButton* retitled = button(QStringLiteral("one"));
    TaskButton* other = button(QStringLiteral("two"));
    ASSERT_TRUE(retitled && other);

    // What a program does to retitle its window, from outside it.
    xdotool({ QStringLiteral("set_window"), QStringLiteral("--name"), QStringLiteral("renamed"),
        QString::number(window) });
    // No heartbeat passes: the report alone brings it.
    EXPECT_TRUE(waitFor([&] { return retitled->title().trimmed() == QStringLiteral("renamed"); }))
        << retitled->title().toStdString();
    EXPECT_EQ(button(QStringLiteral("renamed")), retitled);
    EXPECT_EQ(button(QStringLiteral("two")), other);
    EXPECT_EQ(other->title().trimmed(), QStringLiteral("two"));
}

// A real xterm that sets its urgency flag, as a program does to be looked at, flashes its own
// button; clearing the flag stops it. Without a heartbeat: the report alone brings both.
TEST_F(X11ShellTest, AnXtermAskingForAttentionFlashesItsOwnButtonUntilItStops)
{
    Settings::setGroupByApp(false);
    startShell();
    pid_t first = 0, second = 0;
    const quint32 asks = startWindow({ "xterm", "-T", "asks" }, &first);
    ASSERT_NE(asks, 0u);
    const quint32 quiet = startWindow({ "xterm", "-T", "quiet" }, &second);
    ASSERT_NE(quiet, 0u);
    ASSERT_TRUE(knownToTheBackend(first) && knownToTheBackend(second));
    ASSERT_TRUE(bringToFront(quiet));
    advance(0.7);
    ASSERT_TRUE(waitFor([&] { return button(QStringLiteral("asks")) && button(QStringLiteral("quiet")); }))
        << buttons().join(u',').toStdString();
    auto flashes = [&](const char* title) {
        TaskButton* b = button(QString::fromLatin1(title));
        return b && b->isFlashingLook();
    };
    EXPECT_FALSE(flashes("asks"));

    xdotool({ QStringLiteral("set_window"), QStringLiteral("--urgency"), QStringLiteral("1"),
        QString::number(asks) });
    EXPECT_TRUE(waitFor([&] { return flashes("asks"); }))
        << rig().run({ "xprop", "-id", std::to_string(asks), "WM_HINTS", "_NET_WM_STATE" });
    EXPECT_FALSE(flashes("quiet"));

    xdotool({ QStringLiteral("set_window"), QStringLiteral("--urgency"), QStringLiteral("0"),
        QString::number(asks) });
    EXPECT_TRUE(waitFor([&] { return !flashes("asks"); }))
        << rig().run({ "xprop", "-id", std::to_string(asks), "WM_HINTS", "_NET_WM_STATE" });
    EXPECT_NE(button(QStringLiteral("asks")), nullptr);

    // Asking again, then brought to the front: the flag stays set (xterm leaves it), the flash ends.
    xdotool({ QStringLiteral("set_window"), QStringLiteral("--urgency"), QStringLiteral("1"),
        QString::number(asks) });
    ASSERT_TRUE(waitFor([&] { return flashes("asks"); }));
    ASSERT_TRUE(bringToFront(asks));
    EXPECT_TRUE(waitFor([&] { return !flashes("asks"); }))
        << rig().run({ "xprop", "-id", std::to_string(asks), "WM_HINTS", "_NET_WM_STATE" });
}

TEST_F(X11ShellTest, AClickRaisesTheWindowAndTheNextMinimisesIt)
{
    Settings::setGroupByApp(false);
    startShell();
    const quint32 lower = startWindow({ "xterm", "-T", "lower", "-geometry", "80x24+100+100" });
    const quint32 upper = startWindow({ "xterm", "-T", "upper", "-geometry", "80x24+150+150" });
    ASSERT_TRUE(lower && upper);
    ASSERT_TRUE(bringToFront(upper));
    advance(0.7);
    TaskButton* b = button(QStringLiteral("lower"));
    ASSERT_TRUE(b) << buttons().join(u',').toStdString();

    click(b);
    EXPECT_TRUE(waitFor([&] { return activeWindow() == lower; }));
    // Above the other xterm (the bars, docks, stay above both).
    EXPECT_TRUE(waitFor([&] {
        const QString stack = xprop(0, QStringLiteral("_NET_CLIENT_LIST_STACKING"));
        return stack.indexOf(QStringLiteral("0x%1").arg(lower, 0, 16))
            > stack.indexOf(QStringLiteral("0x%1").arg(upper, 0, 16));
    })) << xprop(0, QStringLiteral("_NET_CLIENT_LIST_STACKING")).toStdString();
    EXPECT_FALSE(isMinimised(lower));

    // The refresh that follows the click knows the window is in front now.
    advance(0.2);
    b = button(QStringLiteral("lower"));
    ASSERT_TRUE(b);
    click(b);
    EXPECT_TRUE(waitFor([&] { return isMinimised(lower); }));

    // And once more: back it comes.
    advance(0.2);
    b = button(QStringLiteral("lower"));
    ASSERT_TRUE(b);
    click(b);
    EXPECT_TRUE(waitFor([&] { return !isMinimised(lower) && activeWindow() == lower; }));
}

TEST_F(X11ShellTest, ControlOptionLeftSnapsTheActiveXtermToTheLeftHalf)
{
    startShell();
    const quint32 xterm = startWindow({ "xterm", "-geometry", "80x24+500+300" });
    ASSERT_NE(xterm, 0u);
    ASSERT_TRUE(bringToFront(xterm));
    xdotool({ QStringLiteral("key"), QStringLiteral("ctrl+alt+Left") });
    // The usable area: the monitor less the 44-point bar at the bottom.
    EXPECT_TRUE(waitFor([&] { return nearly(frameOf(xterm), QRect(0, 0, 960, 1036)); }))
        << describe(frameOf(xterm)).toStdString();
    xdotool({ QStringLiteral("key"), QStringLiteral("ctrl+alt+Right") });
    EXPECT_TRUE(waitFor([&] { return nearly(frameOf(xterm), QRect(960, 0, 960, 1036)); }))
        << describe(frameOf(xterm)).toStdString();
}

TEST_F(X11ShellTest, ControlOptionLeftSnapsOnTheRightMonitorOfTwo)
{
    twoMonitors();
    ASSERT_TRUE(waitUntil([&] { return backend->screens().screens().size() == 2; }));
    Settings::setAllMonitors(true);
    startShell();
    const quint32 xterm = startWindow({ "xterm", "-geometry", "60x20+1200+300" });
    ASSERT_NE(xterm, 0u);
    ASSERT_TRUE(bringToFront(xterm));
    xdotool({ QStringLiteral("key"), QStringLiteral("ctrl+alt+Left") });
    EXPECT_TRUE(waitFor([&] { return nearly(frameOf(xterm), QRect(960, 0, 480, 1036)); }))
        << describe(frameOf(xterm)).toStdString();
}

TEST_F(X11ShellTest, TheStartMenuSearchesStartsAnXtermCalculatesAndClosesOnEscapeOrAClickOutside)
{
    startShell();
    Taskbar* bar = manager->primary();
    StartController* start = bar->startCtl();
    auto firstRow = [&]() -> StartResult {
        const int row = start->selectedRow();
        return row < 0 ? StartResult { StartResult::Kind::header, {}, {}, {}, {} } : start->results()[row];
    };
    auto openByClick = [&] {
        advance(StartController::reopenGuard + 0.05);
        click(bar->startButton());
        return waitFor([&] { return start->panel()->isVisible(); });
    };

    ASSERT_TRUE(openByClick());
    const QRect panel = start->panel()->geometry();
    EXPECT_EQ(panel.x(), bar->panel()->geometry().x() + 8);
    EXPECT_EQ(panel.bottom() + 1, bar->panel()->geometry().y() - 6);

    // Typing reaches the search field through the server; the xterm application comes first.
    xdotool({ QStringLiteral("type"), QStringLiteral("xterm") });
    ASSERT_TRUE(waitFor([&] { return start->search()->text() == QLatin1String("xterm"); }));
    const StartResult xtermRow = firstRow();
    EXPECT_EQ(xtermRow.kind, StartResult::Kind::app);
    EXPECT_TRUE(xtermRow.title.contains(QLatin1String("xterm"), Qt::CaseInsensitive))
        << xtermRow.title.toStdString();
    const QList<quint32> before = clientList();
    xdotool({ QStringLiteral("key"), QStringLiteral("Return") });
    quint32 started = 0;
    EXPECT_TRUE(waitFor([&] {
        for (quint32 w : clientList()) {
            if (!before.contains(w)) {
                started = w;
            }
        }
        return started != 0;
    }));
    EXPECT_FALSE(start->panel()->isVisible());
    if (started) {
        const pid_t pid = pid_t(xprop(started, QStringLiteral("_NET_WM_PID")).toInt());
        if (pid > 0) {
            ::kill(pid, SIGTERM); // the xterm this test started
            waitUntil([&] { return !clientList().contains(started); });
        }
    }

    ASSERT_TRUE(openByClick());
    xdotool({ QStringLiteral("type"), QStringLiteral("2+3*4") });
    EXPECT_TRUE(waitFor([&] { return firstRow().title == QLatin1String("= 14"); }))
        << firstRow().title.toStdString();
    xdotool({ QStringLiteral("key"), QStringLiteral("Escape") });
    ASSERT_TRUE(waitFor([&] { return start->search()->text().isEmpty(); }));
    xdotool({ QStringLiteral("key"), QStringLiteral("Escape") });
    EXPECT_TRUE(waitFor([&] { return !start->panel()->isVisible(); }));

    // A click on the bare desktop, which takes the focus from no window.
    ASSERT_TRUE(openByClick());
    xdotool({ QStringLiteral("mousemove"), QStringLiteral("1500"), QStringLiteral("200"),
        QStringLiteral("click"), QStringLiteral("1") });
    EXPECT_TRUE(waitFor([&] { return !start->panel()->isVisible(); }));
}

// Tips show on hover through the X server, though the bar never becomes the active window.
TEST_F(X11ShellTest, ATipAppearsOverTheStartButtonAndOverATaskButton)
{
    pid_t pid = 0;
    ASSERT_NE(startWindow({ "xterm", "-T", "tipped" }, &pid), 0u);
    ASSERT_TRUE(knownToTheBackend(pid));
    startShell();
    advance(0.7);
    TaskButton* task = button(QStringLiteral("tipped"));
    ASSERT_TRUE(task) << buttons().join(u',').toStdString();
    for (QWidget* target :
        { static_cast<QWidget*>(manager->primary()->startButton()), static_cast<QWidget*>(task) }) {
        QToolTip::hideText();
        ASSERT_TRUE(pointAt(target));
        // Qt's tip delay runs on real time.
        EXPECT_TRUE(waitUntil([&] { return QToolTip::isVisible() && QToolTip::text() == target->toolTip(); }))
            << target->toolTip().toStdString();
    }
    QToolTip::hideText();
    xdotool({ QStringLiteral("mousemove"), QStringLiteral("960"), QStringLiteral("400") });
    rig().endClient(pid);
}

// The folder's menu, whatever it does, leaves the bar's timers running: a window opened after the
// click gets its button within a heartbeat.
TEST_F(X11ShellTest, AfterAClickOnAPinnedFolderTheBarStillShowsANewXterm)
{
    QTemporaryDir home;
    const QString folder = home.filePath(QStringLiteral("Projects"));
    QDir().mkpath(folder);
    Pins(Pins::Ports::of(platform())).add({ folder });
    startShell();
    QList<QWidget*> pins;
    for (QWidget* view : manager->primary()->arrangedPins()) {
        if (qobject_cast<PinButton*>(view)) {
            pins << view;
        }
    }
    ASSERT_EQ(pins.size(), 1);
    struct Released : QObject {
        bool seen = false;
        bool eventFilter(QObject*, QEvent* e) override
        {
            seen = seen || e->type() == QEvent::MouseButtonRelease;
            return false;
        }
    } released;
    pins[0]->installEventFilter(&released);
    click(pins[0]);
    ASSERT_TRUE(waitFor([&] { return released.seen; }));
    pins[0]->removeEventFilter(&released);
    // Away from the bar: a menu that does show closes, as a click elsewhere closes it.
    xdotool({ QStringLiteral("mousemove"), QStringLiteral("960"), QStringLiteral("400"),
        QStringLiteral("click"), QStringLiteral("1") });

    pid_t pid = 0;
    ASSERT_NE(startWindow({ "xterm", "-T", "after the folder" }, &pid), 0u);
    ASSERT_TRUE(knownToTheBackend(pid));
    EXPECT_TRUE(waitFor([&] {
        advance(0.7);
        return buttons().contains(QStringLiteral("after the folder"));
    })) << buttons().join(u',').toStdString();
    rig().endClient(pid);
}

// The topmost row of the screen is inside the touch zone of a hidden top bar.
TEST_F(X11ShellTest, AHiddenTopBarComesBackFromRowZero)
{
    Settings::setBarTop(true);
    Settings::setAutoHide(true);
    xdotool({ QStringLiteral("mousemove"), QStringLiteral("960"), QStringLiteral("540") });
    startShell();
    Taskbar* bar = manager->primary();
    ASSERT_TRUE(waitFor([&] {
        advance(0.5);
        return bar->autoHidden && !bar->panel()->isVisible();
    })) << "the bar did not hide with the pointer away";
    xdotool({ QStringLiteral("mousemove"), QStringLiteral("960"), QStringLiteral("0") });
    EXPECT_TRUE(waitFor([&] {
        advance(0.2);
        return !bar->autoHidden && bar->panel()->isVisible();
    }));
    xdotool({ QStringLiteral("mousemove"), QStringLiteral("960"), QStringLiteral("540") });
}

// Each xterm is its own process: quitting their group ends all three.
TEST_F(X11ShellTest, QuitOnAGroupOfThreeXtermsClosesAllThree)
{
    Settings::setGroupByApp(true);
    QList<pid_t> pids;
    for (const char* title : { "q1", "q2", "q3" }) {
        pid_t pid = 0;
        ASSERT_NE(startWindow({ "xterm", "-T", title }, &pid), 0u);
        ASSERT_TRUE(knownToTheBackend(pid));
        pids << pid;
    }
    startShell();
    TaskButton* group = nullptr;
    ASSERT_TRUE(waitFor([&] {
        advance(0.7);
        for (QWidget* view : manager->primary()->arrangedTasks()) {
            auto* b = qobject_cast<TaskButton*>(view);
            if (b && b->items().size() == 3) {
                group = b;
            }
        }
        return group != nullptr;
    })) << buttons().join(u',').toStdString();
    std::unique_ptr<QMenu> menu(group->buildContextMenu());
    QAction* quit = nullptr;
    for (QAction* a : menu->actions()) {
        if (a->text().startsWith(QLatin1String("Quit"))) {
            quit = a;
        }
    }
    ASSERT_TRUE(quit);
    quit->trigger();
    for (pid_t pid : pids) {
        EXPECT_TRUE(waitFor([&] { return rig().clientEnded(pid); }, 15000)) << pid;
        EXPECT_TRUE(goneFromTheBackend(pid)) << pid;
    }
    advance(0.7);
    EXPECT_EQ(buttons(), QStringList());
    for (pid_t pid : pids) {
        rig().endClient(pid);
    }
}

// Sixty windows, one button each, on a bar with room for fewer: the buttons stay within the row, and
// each window has its button or an entry in the list behind the last one, which brings it forward.
TEST_F(X11ShellTest, WithSixtyWindowsEveryWindowCanBeReached)
{
    Settings::setGroupByApp(false);
    QList<pid_t> pids;
    QSet<QString> titles;
    const QList<quint32> before = clientList();
    for (int i = 0; i < 60; ++i) {
        const std::string title = "w" + std::to_string(i);
        pids << rig().startClient(
            { "xlogo", "-title", title, "-geometry", "120x90+" + std::to_string(40 + 12 * i) + "+100" });
        titles.insert(QString::fromStdString(title));
    }
    auto endAll = qScopeGuard([&] {
        for (pid_t pid : pids) {
            rig().endClient(pid);
        }
    });
    ASSERT_TRUE(waitUntil([&] { return clientList().size() >= before.size() + 60; }, 60000));
    startShell();
    Taskbar* bar = manager->primary();
    QSet<QString> reachable;
    MoreButton* more = nullptr;
    ASSERT_TRUE(waitFor(
        [&] {
            advance(0.7);
            reachable.clear();
            more = nullptr;
            for (QWidget* view : bar->arrangedTasks()) {
                if (auto* b = qobject_cast<TaskButton*>(view)) {
                    reachable.insert(b->items().first()->title);
                } else if (auto* m = qobject_cast<MoreButton*>(view)) {
                    more = m;
                    for (const WinItemRef& item : m->items()) {
                        reachable.insert(item->title);
                    }
                }
            }
            return reachable.contains(titles);
        },
        60000))
        << reachable.size() << " of 60 reachable";
    ASSERT_TRUE(more);
    const QRect row = bar->tasks()->geometry();
    for (QWidget* view : bar->arrangedTasks()) {
        EXPECT_TRUE(view->isVisibleTo(bar->panel()));
        EXPECT_LE(view->geometry().right(), row.width() - 1) << "a button past the end of the row";
    }
    // The list behind the last button, opened by a real click; its last entry comes forward.
    const WinItemRef last = more->items().last();
    click(more);
    ASSERT_TRUE(waitFor([&] { return more->menu() && more->menu()->isVisible(); }));
    EXPECT_EQ(more->menu()->actions().size(), more->items().size());
    more->menu()->actions().last()->trigger();
    more->menu()->hide();
    EXPECT_TRUE(waitFor([&] {
        advance(0.2);
        return xprop(activeWindow(), QStringLiteral("WM_NAME"))
            == QLatin1Char('"') + last->title + QLatin1Char('"');
    }));
}

// A real drag through the X server: one button held and carried past its neighbour's middle moves
// it in the row; the order is stored on release, each key once, and a bar started again over the
// same settings shows it. Only this test's three buttons are looked at: a window another test left
// may share the row.
TEST_F(X11ShellTest, DraggingAButtonPastAnotherReordersTheRowAndTheOrderSurvivesARestart)
{
    Settings::setGroupByApp(true);
    Settings::setAppOrder({});
    QList<pid_t> pids;
    auto endAll = qScopeGuard([&] {
        xdotool({ QStringLiteral("mouseup"), QStringLiteral("1") });
        for (pid_t pid : pids) {
            rig().endClient(pid);
        }
    });
    // Three programs, so three keys: the first-seen order is the order they came in.
    const std::vector<std::vector<std::string>> programs {
        { "xcalc", "-title", "calc", "-geometry", "+100+100" },
        { "xclock", "-title", "clock", "-geometry", "120x120+500+100" },
        { "xlogo", "-title", "logo", "-geometry", "120x120+700+100" },
    };
    const QStringList ours { "calc", "clock", "logo" };
    auto row = [&] {
        QStringList out;
        for (const QString& title : buttons()) {
            if (ours.contains(title)) {
                out << title;
            }
        }
        return out;
    };
    startShell();
    for (const auto& argv : programs) {
        pid_t pid = 0;
        ASSERT_NE(startWindow(argv, &pid), 0u) << argv.front();
        pids << pid;
        ASSERT_TRUE(knownToTheBackend(pid)) << argv.front();
        advance(0.7);
    }
    ASSERT_TRUE(waitFor([&] {
        advance(0.7);
        return row() == ours;
    })) << buttons().join(u',').toStdString();
    QStringList keys;
    for (const QString& title : ours) {
        keys << button(title)->orderKey();
    }
    ASSERT_EQ(QSet<QString>(keys.begin(), keys.end()).size(), 3) << keys.join(u',').toStdString();
    // Our keys in the stored order, which must hold every key once.
    auto storedOfOurs = [&] {
        const QStringList order = Settings::appOrder();
        QStringList out;
        for (const QString& key : order) {
            if (keys.contains(key)) {
                out << key;
            }
        }
        return QSet<QString>(order.begin(), order.end()).size() == order.size() ? out : QStringList { "dup" };
    };

    TaskButton* calc = button(QStringLiteral("calc"));
    TaskButton* clock = button(QStringLiteral("clock"));
    const QPoint from = calc->mapToGlobal(calc->rect().center());
    const QPoint past = clock->mapToGlobal(QPoint(clock->width() / 2 + 8, clock->height() / 2));
    auto pointerTo = [](QPoint at) {
        xdotool({ QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()) });
    };
    ASSERT_TRUE(pointAt(calc));
    ASSERT_TRUE(waitUntil([&] { return calc->underMouse(); }));
    xdotool({ QStringLiteral("mousedown"), QStringLiteral("1") });
    pointerTo(from + QPoint(10, 0));
    ASSERT_TRUE(waitUntil([&] { return calc->alpha() < 1.0; })) << "the drag never began";
    pointerTo(past);
    const QStringList moved { "clock", "calc", "logo" };
    EXPECT_TRUE(waitUntil([&] { return row() == moved; })) << buttons().join(u',').toStdString();
    // Nothing is stored while the button is held.
    EXPECT_EQ(Settings::appOrder(), QStringList());
    xdotool({ QStringLiteral("mouseup"), QStringLiteral("1") });
    const QStringList stored { keys[1], keys[0], keys[2] };
    EXPECT_TRUE(waitUntil([&] { return !Settings::appOrder().isEmpty(); }));
    EXPECT_EQ(storedOfOurs(), stored) << Settings::appOrder().join(u',').toStdString();
    advance(0.2);
    EXPECT_EQ(row(), moved);
    EXPECT_EQ(calc->alpha(), 1.0);
    // The release raised nothing: a drag is never a click.
    EXPECT_NE(activeWindow(), windowsOfPid(pids[0]).value(0));

    // The shell starts again over the same settings.
    manager->stop();
    manager.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    manager = std::make_unique<BarManager>(platform());
    manager->start();
    EXPECT_TRUE(waitFor([&] {
        advance(0.7);
        return row() == moved;
    })) << buttons().join(u',').toStdString();
    EXPECT_EQ(storedOfOurs(), stored);
}

// Qt without a platform theme (a plain X session) knows only hicolor, which has neither a power
// symbol nor a clipboard: the shell takes the desktop's icon theme (here the daemon's or, without
// one, an installed common theme), so Start's power button and the tray's clipboard button show
// pictures of many colours, not a one-colour box where a font lacks the character.
TEST_F(X11ShellTest, WithoutAQtPlatformThemeStartsPowerButtonAndATraySymbolShowTheThemesPictures)
{
    if (!iconThemeInstalled(QStringLiteral("Adwaita"), QIcon::themeSearchPaths())) {
        GTEST_SKIP() << "no icon theme is installed";
    }
    const QString before = QIcon::themeName();
    const auto restore = qScopeGuard([&] { QIcon::setThemeName(before); });
    QIcon::setThemeName(QStringLiteral("hicolor")); // what Qt has without a platform theme
    ASSERT_FALSE(QIcon::hasThemeIcon(QStringLiteral("system-shutdown")));
    useDesktopIconTheme(backend->xsettingsIconTheme(), {});
    Settings::setClipboardHistory(true);
    startShell();
    Taskbar* bar = manager->primary();
    ASSERT_TRUE(waitFor([&] { return !themeLooksHeld(); }));
    advance(0);

    // The colours of the solid pixels of the picture each button draws, at the size it draws it: a
    // character's box or outline in the text's colour has one, a picture of the theme has shades.
    const auto colours = [](QAbstractButton* button) {
        const QImage image
            = button->icon().pixmap(button->iconSize()).toImage().convertToFormat(QImage::Format_ARGB32);
        QSet<QRgb> seen;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                if (qAlpha(image.pixel(x, y)) == 255) {
                    seen.insert(image.pixel(x, y));
                }
            }
        }
        return seen.size();
    };
    EXPECT_GT(colours(bar->startCtl()->panel()->powerButton()), 3);
    TrayButton* clip = bar->tray()->clip();
    ASSERT_TRUE(clip->isVisible());
    EXPECT_GT(colours(clip), 3);
}
