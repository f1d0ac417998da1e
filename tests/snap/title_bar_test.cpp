// The title-bar double-click: which clicks it takes, what it does to the window, and that it
// swallows exactly the events that belong to it.
#include "main/core/settings.h"
#include "main/snap/snapper.h"
#include "main/snap/title_bar.h"
#include "platform/sim/sim_desktop.h"
#include "tests/test_printers.h"

#include <gtest/gtest.h>

#include <ostream>

namespace {

constexpr quint64 shift = 0x20000, control = 0x40000, option = 0x80000, command = 0x100000;
constexpr quint64 capsLock = 0x10000, function = 0x800000;

const Rect titleBarStartFrame(200, 150, 600, 400); // Accessibility coordinates

class TitleBarTest : public testing::Test {
protected:
    void SetUp() override
    {
        sim.install();
        Settings::setAllMonitors(false);
        Settings::setTitleBarAction(0);
        mail = sim.world().addApp({ .name = QStringLiteral("Mail") });
        inbox
            = sim.world().addWindow(mail, { .title = QStringLiteral("Inbox"), .frame = titleBarStartFrame });
        sim.world().setFrontmost(mail);
        // The button's state outlives a test: a press taken by the last one may still wait for its release.
        up(Point {});
    }

    // A press at a point (Accessibility coordinates), as the tap hands it over; whether it was taken.
    bool down(Point at, int clicks = 2, quint64 flags = 0)
    {
        InputEvent e;
        e.type = InputType::LeftMouseDown;
        e.location = at;
        e.clickCount = clicks;
        e.flags = flags;
        return TitleBar::handle(e, snapper);
    }
    bool up(Point at)
    {
        InputEvent e;
        e.type = InputType::LeftMouseUp;
        e.location = at;
        return TitleBar::handle(e, snapper);
    }
    // A whole double-click; whether its press was taken. The action runs on the main queue.
    bool doubleClick(Point at, quint64 flags = 0)
    {
        down(at, 1, flags);
        up(at);
        const bool taken = down(at, 2, flags);
        up(at);
        sim.scheduler().runPending();
        return taken;
    }
    Rect frameOf(quint32 wid) { return sim.world().window(wid)->frame.value_or(Rect()); }

    const Point inTitle { 400, 160 }; // 10 points below the window's top

