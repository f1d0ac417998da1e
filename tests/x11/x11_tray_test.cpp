// The tray on the X11 test desktop: its meters and the clock on the bar, and the calendar
// pop-over, opened and closed by real clicks through the X server.
#include "x11_desktop_test.h"
#include "x11_support.h"

#include "main/bar/bar_manager.h"
#include "main/bar/taskbar.h"
#include "main/bar/tray/tray.h"
#include "main/bar/tray/tray_buttons.h"
#include "main/bar/tray/tray_popover.h"
#include "main/core/settings.h"
#include "platform/sim/sim_desktop.h"
#include "platform/x11/x11_platform.h"

#include <QCoreApplication>
#include <QLabel>
#include <QProcess>

namespace {

struct X11TrayTest : X11DesktopTest {
    std::unique_ptr<BarManager> manager;

    void TearDown() override
    {
        if (manager) {
            manager->stop();
        }
        manager.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    bool waitFor(const std::function<bool()>& cond)
    {
        return waitUntil([&] {
            sim.scheduler().runPending();
            return cond();
        });
    }

    // The bar manager started on this desktop: its first bar, once there (null when none came).
    Taskbar* startBar()
    {
        manager = std::make_unique<BarManager>(platform());
        manager->start();
        sim.scheduler().runPending();
        return waitFor([&] { return !manager->bars().isEmpty(); }) ? manager->bars().first() : nullptr;
    }

    void clickAt(QPoint at)
    {
        xdotool({ QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()),
            QStringLiteral("click"), QStringLiteral("1") });
    }
};

} // namespace

TEST_F(X11TrayTest, TheClockOpensTheCalendarAndAClickOutsideClosesIt)
{
    sim.systemStatus().ticks = CpuTicks { 100, 400 };
    Taskbar* bar = startBar();
    ASSERT_TRUE(bar);
    Tray* tray = bar->tray();
    sim.systemStatus().ticks = CpuTicks { 130, 500 };
    sim.scheduler().advance(2);
    ASSERT_TRUE(waitFor([&] { return tray->view()->isVisible() && bar->clock()->isVisible(); }));
    EXPECT_EQ(tray->meters()->text(), "CPU 30%\nMEM 40%");
    EXPECT_TRUE(tray->meters()->isVisible());

    ASSERT_TRUE(pointAt(bar->clock()));
    xdotool({ QStringLiteral("click"), QStringLiteral("1") });
    ASSERT_TRUE(waitFor([&] { return tray->popover() && tray->popover()->isVisible(); }));
    Popover* popover = tray->popover();
    // The bar is at the bottom: the calendar opens above the clock.
    EXPECT_LE(popover->geometry().bottom(), bar->clock()->mapToGlobal(QPoint(0, 0)).y());
    const QString shot = qEnvironmentVariable("MALVORY_TRAY_SHOT");
    if (!shot.isEmpty()) {
        settle(500);
        QProcess::execute(QStringLiteral("maim"), { shot });
    }

    clickAt(QPoint(40, 40));
    EXPECT_TRUE(waitFor([&] { return tray->popover() == nullptr; }));
}

// An xterm in full screen over the bar hides it: its meters are not read while it does, and show
// a fresh reading as soon as the xterm leaves full screen.
TEST_F(X11TrayTest, AFullScreenXtermOverTheBarStopsItsMeters)
{
    Taskbar* bar = startBar();
    ASSERT_TRUE(bar);
    Tray* tray = bar->tray();
    ASSERT_TRUE(waitFor([&] { return tray->view()->isVisible() && tray->metersRunning(); }));
    const quint32 xterm = startWindow({ "xterm" });
    ASSERT_NE(xterm, 0u);
    ASSERT_TRUE(bringToFront(xterm));
    rig().run({ "wmctrl", "-i", "-r", std::to_string(xterm), "-b", "add,fullscreen" });
    ASSERT_TRUE(waitFor([&] { return bar->covered(); }));
    EXPECT_FALSE(tray->metersRunning());
    const int reads = sim.systemStatus().cpuReads;
    sim.systemStatus().ticks = CpuTicks { 400, 800 };
    sim.scheduler().advance(10);
    EXPECT_EQ(sim.systemStatus().cpuReads, reads);

    rig().run({ "wmctrl", "-i", "-r", std::to_string(xterm), "-b", "remove,fullscreen" });
    ASSERT_TRUE(waitFor([&] { return !bar->covered(); }));
    EXPECT_TRUE(tray->metersRunning());
    EXPECT_EQ(sim.systemStatus().cpuReads, reads + 1);
    EXPECT_EQ(tray->meters()->text(), "CPU 50%\nMEM 40%");
}
