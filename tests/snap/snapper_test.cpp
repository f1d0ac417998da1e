#include "main/core/settings.h"
#include "main/snap/snapper.h"
#include "platform/sim/sim_desktop.h"
#include "tests/test_printers.h"

#include <gtest/gtest.h>

#include <ostream>

namespace {

constexpr quint64 snapperControlOption = 0x40000 | 0x80000;
constexpr quint16 leftArrow = 123, rightArrow = 124, downArrow = 125, upArrow = 126;

// The simulated desktop's main screen (a 25-point menu bar) and a larger one to its right
// without a menu bar.
const ScreenInfo snapperMain { Rect(0, 0, 1440, 900), Rect(0, 0, 1440, 875), 1, QStringLiteral("Main"), 2 };
const ScreenInfo snapperRight { Rect(1440, 0, 1920, 1080), Rect(1440, 0, 1920, 1080), 2,
    QStringLiteral("Right"), 1 };

class SnapperTest : public testing::Test {
protected:
    void SetUp() override
    {
        sim.install();
        Settings::setAllMonitors(false);
        mail = sim.world().addApp({ .name = QStringLiteral("Mail") });
        sim.world().setFrontmost(mail);
    }

    quint32 open(const Rect& frame, bool minimized = false)
    {
        return sim.world().addWindow(
            mail, { .title = QStringLiteral("Inbox"), .frame = frame, .minimized = minimized });
    }
    AxElement el(quint32 wid) { return sim.world().windowElement(wid); }
    Rect frameOf(quint32 wid) { return sim.world().window(wid)->frame.value_or(Rect()); }
    bool minimized(quint32 wid) { return sim.world().window(wid)->minimized; }
    void twoScreens() { sim.world().setScreens({ snapperMain, snapperRight }); }