    SimDesktop sim;
    Snapper snapper { SnapPorts::of(sim.platform()) };
    qint32 mail = 0;
    quint32 inbox = 0;
};

TEST_F(TitleBarTest, DoubleClickMaximisesAndASecondOneRestores)
{
    ASSERT_TRUE(doubleClick(inTitle));
    EXPECT_EQ(frameOf(inbox), snapper.rect(SnapZone::full, 0));
    const Rect maximised = frameOf(inbox);
    ASSERT_TRUE(doubleClick(Point { maximised.midX(), maximised.minY() + 5 }));
    EXPECT_EQ(frameOf(inbox), titleBarStartFrame);
}

// A window that sizes by steps (a terminal's character cells) stops short of the frame it was given.
TEST_F(TitleBarTest, AWindowThatStoppedAStepShortOfTheMaximiseIsRestored)
{
    ASSERT_TRUE(doubleClick(inTitle));
    const Rect full = snapper.rect(SnapZone::full, 0);
    const struct {
        const char* what;
        double shortBy;
    } cases[] = { { "a row short", 12 }, { "a wide cell short", 40 } };
    for (const auto& c : cases) {
        sim.world().setAttribute(inbox, QStringLiteral("AXSize"),
            AxValue::size(Size { full.width() - c.shortBy, full.height() - c.shortBy }));
        const Rect stepped = frameOf(inbox);
        ASSERT_TRUE(doubleClick(Point { stepped.midX(), stepped.minY() + 5 })) << c.what;
        EXPECT_EQ(frameOf(inbox), titleBarStartFrame) << c.what;
        ASSERT_TRUE(doubleClick(inTitle)) << c.what;
        ASSERT_EQ(frameOf(inbox), full) << c.what;
    }
    // A window the user made much smaller since is not the maximised one: it is maximised again,
    // and the frame it had just before is the one restored next.
    sim.world().setAttribute(inbox, QStringLiteral("AXSize"), AxValue::size(Size { 500, 300 }));
    const Rect smaller = frameOf(inbox);
    ASSERT_TRUE(doubleClick(Point { smaller.midX(), smaller.minY() + 5 }));
    EXPECT_EQ(frameOf(inbox), full);
    ASSERT_TRUE(doubleClick(Point { full.midX(), full.minY() + 5 }));
    EXPECT_EQ(frameOf(inbox), smaller);
}

TEST_F(TitleBarTest, MinimiseSettingMinimises)
{
    Settings::setTitleBarAction(1);
    ASSERT_TRUE(doubleClick(inTitle));
    EXPECT_TRUE(sim.world().window(inbox)->minimized);
}

TEST_F(TitleBarTest, LeaveItSettingAndUnknownValues)
{
    Settings::setTitleBarAction(2);
    EXPECT_FALSE(doubleClick(inTitle));
    EXPECT_EQ(frameOf(inbox), titleBarStartFrame);
    // Any other value maximises, as 0 does.
    Settings::setTitleBarAction(7);
    EXPECT_TRUE(doubleClick(inTitle));
    EXPECT_EQ(frameOf(inbox), snapper.rect(SnapZone::full, 0));
}

TEST_F(TitleBarTest, MaximisedByOtherMeansPassesTheDoubleClickOn)
{
    sim.world().setAttribute(
        inbox, QStringLiteral("AXPosition"), AxValue::point(snapper.rect(SnapZone::full, 0).origin));
    sim.world().setAttribute(
        inbox, QStringLiteral("AXSize"), AxValue::size(snapper.rect(SnapZone::full, 0).size));
    const Rect f = frameOf(inbox);
    EXPECT_FALSE(doubleClick(Point { f.midX(), f.minY() + 5 }));
    EXPECT_EQ(frameOf(inbox), f);
}

struct PassCase {
    const char* name;
    int clicks;
    quint64 flags;
    bool taken;
    friend void PrintTo(const PassCase& c, std::ostream* os) { *os << c.name; }
};

class ClickKinds : public TitleBarTest, public testing::WithParamInterface<PassCase> { };

TEST_P(ClickKinds, OnlyAPlainDoubleClickIsTaken)
{
    EXPECT_EQ(down(inTitle, GetParam().clicks, GetParam().flags), GetParam().taken);
    sim.scheduler().runPending();
    EXPECT_EQ(frameOf(inbox) != titleBarStartFrame, GetParam().taken);
}

INSTANTIATE_TEST_SUITE_P(TitleBar, ClickKinds,
    testing::Values(PassCase { "single", 1, 0, false }, PassCase { "triple", 3, 0, false },
        PassCase { "shift", 2, shift, false }, PassCase { "control", 2, control, false },
        PassCase { "option", 2, option, false }, PassCase { "command", 2, command, false },
        PassCase { "capsLockDoesNotMatter", 2, capsLock, true },
        PassCase { "functionDoesNotMatter", 2, function, true }, PassCase { "plain", 2, 0, true }),
    [](const testing::TestParamInfo<PassCase>& info) { return std::string(info.param.name); });

struct PlaceCase {
    const char* name;
    Point at;
    bool taken;
    friend void PrintTo(const PlaceCase& c, std::ostream* os) { *os << c.name; }
};

class ClickPlaces : public TitleBarTest, public testing::WithParamInterface<PlaceCase> { };

TEST_P(ClickPlaces, OnlyTheTitleBandIsTheTitleBar)
{
    EXPECT_EQ(down(GetParam().at), GetParam().taken);
}

INSTANTIATE_TEST_SUITE_P(TitleBar, ClickPlaces,
    testing::Values(PlaceCase { "topRow", { 400, 150 }, true },
        PlaceCase { "thirtyDown", { 400, 180 }, true },
        PlaceCase { "fortyFiveDownNoToolbar", { 400, 195 }, false },
        PlaceCase { "leftEdgeIncluded", { 200, 160 }, true }, PlaceCase { "content", { 400, 400 }, false },
        PlaceCase { "desktop", { 1000, 700 }, false }),
    [](const testing::TestParamInfo<PlaceCase>& info) { return std::string(info.param.name); });

// Where the window manager draws the title bar, its depth is the band: a double-click below it is
// the application's, however close to the top.
TEST_F(TitleBarTest, DrawnTitleBarDepthIsTheBand)
{
    sim.world().setAttribute(inbox, QStringLiteral("AXTitleBarHeight"), AxValue::number(20));
    EXPECT_FALSE(down(Point { 400, 175 }));
    EXPECT_TRUE(down(Point { 400, 165 }));
}

TEST_F(TitleBarTest, WindowsThatAreNotTheUsersToMaximise)
{
    struct Row {
        const char* name;
        std::function<quint32()> open;
    };
    const qint32 own
        = sim.world().addApp({ .name = QStringLiteral("Malvory"), .pid = sim.workspace().ownPid() });
    const QList<Row> rows {
        { "ownWindow",
            [&] {
                return sim.world().addWindow(
                    own, { .title = QStringLiteral("Settings"), .frame = titleBarStartFrame });
            } },
        { "dialog",
            [&] {
                return sim.world().addWindow(mail,
                    { .title = QStringLiteral("Save"),
                        .frame = titleBarStartFrame,
                        .subrole = QStringLiteral("AXDialog") });
            } },
        { "noSubrole",
            [&] {
                return sim.world().addWindow(
                    mail, { .title = QStringLiteral("?"), .frame = titleBarStartFrame, .subrole = {} });
            } },
        { "fullScreen",
            [&] {
                return sim.world().addWindow(mail,
                    { .title = QStringLiteral("Film"), .frame = titleBarStartFrame, .fullScreen = true });
            } },
    };
    for (const Row& row : rows) {
        const quint32 w = row.open();
        EXPECT_FALSE(down(inTitle)) << row.name;
        sim.world().closeWindow(w);
    }
    EXPECT_TRUE(down(inTitle)); // the Mail window again
}

TEST_F(TitleBarTest, TheMouseUpOfAHandledDoubleClickIsSwallowedOnce)
{
    EXPECT_FALSE(up(inTitle)); // nothing armed
    ASSERT_TRUE(down(inTitle));
    EXPECT_TRUE(up(inTitle));
    EXPECT_FALSE(up(inTitle));
    // An unhandled press disarms.
    ASSERT_TRUE(down(inTitle));
    EXPECT_FALSE(down(inTitle, 1));
    EXPECT_FALSE(up(inTitle));
}

TEST_F(TitleBarTest, OtherEventTypesAreLeftAlone)
{
    InputEvent e;
    e.type = InputType::RightMouseDown;
    e.location = inTitle;
    e.clickCount = 2;
    EXPECT_FALSE(TitleBar::handle(e, snapper));
}

} // namespace

namespace {

// An application that does not answer holds the pointer no longer than the hit test's deadline,
// and its double-click passes on.
TEST_F(TitleBarTest, AHungApplicationNeverStallsThePointer)
{
    sim.accessibility().setHung(mail, true);
    const double before = sim.scheduler().now();
    EXPECT_FALSE(down(inTitle));
    EXPECT_LE(sim.scheduler().now() - before, TitleBar::deadline + 1e-9);
    sim.accessibility().setHung(mail, false);
    EXPECT_TRUE(down(inTitle));
}

// On a busy machine every answer takes a while, a hit test ten milliseconds and more: the
// double-click is still answered.
TEST_F(TitleBarTest, SlowAnswersOnABusyMachineStillMaximise)
{
    sim.accessibility().setAnswerTime(0.0015);
    EXPECT_TRUE(doubleClick(inTitle));
    sim.accessibility().setAnswerTime(0);
    EXPECT_EQ(frameOf(inbox), snapper.rect(SnapZone::full, 0));
}

} // namespace
