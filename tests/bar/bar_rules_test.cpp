// The bar's plain rules: bar rectangle, layout, button width, keep-above, auto-hide, clock labels.
#include "main/bar/auto_hide.h"
#include "main/bar/bar_layout.h"
#include "main/bar/buttons/button_widths.h"
#include "main/bar/tray/bar_clock.h"

#include <gtest/gtest.h>

namespace {

// Rects are given as x, y, width, height with y growing upwards: the screen's bottom edge is y 0
// and its top edge y 900.
const Rect screenFrame(0, 0, 1440, 900);
const Rect visibleFrame(0, 0, 1440, 875); // a 25-point menu bar on top

TEST(BarRect, BottomBarSitsOnTheScreensBottomEdgeWhateverTheVisibleFrame)
{
    // The visible frame starts 70 points up, yet the bar is expected at y 0: a bottom bar takes
    // its place from the full screen frame.
    EXPECT_EQ(barRectFor(screenFrame, Rect(0, 70, 1440, 805), false, 44), Rect(0, 0, 1440, 44));
}

TEST(BarRect, TopBarHangsDirectlyUnderTheMenuBar)
{
    // The visible frame ends at 875, so a bar 44 high starts at 875 - 44 = 831.
    const Rect r = barRectFor(screenFrame, visibleFrame, true, 44);
    EXPECT_EQ(r, Rect(0, 831, 1440, 44));
    EXPECT_EQ(r.maxY(), visibleFrame.maxY());
}

TEST(BarRect, SecondScreenKeepsItsOrigin)
{
    // An origin can be negative, as on a screen placed lower than the first. The bar must start at
    // that screen's own x 1440 and y -200, not at zero.
    EXPECT_EQ(barRectFor(Rect(1440, -200, 1920, 1080), Rect(1440, -200, 1920, 1080), false, 32),
        Rect(1440, -200, 1920, 32));
}

struct WidthCase {
    int n;
    double barWidth;
    bool showTitles;
    double iconSize;
    double width;
};

TEST(TaskButtonWidth, Table)
{
    // With titles, the share per button is (barWidth - 480) / n - 4, held between iconSize + 12
    // and 170. Two buttons would get 716 and are cut to 170; forty would get 32 and are raised to
    // 42. Without titles the width is iconSize + 12 whatever n is.
    const WidthCase cases[] = {
        { 10, 1920, true, 30, 140 }, // (1920 - 480) / 10 - 4
        { 2, 1920, true, 30, 170 }, // capped
        { 40, 1920, true, 30, 42 }, // raised to iconSize + 12
        { 0, 1920, true, 30, 170 }, // n counts as at least 1
        { 10, 1920, false, 30, 42 },
        { 3, 1440, false, 20, 32 },
    };
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(taskButtonWidth(c.n, c.barWidth, c.showTitles, c.iconSize), c.width)
            << c.n << " on " << c.barWidth;
    }
}

TEST(StartLogo, WidthFollowsTheImagesProportionsRoundedHalvesAway)
{
    // Height 0.66 * 36 = 23.76 -> 24; width 100 * 24 / 50 = 48.
    EXPECT_EQ(logoSize(Size { 100, 50 }, 36), (Size { 48, 24 }));
    // 0.66 * 44 = 29.04 -> 29; 45 * 29 / 60 = 21.75 -> 22.
    EXPECT_EQ(logoSize(Size { 45, 60 }, 44), (Size { 22, 29 }));
    // An image without height counts as 1 high.
    EXPECT_EQ(logoSize(Size { 3, 0 }, 44), (Size { 87, 29 }));
    // A logo gets 4 points on top of its own width; without one the button is 80 wide.
    EXPECT_EQ(startButtonWidth(22), 26);
    EXPECT_EQ(startButtonWidth(std::nullopt), 80);
}

