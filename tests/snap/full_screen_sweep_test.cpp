// Windows are taken out of full screen while the one-desktop setting is on, and framed to the
// visible area of their screen a moment later; players, presentations and a browser's video stay.
#include "main/core/settings.h"
#include "main/snap/one_desktop.h"
#include "platform/port/platform.h"
#include "platform/sim/sim_desktop.h"
#include "tests/test_printers.h"

#include <gtest/gtest.h>

#include <ostream>

namespace {

// Interface coordinates; the main screen's visible area leaves out a 25-point menu bar and a
// 40-point dock.
const ScreenInfo sweepMain { Rect(0, 0, 1440, 900), Rect(0, 40, 1440, 835), 1, QStringLiteral("Main"), 2 };
const Rect mainVisibleAx(0, 25, 1440, 835);
const ScreenInfo sweepRight { Rect(1440, 0, 1920, 1080), Rect(1440, 0, 1920, 1080), 2,
    QStringLiteral("Right"), 1 };

class FullScreenSweepTest : public testing::Test {
protected:
    void SetUp() override
    {
        sim.install();
        sim.world().setScreens({ sweepMain, sweepRight });
        Settings::setOneDesktop(true);
    }
    FullScreenSweep sweeper()
    {
        return FullScreenSweep(
            sim.workspace(), *platform().accessibility, *platform().screens, sim.scheduler());
    }
    quint32 fullScreenWindow(std::optional<QString> bundle, Rect frame = Rect(0, 0, 1440, 900))
    {
        const qint32 pid = sim.world().addApp({ .name = QStringLiteral("App"), .bundleIdentifier = bundle });
        return sim.world().addWindow(
            pid, { .title = QStringLiteral("W"), .frame = frame, .fullScreen = true });
    }
    bool fullScreen(quint32 wid) { return sim.world().window(wid)->fullScreen; }
    Rect frameOf(quint32 wid) { return sim.world().window(wid)->frame.value_or(Rect()); }