    SimDesktop sim;
    Snapper snapper { SnapPorts::of(sim.platform()) }; // goes before the desktop it runs on
    qint32 mail = 0;
};

// ---- Every zone on one screen and on the second of two ----

struct SnapperZoneCase {
    SnapZone zone;
    Rect onMain; // usable (0, 25, 1440, 831): menu bar 25 above, the 44-point bar below
    Rect onRight; // usable (1440, -180, 1920, 1080): no menu bar, no bar
    friend void PrintTo(const SnapperZoneCase& c, std::ostream* os) { *os << "zone " << int(c.zone); }
};

class SnapZones : public SnapperTest, public testing::WithParamInterface<SnapperZoneCase> { };

TEST_P(SnapZones, LandOnTheExpectedFrameOfTheWindowsScreen)
{
    twoScreens();
    const quint32 onMain = open(Rect(100, 100, 500, 400));
    const quint32 onRight = open(Rect(2000, 100, 600, 400));

    snapper.snap(el(onMain), GetParam().zone, false);
    snapper.snap(el(onRight), GetParam().zone, false);

    EXPECT_EQ(frameOf(onMain), GetParam().onMain);
    EXPECT_EQ(frameOf(onRight), GetParam().onRight);
}

TEST_P(SnapZones, LandOnTheOnlyScreen)
{
    const quint32 w = open(Rect(100, 100, 500, 400));
    snapper.snap(el(w), GetParam().zone, false);
    EXPECT_EQ(frameOf(w), GetParam().onMain);
}

INSTANTIATE_TEST_SUITE_P(Zones, SnapZones,
    testing::Values(SnapperZoneCase { SnapZone::left, Rect(0, 25, 720, 831), Rect(1440, -180, 960, 1080) },
        SnapperZoneCase { SnapZone::right, Rect(720, 25, 720, 831), Rect(2400, -180, 960, 1080) },
        SnapperZoneCase { SnapZone::full, Rect(0, 25, 1440, 831), Rect(1440, -180, 1920, 1080) },
        SnapperZoneCase { SnapZone::topLeft, Rect(0, 25, 720, 416), Rect(1440, -180, 960, 540) },
        SnapperZoneCase { SnapZone::topRight, Rect(720, 25, 720, 416), Rect(2400, -180, 960, 540) },
        SnapperZoneCase { SnapZone::bottomLeft, Rect(0, 441, 720, 415), Rect(1440, 360, 960, 540) },
        SnapperZoneCase { SnapZone::bottomRight, Rect(720, 441, 720, 415), Rect(2400, 360, 960, 540) },
        SnapperZoneCase { SnapZone::leftThird, Rect(0, 25, 480, 831), Rect(1440, -180, 640, 1080) },
        SnapperZoneCase { SnapZone::centerThird, Rect(480, 25, 480, 831), Rect(2080, -180, 640, 1080) },
        SnapperZoneCase { SnapZone::rightThird, Rect(960, 25, 480, 831), Rect(2720, -180, 640, 1080) },
        SnapperZoneCase { SnapZone::leftTwoThirds, Rect(0, 25, 960, 831), Rect(1440, -180, 1280, 1080) },
        SnapperZoneCase { SnapZone::rightTwoThirds, Rect(480, 25, 960, 831), Rect(2080, -180, 1280, 1080) }));

// ---- Screens, bars and the screen index ----

struct ScreenChoice {
    const char* name;
    std::optional<int> on;
    Rect expected;
    friend void PrintTo(const ScreenChoice& c, std::ostream* os) { *os << c.name; }
};

class SnapOnScreen : public SnapperTest, public testing::WithParamInterface<ScreenChoice> { };

TEST_P(SnapOnScreen, ClampsTheScreenIndex)
{
    twoScreens();
    const quint32 w = open(Rect(100, 100, 500, 400));
    snapper.snap(el(w), SnapZone::left, false, GetParam().on);
    EXPECT_EQ(frameOf(w), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Index, SnapOnScreen,
    testing::Values(ScreenChoice { "own", std::nullopt, Rect(0, 25, 720, 831) },
        ScreenChoice { "second", 1, Rect(1440, -180, 960, 1080) },
        ScreenChoice { "past_the_end_is_the_last", 5, Rect(1440, -180, 960, 1080) },
        ScreenChoice { "negative_is_the_first", -1, Rect(0, 25, 720, 831) }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SnapperTest, OtherScreensCarryABarOnlyWithAllMonitors)
{
    twoScreens();
    const quint32 w = open(Rect(2000, 100, 600, 400));
    Settings::setAllMonitors(true);
    snapper.snap(el(w), SnapZone::full, false);
    EXPECT_EQ(frameOf(w), Rect(1440, -180, 1920, 1036));

    Settings::setBarTop(true);
    snapper.snap(el(w), SnapZone::full, false);
    EXPECT_EQ(frameOf(w), Rect(1440, -136, 1920, 1036));

    Settings::setAutoHide(true);
    snapper.snap(el(w), SnapZone::full, false);
    EXPECT_EQ(frameOf(w), Rect(1440, -180, 1920, 1080));
}

TEST_F(SnapperTest, TheBarHeightSettingShapesTheUsableArea)
{
    Settings::setBarHeight(64);
    EXPECT_EQ(snapper.usable(0), Rect(0, 25, 1440, 811));
    Settings::setSmallBar(true);
    EXPECT_EQ(snapper.usable(0), Rect(0, 25, 1440, 843));
}

TEST_F(SnapperTest, AWindowWhoseFrameCannotBeReadGoesToTheFirstScreen)
{
    twoScreens();
    const quint32 w = open(Rect(2000, 100, 600, 400));
    // Without its size the frame cannot be read; the position can still be set.
    sim.accessibility().injectError(el(w), QStringLiteral("AXSize"), AxError::CannotComplete);
    snapper.snap(el(w), SnapZone::full, false);
    sim.accessibility().clearFaults();

    EXPECT_EQ(frameOf(w).origin, (Point { 0, 25 }));
    EXPECT_FALSE(snapper.canRestore(el(w))); // nothing to remember without a frame
}

// Mended: the window would have been placed at a 0 x 0 rectangle.
TEST_F(SnapperTest, WithoutAScreenTheWindowIsLeftAlone)
{
    const quint32 w = open(Rect(100, 100, 500, 400), true);
    sim.world().setScreens({});

    snapper.snap(el(w), SnapZone::left, false);
    snapper.snap(el(w), SnapZone::full, false);

    EXPECT_EQ(frameOf(w), Rect(100, 100, 500, 400));
    EXPECT_TRUE(minimized(w));
    EXPECT_EQ(snapper.usable(0), Rect());
}

TEST_F(SnapperTest, ConvertsToInterfaceCoordinatesAgainstTheMainScreen)
{
    twoScreens();
    EXPECT_EQ(snapper.toCocoa(Rect(1440, -180, 960, 1080)), Rect(1440, 0, 960, 1080));
    EXPECT_EQ(snapper.toCocoa(Rect(0, 25, 720, 831)), Rect(0, 44, 720, 831));
}

TEST_F(SnapperTest, HitUsesTheLiveScreensAndTheBarHeight)
{
    twoScreens();
    EXPECT_EQ(snapper.hit(Point { 1435, 450 }), (SnapHit { 0, SnapZone::right, true }));
    // Bottom corner stretch raised by the 44-point bar of the main screen.
    EXPECT_EQ(snapper.hit(Point { 0, 164 }), (SnapHit { 0, SnapZone::bottomLeft, false }));
    Settings::setBarHeight(64);
    EXPECT_EQ(snapper.hit(Point { 0, 184 }), (SnapHit { 0, SnapZone::bottomLeft, false }));
}

// ---- Placing ----

TEST_F(SnapperTest, PlaceBringsAMinimisedWindowBackFirst)
{
    const quint32 w = open(Rect(100, 100, 500, 400), true);
    snapper.place(el(w), Rect(10, 40, 700, 500));
    EXPECT_FALSE(minimized(w));
    EXPECT_EQ(frameOf(w), Rect(10, 40, 700, 500));
}

TEST_F(SnapperTest, PlaceMovesAWindowWhoseMinimisedStateCannotBeRead)
{
    const quint32 w = open(Rect(100, 100, 500, 400));
    sim.world().removeAttribute(w, QStringLiteral("AXMinimized"));
    snapper.place(el(w), Rect(10, 40, 700, 500));
    EXPECT_EQ(frameOf(w), Rect(10, 40, 700, 500));
}

TEST_F(SnapperTest, PlaceOnADeadWindowDoesNothing)
{
    const quint32 w = open(Rect(100, 100, 500, 400));
    const AxElement gone = el(w);
    sim.world().closeWindow(w);
    snapper.place(gone, Rect(10, 40, 700, 500)); // no crash, nothing to see
    EXPECT_FALSE(sim.world().window(w).has_value());
}

// ---- Maximise and restore ----

TEST_F(SnapperTest, MaximiseThenRestoreGivesTheOldFrameBack)
{
    const quint32 w = open(Rect(100, 100, 500, 400));
    EXPECT_FALSE(snapper.canRestore(el(w)));

    snapper.snap(el(w), SnapZone::full, false);
    EXPECT_EQ(frameOf(w), Rect(0, 25, 1440, 831));
    EXPECT_TRUE(snapper.isMaximised(frameOf(w)));
    EXPECT_TRUE(snapper.canRestore(el(w)));

    snapper.restore(el(w));
    EXPECT_EQ(frameOf(w), Rect(100, 100, 500, 400));
    EXPECT_FALSE(snapper.canRestore(el(w)));
    snapper.restore(el(w)); // nothing left: stays
    EXPECT_EQ(frameOf(w), Rect(100, 100, 500, 400));
}

TEST_F(SnapperTest, MaximisingAgainKeepsTheFirstFrame)
{
    const quint32 w = open(Rect(100, 100, 500, 400));
    snapper.snap(el(w), SnapZone::full, false);
    snapper.snap(el(w), SnapZone::full, false);
    snapper.restore(el(w));
    EXPECT_EQ(frameOf(w), Rect(100, 100, 500, 400));
}

TEST_F(SnapperTest, SnappingToAnotherZoneForgetsTheFrame)
{
    const quint32 w = open(Rect(100, 100, 500, 400));
    snapper.snap(el(w), SnapZone::full, false);
    snapper.snap(el(w), SnapZone::left, false);
    EXPECT_FALSE(snapper.canRestore(el(w)));
    snapper.restore(el(w));
    EXPECT_EQ(frameOf(w), Rect(0, 25, 720, 831));
}

TEST_F(SnapperTest, AWindowThatAlreadyFillsTheAreaIsNotRemembered)
{
    // Within 8 points of the usable area (0, 25, 1440, 831) in position and size.
    const quint32 w = open(Rect(8, 33, 1432, 823));
    EXPECT_TRUE(snapper.isMaximised(frameOf(w)));
    EXPECT_FALSE(snapper.isMaximised(Rect(9, 33, 1432, 823)));
    snapper.snap(el(w), SnapZone::full, false);
    EXPECT_FALSE(snapper.canRestore(el(w)));
}

TEST_F(SnapperTest, AnUnreadableWindowNumberSkipsTheBookkeeping)
{
    const quint32 w = open(Rect(100, 100, 500, 400));
    sim.accessibility().injectError(el(w), SimAccessibility::kWindowNumber, AxError::Failure);
    snapper.snap(el(w), SnapZone::full, false);
    EXPECT_EQ(frameOf(w), Rect(0, 25, 1440, 831));
    sim.accessibility().clearFaults();
    EXPECT_FALSE(snapper.canRestore(el(w)));
}

// An Accessibility port whose handles can be made to stand for other windows: what a reused window
// number (or a reused handle of a program that ended) looks like to the shell.
class ReusingAccessibility final : public Accessibility {
public:
    explicit ReusingAccessibility(Accessibility& inner)
        : m_inner(inner)
    {
    }

    // Every call on `handle` reaches `window`, and its number is `number`.
    void reuse(const AxElement& handle, const AxElement& window) { m_alias.insert(handle, window); }
    void numberAs(const AxElement& window, quint32 number) { m_numbers.insert(window, number); }

    bool isProcessTrusted() override { return m_inner.isProcessTrusted(); }
    void promptForTrust() override { m_inner.promptForTrust(); }
    AxElement systemWideElement() override { return m_inner.systemWideElement(); }
    AxElement applicationElement(qint32 pid) override { return m_inner.applicationElement(pid); }
    AxError copyAttribute(const AxElement& el, const QString& a, AxValue* out) override
    {
        return m_inner.copyAttribute(to(el), a, out);
    }
    AxError copyAttributes(const AxElement& el, const QStringList& a, QList<AxValue>* out) override
    {
        return m_inner.copyAttributes(to(el), a, out);
    }
    AxError setAttribute(const AxElement& el, const QString& a, const AxValue& v) override
    {
        return m_inner.setAttribute(to(el), a, v);
    }
    AxError performAction(const AxElement& el, const QString& a) override
    {
        return m_inner.performAction(to(el), a);
    }
    AxError setMessagingTimeout(const AxElement& el, double s) override
    {
        return m_inner.setMessagingTimeout(to(el), s);
    }
    AxError elementAtPosition(const AxElement& el, Point p, AxElement* out) override
    {
        return m_inner.elementAtPosition(to(el), p, out);
    }
    AxError windowNumber(const AxElement& el, quint32* out) override
    {
        const AxError error = m_inner.windowNumber(to(el), out);
        if (error == AxError::Success && m_numbers.contains(to(el))) {
            *out = m_numbers.value(to(el));
        }
        return error;
    }
    AxError pid(const AxElement& el, qint32* out) override { return m_inner.pid(to(el), out); }

private:
    AxElement to(const AxElement& el) const { return m_alias.value(el, el); }
    Accessibility& m_inner;
    QHash<AxElement, AxElement> m_alias;
    QHash<AxElement, quint32> m_numbers;
};

class ReusedWindowNumbers : public SnapperTest {
protected:
    void SetUp() override
    {
        SnapperTest::SetUp();
        reusing = std::make_unique<ReusingAccessibility>(sim.accessibility());
        ports = sim.platform();
        ports.accessibility = reusing.get();
        setPlatform(&ports);
    }
    void TearDown() override { sim.install(); }

    std::unique_ptr<ReusingAccessibility> reusing;
    Platform ports;
};

// Mended: the old window's frame was kept under its number for ever.
TEST_F(ReusedWindowNumbers, ARestoreNeverMovesTheWindowThatTookTheNumber)
{
    const quint32 old = open(Rect(100, 100, 500, 400));
    snapper.snap(el(old), SnapZone::full, false);
    sim.world().closeWindow(old);

    const qint32 notes = sim.world().addApp({ .name = QStringLiteral("Notes") });
    const quint32 fresh = sim.world().addWindow(
        notes, { .title = QStringLiteral("Todo"), .frame = Rect(300, 300, 400, 300) });
    reusing->numberAs(el(fresh), old); // the window server hands the old number out again

    EXPECT_FALSE(snapper.canRestore(el(fresh)));
    snapper.restore(el(fresh));
    EXPECT_EQ(frameOf(fresh), Rect(300, 300, 400, 300));
    // The new window's own maximise and restore still work.
    snapper.snap(el(fresh), SnapZone::full, false);
    snapper.restore(el(fresh));
    EXPECT_EQ(frameOf(fresh), Rect(300, 300, 400, 300));
}

// Mended: a handle of an application that ended, reused by a new process for a new window.
TEST_F(ReusedWindowNumbers, FramesOfAnApplicationThatEndedAreForgotten)
{
    const quint32 old = open(Rect(100, 100, 500, 400));
    const AxElement handle = el(old);
    snapper.snap(handle, SnapZone::full, false);
    sim.world().quitApp(mail);
    sim.scheduler().runPending(); // the workspace reports the end on the main queue

    const qint32 again = sim.world().addApp({ .name = QStringLiteral("Mail"), .pid = mail });
    const quint32 fresh = sim.world().addWindow(
        again, { .title = QStringLiteral("Inbox"), .frame = Rect(300, 300, 400, 300) });
    reusing->reuse(handle, el(fresh));
    reusing->numberAs(el(fresh), old);

    EXPECT_FALSE(snapper.canRestore(handle));
    snapper.restore(handle);
    EXPECT_EQ(frameOf(fresh), Rect(300, 300, 400, 300));
}

// ---- Focused window ----

TEST_F(SnapperTest, FocusedWindowIsTheFrontmostApplicationsFocusedWindow)
{
    open(Rect(100, 100, 500, 400));
    const quint32 second = open(Rect(200, 200, 500, 400));
    EXPECT_EQ(snapper.focusedWindow(), el(second));

    sim.world().setFrontmost(0);
    EXPECT_FALSE(snapper.focusedWindow().has_value());
}

TEST_F(SnapperTest, FocusedWindowIsNothingWhenThisProgramIsInFront)
{
    const qint32 self
        = sim.world().addApp({ .name = QStringLiteral("Malvory"), .pid = sim.workspace().ownPid() });
    sim.world().addWindow(self, { .title = QStringLiteral("Settings"), .frame = Rect(100, 100, 500, 400) });
    sim.world().setFrontmost(self);
    EXPECT_FALSE(snapper.focusedWindow().has_value());
}

// ---- Hot keys ----

struct HotKeyCase {
    const char* name;
    quint16 key;
    Rect expected;
    bool minimizes;
    bool restorable;
    friend void PrintTo(const HotKeyCase& c, std::ostream* os) { *os << c.name; }
};

class HotKeys : public SnapperTest, public testing::WithParamInterface<HotKeyCase> { };

TEST_P(HotKeys, SnapTheFocusedWindow)
{
    snapper.installHotKeys();
    const quint32 other = open(Rect(50, 50, 300, 300));
    const quint32 w = open(Rect(100, 100, 500, 400));

    EXPECT_TRUE(sim.hotKeys().press(GetParam().key, snapperControlOption));
    EXPECT_EQ(frameOf(w), Rect(100, 100, 500, 400)); // answered on the main queue, not in the press
    sim.scheduler().runPending();

    EXPECT_EQ(frameOf(w), GetParam().expected);
    EXPECT_EQ(minimized(w), GetParam().minimizes);
    EXPECT_EQ(snapper.canRestore(el(w)), GetParam().restorable);
    EXPECT_EQ(frameOf(other), Rect(50, 50, 300, 300));
}

INSTANTIATE_TEST_SUITE_P(ControlOption, HotKeys,
    testing::Values(HotKeyCase { "left", leftArrow, Rect(0, 25, 720, 831), false, false },
        HotKeyCase { "right", rightArrow, Rect(720, 25, 720, 831), false, false },
        HotKeyCase { "up_maximises", upArrow, Rect(0, 25, 1440, 831), false, true },
        HotKeyCase { "down_minimises", downArrow, Rect(100, 100, 500, 400), true, false }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SnapperTest, HotKeysAreTheFourControlOptionArrows)
{
    snapper.installHotKeys();
    EXPECT_EQ(sim.hotKeys().registeredCount(), 4);
    for (quint16 key : { leftArrow, rightArrow, downArrow, upArrow }) {
        EXPECT_TRUE(sim.hotKeys().isRegistered(key, snapperControlOption)) << key;
    }
    EXPECT_FALSE(sim.hotKeys().isRegistered(leftArrow, 0x40000));
}

TEST_F(SnapperTest, WithSnappingOffTheHotKeysStillTakeThePressesButDoNothing)
{
    snapper.installHotKeys();
    const quint32 w = open(Rect(100, 100, 500, 400));
    Settings::setSnapping(false);
    for (quint16 key : { leftArrow, rightArrow, downArrow, upArrow }) {
        EXPECT_TRUE(sim.hotKeys().press(key, snapperControlOption)) << key;
    }
    sim.scheduler().runPending();
    EXPECT_EQ(frameOf(w), Rect(100, 100, 500, 400));
    EXPECT_FALSE(minimized(w));
}

TEST_F(SnapperTest, HotKeysDoNothingWhenThisProgramIsInFront)
{
    snapper.installHotKeys();
    const quint32 w = open(Rect(100, 100, 500, 400));
    const qint32 self
        = sim.world().addApp({ .name = QStringLiteral("Malvory"), .pid = sim.workspace().ownPid() });
    const quint32 own = sim.world().addWindow(
        self, { .title = QStringLiteral("Settings"), .frame = Rect(10, 10, 300, 200) });
    sim.world().setFrontmost(self);

    sim.hotKeys().press(leftArrow, snapperControlOption);
    sim.hotKeys().press(downArrow, snapperControlOption);
    sim.scheduler().runPending();

    EXPECT_EQ(frameOf(w), Rect(100, 100, 500, 400));
    EXPECT_EQ(frameOf(own), Rect(10, 10, 300, 200));
    EXPECT_FALSE(minimized(own));
}

TEST_F(SnapperTest, AChordTakenByAnotherProgramLeavesTheOthersWorking)
{
    sim.hotKeys().takeChord(upArrow, snapperControlOption);
    snapper.installHotKeys();
    const quint32 w = open(Rect(100, 100, 500, 400));
    EXPECT_EQ(sim.hotKeys().registeredCount(), 3);
    sim.hotKeys().press(rightArrow, snapperControlOption);
    sim.scheduler().runPending();
    EXPECT_EQ(frameOf(w), Rect(720, 25, 720, 831));
}

TEST_F(SnapperTest, HotKeyIdsOutsideTheTableDoNothing)
{
    const quint32 w = open(Rect(100, 100, 500, 400));
    snapper.hotKey(0);
    snapper.hotKey(5);
    EXPECT_EQ(frameOf(w), Rect(100, 100, 500, 400));
    EXPECT_FALSE(minimized(w));
}

} // namespace