TEST(BarLayoutNumbers, ViewsFollowEachOtherWithTheirGaps)
{
    BarLayoutInput in;
    in.barWidth = 1440;
    in.startWidth = 80;
    in.leftStackWidth = 206;
    in.pinsWidth = 80;
    in.tasksWidth = 300;
    in.trayWidth = 100;
    in.clockWidth = 60;
    const BarLayout out = layOutBar(in);
    // From the left: start ends at 10 + 80 = 90 and the stack follows after 6; the stack ends at
    // 302 and the pins follow after 6; the pins end at 388 and the tasks follow after 10.
    EXPECT_EQ(out.startX, 10);
    EXPECT_EQ(out.leftStackX, 96);
    EXPECT_EQ(out.pinsX, 308);
    EXPECT_EQ(out.tasksX, 398);
    EXPECT_EQ(out.tasksWidth, 300);
    // The right side is placed from the right edge inwards: show-desktop starts 10 before it, the
    // clock ends at 1424, 6 before that, and the tray ends at 1356, 8 before the clock.
    EXPECT_EQ(out.showDesktopX, 1430);
    EXPECT_EQ(out.clockX, 1364);
    EXPECT_EQ(out.trayX, 1256);
}

TEST(BarLayoutNumbers, CentredIconsStayCentredWhileTheyFit)
{
    BarLayoutInput in;
    in.barWidth = 1440;
    in.startWidth = 80;
    in.tasksWidth = 200;
    in.clockWidth = 60;
    in.centerIcons = true;
    // Centred on the whole bar, not on the gap between its neighbours: (1440 - 200) / 2 = 620.
    EXPECT_EQ(layOutBar(in).tasksX, 620);
}

TEST(BarLayoutNumbers, CentredIconsKeepTenPointsFromPinsAndTrayWhenTheyDoNotFit)
{
    BarLayoutInput in;
    in.barWidth = 1440;
    in.startWidth = 80;
    in.pinsWidth = 400;
    in.tasksWidth = 2000;
    in.trayWidth = 100;
    in.clockWidth = 60;
    in.centerIcons = true;
    const BarLayout out = layOutBar(in);
    EXPECT_EQ(out.tasksX, out.pinsX + 400 + 10);
    // The 2000 asked for cannot fit, so the width is cut until the tasks end 10 before the tray.
    EXPECT_EQ(out.tasksX + out.tasksWidth, out.trayX - 10);
    // Centred would cross the pins' limit: the limit wins.
    in.tasksWidth = 700;
    const BarLayout pushed = layOutBar(in);
    // Centring 700 would start at (1440 - 700) / 2 = 370, but the pins alone are 400 wide.
    EXPECT_EQ(pushed.tasksX, pushed.pinsX + 400 + 10);
}

// The bar at the bottom of a 1920 x 1080 screen (Accessibility coordinates), 44 high.
TEST(CoversBar, OnlyTheFocusedFullScreenWindowOverAllOfIt)
{
    // Here y grows downwards, so the bar's top is 1080 - 44 = 1036.
    const Rect bar(0, 1036, 1920, 44);
    struct Case {
        const char* name;
        Rect frame;
        bool minimized;
        bool fullScreen;
        bool focused;
        bool covers;
    };
    // Each row after the first changes one thing from it, so a failure points at the condition
    // that was lost. In the last row the window ends at 1079 while the bar ends at 1080.
    const Case cases[] = {
        { "focused, full screen", Rect(0, 0, 1920, 1080), false, true, true, true },
        { "in the background", Rect(0, 0, 1920, 1080), false, true, false, false },
        { "screen-sized but not full screen", Rect(0, 0, 1920, 1080), false, false, true, false },
        { "minimised", Rect(0, 0, 1920, 1080), true, true, true, false },
        { "full screen on the screen beside", Rect(1920, 0, 1920, 1080), false, true, true, false },
        { "short of the bar's last row", Rect(0, 0, 1920, 1079), false, true, true, false },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(coversBar(c.frame, c.minimized, c.fullScreen, c.focused, bar), c.covers) << c.name;
    }
}

struct KeepCase {
    const char* name;
    Rect frame;
    bool minimized;
    bool fullScreen;
    // Empty when the window must be left as it is.
    std::optional<double> height;
};