    SimDesktop sim;
};

TEST_F(FullScreenSweepTest, TakesAWindowOutAndFramesItToTheVisibleAreaLater)
{
    const quint32 w = fullScreenWindow(QStringLiteral("org.gnome.TextEditor"));
    FullScreenSweep s = sweeper();
    s.sweep();
    EXPECT_FALSE(fullScreen(w));
    sim.scheduler().advance(1.4);
    EXPECT_NE(frameOf(w), mainVisibleAx);
    sim.scheduler().advance(0.2);
    EXPECT_EQ(frameOf(w), mainVisibleAx);
}

TEST_F(FullScreenSweepTest, AWindowOnTheSecondScreenFillsThatScreen)
{
    const quint32 w = fullScreenWindow(std::nullopt, Rect(1440, -180, 1920, 1080));
    FullScreenSweep s = sweeper();
    s.sweep();
    sim.scheduler().advance(1.6);
    EXPECT_FALSE(fullScreen(w));
    EXPECT_EQ(frameOf(w), Rect(1440, -180, 1920, 1080));
}

TEST_F(FullScreenSweepTest, SettingOffLeavesFullScreenAlone)
{
    Settings::setOneDesktop(false);
    const quint32 w = fullScreenWindow(QStringLiteral("org.gnome.TextEditor"));
    FullScreenSweep s = sweeper();
    s.sweep();
    EXPECT_TRUE(fullScreen(w));
}

TEST_F(FullScreenSweepTest, PlayersAndPresentationsStay)
{
    for (const char* id : { "com.apple.QuickTimePlayerX", "org.videolan.vlc", "com.apple.TV",
             "com.microsoft.Powerpoint", "com.apple.iWork.Keynote", "com.apple.Photos", "vlc", "mpv" }) {
        const quint32 w = fullScreenWindow(QString::fromLatin1(id));
        FullScreenSweep s = sweeper();
        s.sweep();
        EXPECT_TRUE(fullScreen(w)) << id;
    }
}

// A browser window without an address bar as tall as its screen (less 40 points) is a video.
TEST_F(FullScreenSweepTest, ABrowsersFullScreenVideoStaysAndAShorterWindowLeaves)
{
    const quint32 video = fullScreenWindow(QStringLiteral("firefox"), Rect(0, 0, 1440, 870));
    const quint32 shorter = fullScreenWindow(QStringLiteral("com.google.Chrome"), Rect(0, 0, 1440, 850));
    const quint32 other = fullScreenWindow(QStringLiteral("org.gnome.TextEditor"), Rect(0, 0, 1440, 870));
    FullScreenSweep s = sweeper();
    s.sweep();
    EXPECT_TRUE(fullScreen(video));
    EXPECT_FALSE(fullScreen(shorter));
    EXPECT_FALSE(fullScreen(other));
}

TEST_F(FullScreenSweepTest, AtMostOneSweepEveryTwoSeconds)
{
    FullScreenSweep s = sweeper();
    s.sweep(); // nothing to do, but it counts
    const quint32 w = fullScreenWindow(QStringLiteral("org.gnome.TextEditor"));
    for (int beat = 1; beat <= 2; ++beat) {
        sim.scheduler().advance(0.7);
        s.sweep();
        EXPECT_TRUE(fullScreen(w)) << "heartbeat " << beat;
    }
    sim.scheduler().advance(0.7); // 2.1 s after the first
    s.sweep();
    EXPECT_FALSE(fullScreen(w));
}

// A window that goes full screen just after a sweep is not left to a later caller: the heartbeat
// may find nothing else changed and never ask again.
TEST_F(FullScreenSweepTest, AWindowThatGoesFullScreenIsSweptOnceTheTwoSecondsHavePassed)
{
    const qint32 pid = sim.world().addApp({ .name = QStringLiteral("App") });
    const quint32 w
        = sim.world().addWindow(pid, { .title = QStringLiteral("W"), .frame = Rect(100, 100, 800, 600) });
    FullScreenSweep s = sweeper();
    s.sweep();
    sim.scheduler().advance(0.5);
    sim.world().setAttribute(w, QStringLiteral("AXFullScreen"), AxValue::boolean(true));
    ASSERT_TRUE(fullScreen(w));
    sim.scheduler().advance(1.3); // 1.8 s after the sweep
    EXPECT_TRUE(fullScreen(w));
    sim.scheduler().advance(0.3);
    EXPECT_FALSE(fullScreen(w));
    // A window that opens in full screen long after the last sweep goes at once.
    sim.scheduler().advance(5);
    const quint32 opened = fullScreenWindow(std::nullopt);
    sim.scheduler().advance(0.01);
    EXPECT_FALSE(fullScreen(opened));
}

TEST_F(FullScreenSweepTest, WithTheSettingOffAChangeBringsNoSweep)
{
    Settings::setOneDesktop(false);
    FullScreenSweep s = sweeper();
    const quint32 w = fullScreenWindow(std::nullopt);
    sim.scheduler().advance(3);
    EXPECT_TRUE(fullScreen(w));
}

TEST_F(FullScreenSweepTest, AWindowReachableOnlyAsTheFocusedOneIsFound)
{
    const qint32 pid = sim.world().addApp({ .name = QStringLiteral("App") });
    const quint32 w = sim.world().addWindow(
        pid, { .title = QStringLiteral("W"), .frame = Rect(0, 0, 1440, 900), .fullScreen = true });
    sim.world().setAppAttribute(pid, QStringLiteral("AXWindows"), AxValue::array({}));
    FullScreenSweep s = sweeper();
    EXPECT_EQ(s.windows(sim.world().appElement(pid)), QList<AxElement> { sim.world().windowElement(w) });
    s.sweep();
    EXPECT_FALSE(fullScreen(w));
}

TEST_F(FullScreenSweepTest, TheHeartbeatsSweepFollowsTheInstalledDesktop)
{
    const quint32 w = fullScreenWindow(QStringLiteral("org.gnome.TextEditor"));
    OneDesktop::sweep();
    EXPECT_FALSE(fullScreen(w));
}

} // namespace
