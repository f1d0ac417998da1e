// The shell itself (bar manager, bars, snapping) on the X11 backend, against real clients: the
// simulated desktop lends its virtual clock and settings, X11 gives every window-facing port.
#include "x11_support.h"

#include "main/bar/bar_manager.h"
#include "main/bar/task_button.h"
#include "main/bar/taskbar.h"
#include "main/core/settings.h"
#include "main/core/window_model.h"
#include "main/snap/snapper.h"
#include "main/start/start_controller.h"
#include "platform/sim/sim_desktop.h"
#include "platform/x11/x11_platform.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QLineEdit>
#include <QScreen>

#include <csignal>

namespace {

struct X11ShellTest : ::testing::Test {
    SimDesktop sim;
    std::unique_ptr<X11Backend> backend;
    std::unique_ptr<Snapper> snapper;
    std::unique_ptr<BarManager> manager;

    void SetUp() override
    {
        SKIP_WITHOUT_RIG();
        SKIP_UNLESS_XCB();
        sim.install();
        backend = openBackend();
        ASSERT_TRUE(backend);
        backend->install(sim.platform());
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
        manager = std::make_unique<BarManager>();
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

    TaskButton* button(const QString& title) const
    {
        for (QWidget* view : manager->bars()[0]->arrangedTasks()) {
            auto* b = qobject_cast<TaskButton*>(view);
            if (b && b->items().size() == 1 && b->items().first()->title == title) {
                return b;
            }
        }
        return nullptr;
    }

    // A real click, where a user would click: through the X server.
    void click(QWidget* w)
    {
        const QPoint at = w->mapToGlobal(w->rect().center());
        xdotool({ QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()),
            QStringLiteral("click"), QStringLiteral("1") });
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

TEST_F(X11ShellTest, theBarIsADockWithItsStrutAndAMaximisedXtermEndsAboveIt)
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

TEST_F(X11ShellTest, onTwoMonitorsEveryMonitorHasADockAndMaximisedWindowsStayClear)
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
TEST_F(X11ShellTest, withThePrimaryMonitorOnTheRightTheBarAndStartStandOnIt)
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

TEST_F(X11ShellTest, theButtonsAreTheRealClientsWithinOneHeartbeat)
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
    advance(0.7);
    EXPECT_EQ(buttons(), QStringList { QStringLiteral("two") });
    rig().endClient(second);
    ASSERT_TRUE(waitUntil([&] { return windowsOfPid(second).isEmpty(); }));
    advance(0.7);
    EXPECT_EQ(buttons(), QStringList());
}

TEST_F(X11ShellTest, aClickRaisesTheWindowAndTheNextMinimisesIt)
{
    Settings::setGroupByApp(false);
    startShell();
    const quint32 lower = startWindow({ "xterm", "-T", "lower", "-geometry", "80x24+100+100" });
    const quint32 upper = startWindow({ "xterm", "-T", "upper", "-geometry", "80x24+150+150" });
    ASSERT_TRUE(lower && upper);
    ASSERT_TRUE(waitUntil([&] { return activeWindow() == upper; }));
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

TEST_F(X11ShellTest, controlOptionLeftSnapsTheActiveXtermToTheLeftHalf)
{
    startShell();
    const quint32 xterm = startWindow({ "xterm", "-geometry", "80x24+500+300" });
    ASSERT_NE(xterm, 0u);
    ASSERT_TRUE(waitUntil([&] { return activeWindow() == xterm; }));
    xdotool({ QStringLiteral("key"), QStringLiteral("ctrl+alt+Left") });
    // The usable area: the monitor less the 44-point bar at the bottom.
    EXPECT_TRUE(waitFor([&] { return nearly(frameOf(xterm), QRect(0, 0, 960, 1036)); }))
        << describe(frameOf(xterm)).toStdString();
    xdotool({ QStringLiteral("key"), QStringLiteral("ctrl+alt+Right") });
    EXPECT_TRUE(waitFor([&] { return nearly(frameOf(xterm), QRect(960, 0, 960, 1036)); }))
        << describe(frameOf(xterm)).toStdString();
}

TEST_F(X11ShellTest, controlOptionLeftSnapsOnTheRightMonitorOfTwo)
{
    twoMonitors();
    ASSERT_TRUE(waitUntil([&] { return backend->screens().screens().size() == 2; }));
    Settings::setAllMonitors(true);
    startShell();
    const quint32 xterm = startWindow({ "xterm", "-geometry", "60x20+1200+300" });
    ASSERT_NE(xterm, 0u);
    ASSERT_TRUE(waitUntil([&] { return activeWindow() == xterm; }));
    xdotool({ QStringLiteral("key"), QStringLiteral("ctrl+alt+Left") });
    EXPECT_TRUE(waitFor([&] { return nearly(frameOf(xterm), QRect(960, 0, 480, 1036)); }))
        << describe(frameOf(xterm)).toStdString();
}

TEST_F(X11ShellTest, theStartMenuSearchesStartsAnXtermCalculatesAndClosesOnEscapeOrAClickOutside)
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