TEST(KeepAbove, ScreenOf1080WithA44PointBar)
{
    const Rect screen(0, 0, 1920, 1080); // Accessibility coordinates; the bar's top is at 1036
    // The new height is the bar's top minus the window's top: 1036 - 100 = 936. A bottom at 1037
    // is tolerated, one at 1038 is not. The window at x 1800 has its centre at 2200, past the
    // screen's 1920. Only the horizontal centre can matter here, since the first row's vertical
    // centre, 1100, is also off the screen.
    const KeepCase cases[] = {
        { "tall window is shortened to the bar's top", Rect(10, 100, 800, 2000), false, false, 936 },
        { "top less than 100 above the bar", Rect(10, 950, 800, 200), false, false, std::nullopt },
        { "top exactly 100 above the bar", Rect(10, 936, 800, 200), false, false, std::nullopt },
        { "bottom only 1 into the bar", Rect(10, 100, 800, 937), false, false, std::nullopt },
        { "bottom 2 into the bar", Rect(10, 100, 800, 938), false, false, 936 },
        { "minimised", Rect(10, 100, 800, 2000), true, false, std::nullopt },
        { "full screen", Rect(10, 100, 800, 2000), false, true, std::nullopt },
        { "centre on another screen", Rect(1800, 100, 800, 2000), false, false, std::nullopt },
        { "top above the screen", Rect(10, -20, 800, 2000), false, false, std::nullopt },
    };
    for (const auto& c : cases) {
        const auto size = keptAboveSize(c.frame, c.minimized, c.fullScreen, screen, 44);
        if (c.height) {
            // ASSERT ends the whole test here, so the lines below never read an empty size.
            ASSERT_TRUE(size) << c.name;
            EXPECT_EQ(size->height, *c.height) << c.name;
            EXPECT_EQ(size->width, c.frame.width()) << c.name;
        } else {
            EXPECT_FALSE(size) << c.name;
        }
    }
}

// Bottom bar 44 high on a 1440 x 900 screen; the panel is the bar's window.
struct AutoHideFixture : ::testing::Test {
    Rect bar = Rect(0, 0, 1440, 44);
    AutoHide state;
    // The state carries over between calls, so a test must pass its times in rising order. The x
    // of 700 lies within a bar that starts at 0 and is 1440 wide.
    AutoHide::Step at(double y, double now, bool busy = false, bool top = false)
    {
        return state.check(Point { 700, y }, bar, top, bar, busy, now);
    }
};

TEST_F(AutoHideFixture, HidesAtTheFirstCheckMoreThan08SecondsAfterTheLastActiveMoment)
{
    state.lastActive = 0;
    EXPECT_EQ(at(47, 0.15), AutoHide::Step::None); // 3 above the bar: inside the 4-point margin
    EXPECT_EQ(state.lastActive, 0.15);
    EXPECT_EQ(at(300, 0.9), AutoHide::Step::None); // 0.75 s since
    // 0.96 - 0.15 = 0.81 s. The check at 0.9 must not have counted as activity, or only 0.06 s
    // would have passed.
    EXPECT_EQ(at(300, 0.96), AutoHide::Step::OrderOut);
    EXPECT_TRUE(state.autoHidden);
}

TEST_F(AutoHideFixture, HiddenBottomBarComesBackOnlyAtTheTwoPointEdge)
{
    state.autoHidden = true;
    // A y of 3 is inside the bar's rectangle, but while the bar is hidden that is not enough.
    EXPECT_EQ(at(3, 5), AutoHide::Step::None);
    EXPECT_TRUE(state.autoHidden);
    EXPECT_EQ(at(1, 5.15), AutoHide::Step::OrderFront);
    EXPECT_FALSE(state.autoHidden);
    // Coming back counts as activity, so the 0.8 seconds start anew.
    EXPECT_EQ(state.lastActive, 5.15);
}

TEST_F(AutoHideFixture, OpenStartMenuOrPreviewsKeepTheBarAndBringItBack)
{
    EXPECT_EQ(at(500, 10, true), AutoHide::Step::None);
    EXPECT_FALSE(state.autoHidden);
    state.autoHidden = true;
    // The pointer is far away at 500; the busy flag alone brings the bar back.
    EXPECT_EQ(at(500, 11, true), AutoHide::Step::OrderFront);
}

TEST_F(AutoHideFixture, TopBarShowsAnywhereInItsRectangle)
{
    bar = Rect(0, 831, 1440, 44);
    state.autoHidden = true;
    // 860 lies between 831 and 875, well away from either edge; 820 below is under the rectangle.
    EXPECT_EQ(at(860, 1, false, true), AutoHide::Step::OrderFront);
    state.autoHidden = true;
    EXPECT_EQ(at(820, 2, false, true), AutoHide::Step::None);
}

// The pointer pushed against the top edge sits on the screen's topmost pixel row, which converts to
// the top of the bar's rectangle itself: that row brings the bar back, on the first screen and on
// one above or beside it.
TEST_F(AutoHideFixture, HiddenTopBarComesBackFromTheTopmostRow)
{
    for (const Rect& topBar :
        { Rect(0, 856, 1440, 44), Rect(0, 1856, 1920, 44), Rect(1440, 1036, 1920, 44) }) {
        bar = topBar;
        state.autoHidden = true;
        // Called directly because at() fixes x at 700, which would miss the third bar, starting at
        // 1440. The upper edge itself counts as inside; one point further does not.
        EXPECT_EQ(state.check(Point { bar.midX(), bar.maxY() }, bar, true, bar, false, 1),
            AutoHide::Step::OrderFront)
            << bar.maxY();
        state.autoHidden = true;
        EXPECT_EQ(state.check(Point { bar.midX(), bar.maxY() + 1 }, bar, true, bar, false, 1),
            AutoHide::Step::None);
    }
}

TEST(ClockZone, Labels)
{
    // The label is the first three characters, in capitals, of the part after the last slash.
    // Underscores become spaces before the cut, and the space in "HO " is kept. Honolulu is an
    // exception with its own label.
    const std::pair<const char*, const char*> cases[] = {
        { "Pacific/Honolulu", "HI" },
        { "America/Argentina/Buenos_Aires", "BUE" },
        { "America/New_York", "NEW" },
        { "Europe/London", "LON" },
        { "UTC", "UTC" },
        { "/", "" },
        { "Asia/Ho_Chi_Minh", "HO " },
    };
    for (const auto& [id, label] : cases) {
        EXPECT_EQ(zoneLabel(QString::fromLatin1(id)), QString::fromLatin1(label)) << id;
    }
}

TEST(ClockZone, OnlyKnownNonEmptyIdentifiersCount)
{
    EXPECT_FALSE(clockZone(QString()));
    EXPECT_FALSE(clockZone(QStringLiteral("Mars/Olympus")));
    EXPECT_TRUE(clockZone(QStringLiteral("Europe/London")));
}

TEST(ClockText, SecondTimeJoinsTheFirstLine)
{
    // The second time goes in before the line break, after three spaces, so the date stays alone
    // on its line. Text without a break gets it at the end.
    EXPECT_EQ(
        clockText(QStringLiteral("9:41 AM\n6/1/2024"), QStringLiteral("NEW"), QStringLiteral("12:41 PM")),
        QStringLiteral("9:41 AM   NEW 12:41 PM\n6/1/2024"));
    EXPECT_EQ(clockText(QStringLiteral("9:41 AM"), QStringLiteral("HI"), QStringLiteral("3:41 AM")),
        QStringLiteral("9:41 AM   HI 3:41 AM"));
}

TEST(ClockFormat, PlatformPatternsInTheLocale)
{
    // Fixed first, so that the expected texts do not depend on the language of the machine running
    // the test.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    const QDateTime moment(QDate(2024, 6, 1), QTime(21, 5), QTimeZone::utc());
    const QTimeZone utc = QTimeZone::utc();
    EXPECT_EQ(DateFormatter(clockPatternNormal, utc).string(moment), QStringLiteral("9:05 PM\n6/1/2024"));
    // Honolulu is ten hours behind UTC, so the same moment, 21:05, reads 11:05 in the morning.
    EXPECT_EQ(DateFormatter(clockPatternSmall, QTimeZone("Pacific/Honolulu")).string(moment),
        QStringLiteral("11:05 AM"));
}

} // namespace
