/*
 * Delivers wheel, button and pointer events to the simulated event tap and checks the outcome, the
 * event as it was recorded and the chords posted in its place. One helper builds the wheel events
 * with three related deltas, so a reversal has to be right in all of them. Tables cover zooming
 * and scroll direction. The later tests are about the tap: losing and regaining permission as
 * simulated time advances, being switched off by the system, observers of the pointer, and the
 * chords the shell claims.
 */
#include "key_script.h"

#include "main/input/mouse_fix.h"

namespace {

using WheelZoomTest = KeyScriptTest;

// Three lines give lineDelta 3, fixedDelta 3.5 and pointDelta 36. The values differ on purpose, so
// a delta that is copied from another one or left unreversed shows up.
InputEvent wheel(qint64 lines, quint64 flags = 0, bool continuous = false, bool inverted = false)
{
    InputEvent e;
    e.type = InputType::ScrollWheel;
    e.flags = flags;
    e.lineDelta = lines;
    // The half also shows which delta decides a zoom: with 0 lines this is 0.5, and the row
    // zeroDeltaSwallowedWithoutPost still expects no chord.
    e.fixedDelta = double(lines) + 0.5;
    e.pointDelta = lines * 12;
    e.continuous = continuous;
    e.directionInverted = inverted;
    return e;
}

struct ZoomCase {
    const char* name;
    quint64 flags;
    qint64 lines;
    bool continuous;
    bool inverted;
    const char* front; // bundle identifier of the front application, or null
    SimEventTap::Outcome outcome;
    QStringList posted;
    friend void PrintTo(const ZoomCase& c, std::ostream* os) { *os << c.name; }
};

class WheelZoomCases : public WheelZoomTest, public testing::WithParamInterface<ZoomCase> { };

// The size of the delta does not multiply the zoom: an event of 3 lines posts one "cmd+=", and
// only the sign chooses between in and out.
TEST_P(WheelZoomCases, OneStepPerTick)
{
    const ZoomCase& c = GetParam();
    if (c.front) {
        front = QString::fromLatin1(c.front);
    }
    EXPECT_EQ(sim.eventTap().deliver(wheel(c.lines, c.flags, c.continuous, c.inverted)), c.outcome);
    EXPECT_EQ(posted(), c.posted);
}

using O = SimEventTap::Outcome;
constexpr quint64 ctrl = 0x40000, cmd = 0x100000, shift = 0x20000, opt = 0x80000;
// clang-format off
const ZoomCase zoomCases[] = {
    { "controlUpZoomsIn", ctrl, 3, false, false, nullptr, O::Swallowed, { "cmd+=" } },
    { "commandDownZoomsOut", cmd, -1, false, false, nullptr, O::Swallowed, { "cmd+-" } },
    { "bothHeld", ctrl | cmd, 2, false, false, nullptr, O::Swallowed, { "cmd+=" } },
    { "zeroDeltaSwallowedWithoutPost", ctrl, 0, false, false, nullptr, O::Swallowed, {} },
    { "naturalScrollingTurnedBack", ctrl, 3, false, true, nullptr, O::Swallowed, { "cmd+-" } },
    { "naturalScrollingNegative", ctrl, -3, false, true, nullptr, O::Swallowed, { "cmd+=" } },
    { "trackpadNeverZooms", ctrl, 3, true, false, nullptr, O::Passed, {} },
    { "shiftControlIsNoZoom", ctrl | shift, 3, false, false, nullptr, O::Passed, {} },
    { "optionControlIsNoZoom", ctrl | opt, 3, false, false, nullptr, O::Passed, {} },
    { "plainWheelPasses", 0, 3, false, false, nullptr, O::Passed, {} },
    { "wordGetsControlWheel", cmd, 3, false, false, "com.microsoft.Word", O::Changed, {} },
    { "excelControlStays", ctrl, 3, false, false, "com.microsoft.Excel", O::Passed, {} },
};
// `inverted` flips the sign before the direction is chosen, so +3 under natural scrolling zooms
// out and -3 zooms in. Shift or Option beside Control, or a continuous device, means no zoom.
// Office applications get the wheel itself: Command is changed to Control for Word, and Control
// already suits Excel and passes.
INSTANTIATE_TEST_SUITE_P(Zoom, WheelZoomCases, testing::ValuesIn(zoomCases),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

TEST_F(WheelZoomTest, OfficeGetsControlInsteadOfCommandDirectionKept)
{
    front = QStringLiteral("com.microsoft.Powerpoint");
    // On purpose, to show that a wheel turned into Control+wheel is exempt from the reversal:
    // lineDelta stays 2.
    Settings::setWindowsWheel(true);
    // The second bit stands beside Command to prove that one flag is exchanged and the others are
    // left alone; assigning the flags afresh would lose it.
    sim.eventTap().deliver(wheel(2, cmd | 0x10000));
    const InputEvent got = sim.eventTap().records().last().event;
    EXPECT_EQ(got.flags, ctrl | 0x10000); // Caps Lock kept
    EXPECT_EQ(got.lineDelta, 2);
}

// With zoom off Control+wheel is ordinary scrolling, so the direction setting applies: 3 becomes
// -3 and the event counts as changed.
TEST_F(WheelZoomTest, ZoomOffOnlyReverses)
{
    Settings::setWheelZoom(false);
    Settings::setWindowsWheel(true);
    EXPECT_EQ(sim.eventTap().deliver(wheel(3, ctrl)), O::Changed);
    EXPECT_EQ(sim.eventTap().records().last().event.lineDelta, -3);
    EXPECT_TRUE(posted().isEmpty());
}

struct WheelDirection {
    const char* name;
    bool setting;
    // Empty when the system's scroll direction is not known. The row notKnown treats that like
    // natural scrolling, so the wheel is reversed.
    std::optional<bool> natural;
    bool continuous;
    bool reversed;
    friend void PrintTo(const WheelDirection& c, std::ostream* os) { *os << c.name; }
};
class WindowsWheel : public WheelZoomTest, public testing::WithParamInterface<WheelDirection> { };

TEST_P(WindowsWheel, ReversesOnlyWhatScrollsTheMacWay)
{
    const WheelDirection& c = GetParam();
    Settings::setWindowsWheel(c.setting);
    sim.eventTap().setNaturalScrolling(c.natural);
    // The outcome is not looked at; the recorded event alone shows whether the deltas were turned.
    sim.eventTap().deliver(wheel(3, 0, c.continuous));
    const InputEvent got = sim.eventTap().records().last().event;
    const qint64 sign = c.reversed ? -1 : 1;
    EXPECT_EQ(got.lineDelta, 3 * sign);
    EXPECT_EQ(got.fixedDelta, 3.5 * double(sign));
    EXPECT_EQ(got.pointDelta, 36 * sign);
}
// clang-format off
const WheelDirection directions[] = {
    { "naturalOn", true, true, false, true },
    { "notKnown", true, std::nullopt, false, true },
    { "alreadyWindowsWay", true, false, false, false },
    { "trackpadKeeps", true, true, true, false },
    { "settingOff", false, true, false, false },
};
// A reversal needs the setting on, a wheel that is not continuous, and natural scrolling not known
// to be off. Each of the last three rows breaks one of these and keeps the sign.
INSTANTIATE_TEST_SUITE_P(Direction, WindowsWheel, testing::ValuesIn(directions),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

TEST_F(WheelZoomTest, SideButtonsAreBackAndForward)
{
    Settings::setMouseSideButtons(true);
    // Press and release are both swallowed, so the application never sees half a click, but the
    // pair posts one chord. Button 2 is no side button and passes.
    EXPECT_EQ(run(QStringLiteral("button 3, buttonup 3, button 4, buttonup 4, button 2, buttonup 2")),
        QStringLiteral("sssspp"));
    EXPECT_EQ(posted(), (QStringList { "cmd+[", "cmd+]" }));
    // Side buttons never reach the key hooks or the Win key.
    EXPECT_TRUE(actions.isEmpty());
}

TEST_F(WheelZoomTest, SideButtonsOffPass)
{
    EXPECT_EQ(run(QStringLiteral("button 3, buttonup 3")), QStringLiteral("pp"));
    EXPECT_TRUE(posted().isEmpty());
}

TEST_F(WheelZoomTest, TitleBarTakesLeftClicksFirst)
{
    // The title bar is offered the press and the release of the left button, and both are
    // swallowed; the right click passes without asking it.
    titleBarTakes = true;
    EXPECT_EQ(run(QStringLiteral("click, up, rclick")), QStringLiteral("ssp"));
    EXPECT_EQ(actions, (QStringList { "titleBar(1)", "titleBar(2)" }));
}

// Decided for platforms whose applications have the Windows habits already (X11): the same rules
// run, and let the events through as they were.
TEST_F(WheelZoomTest, WindowsHabitsPassUnchanged)
{
    sim.eventTap().setWindowsHabits(true);
    Settings::setWindowsWheel(true);
    Settings::setMouseSideButtons(true);
    EXPECT_EQ(sim.eventTap().deliver(wheel(3, ctrl)), O::Passed);
    EXPECT_EQ(sim.eventTap().deliver(wheel(3)), O::Passed);
    EXPECT_EQ(run(QStringLiteral("button 3, buttonup 3")), QStringLiteral("pp"));
    EXPECT_TRUE(posted().isEmpty());
    // What the shell adds itself stays (Win+D, in the Mac standard layout).
    Settings::setKeyLayout(0);
    EXPECT_EQ(run(QStringLiteral("key d opt")), QStringLiteral("s"));
    EXPECT_EQ(actions.last(), QStringLiteral("desktop"));
}

TEST_F(WheelZoomTest, PermissionWithdrawnAndGrantedAgain)
{
    tap->watchPermission();
    tap->watchPermission(); // once
    sim.eventTap().setTrusted(false);
    // The watch looks about once a second: after 0.9 s the loss has not been noticed, after 1.1 s
    // the tap is gone. While it is gone even Alt+Tab passes and the switcher is not called.
    sim.scheduler().advance(0.9);
    EXPECT_TRUE(sim.eventTap().installed());
    sim.scheduler().advance(0.2);
    EXPECT_FALSE(sim.eventTap().installed());
    EXPECT_EQ(run(QStringLiteral("mods opt, key tab")), QStringLiteral("pp"));
    EXPECT_TRUE(switcher.calls.isEmpty());
    sim.eventTap().setTrusted(true);
    sim.scheduler().advance(1.0);
    EXPECT_TRUE(sim.eventTap().installed());
    EXPECT_EQ(run(QStringLiteral("key tab")), QStringLiteral("s"));
}

TEST_F(WheelZoomTest, WithoutPermissionAtStartTheWatchInstallsLater)
{
    // Gives up the tap the fixture holds, so that install() starts from nothing and meets the
    // missing permission.
    tap->giveBack();
    sim.eventTap().setTrusted(false);
    tap->install();
    EXPECT_FALSE(tap->installed());
    tap->watchPermission();
    // Several checks go by without permission, and the watch has to survive them to install the
    // tap later.
    sim.scheduler().advance(3);
    EXPECT_FALSE(tap->installed());
    sim.eventTap().setTrusted(true);
    sim.scheduler().advance(1);
    EXPECT_TRUE(tap->installed());
}

TEST_F(WheelZoomTest, SwitchedOffBySystemIsSwitchedOnAgain)
{
    sim.eventTap().disableBySystem();
    // The tap is told, enables itself, and this very event is filtered again.
    EXPECT_EQ(run(QStringLiteral("mods opt, key tab")), QStringLiteral("ps"));
    EXPECT_TRUE(sim.eventTap().enabled());
}

// The counterpart of the test above: without permission the tap must not enable itself again, so
// Tab passes as well.
TEST_F(WheelZoomTest, SwitchedOffWhileNotTrustedStaysOff)
{
    sim.eventTap().setTrusted(false);
    sim.eventTap().disableBySystem();
    EXPECT_EQ(run(QStringLiteral("mods opt, key tab")), QStringLiteral("pp"));
    EXPECT_FALSE(sim.eventTap().enabled());
}

// The tap's only path for the snapping engine: every button and motion, in Accessibility
// coordinates, also for clicks the title bar swallows.
TEST_F(WheelZoomTest, PointerObserversSeeEveryButtonAndMotion)
{
    QList<PointerEvent> seen;
    const ObserverId id = sim.eventTap().observePointer([&](const PointerEvent& p) { seen << p; });
    // Makes the title bar swallow the click, so the observer is shown to be called whatever
    // becomes of the event.
    titleBarTakes = true;
    InputEvent down;
    down.type = InputType::LeftMouseDown;
    down.location = { 200, 30 };
    InputEvent drag = down;
    drag.type = InputType::LeftMouseDragged;
    drag.location = { 5, 400 };
    InputEvent up = drag;
    up.type = InputType::LeftMouseUp;
    for (const InputEvent& e : { down, drag, up }) {
        sim.eventTap().deliver(e);
    }
    sim.eventTap().removePointerObserver(id);
    // Delivered after the observer is removed: `seen` must still hold three entries.
    sim.eventTap().deliver(down);
    using K = PointerEvent::Kind;
    EXPECT_EQ(seen,
        (QList<PointerEvent> { { K::Down, 0, { 200, 30 }, 0, 1 }, { K::Moved, 0, { 5, 400 }, 0, 1 },
            { K::Up, 0, { 5, 400 }, 0, 1 } }));
}

// Where the tap only sees what the applications get anyway, the shell takes its chords.
TEST_F(WheelZoomTest, ShellChordsFollowLayoutAndSettings)
{
    using C = WheelZoom::Chord;
    Settings::setKeyLayout(2);
    // One switcher slot yields four chords: the key with Option alone, with Shift, with Command
    // and with both. The comparison below is of whole lists, so the order counts too.
    switcher.slots = { { 48, 0 } };
    EXPECT_EQ(tap->shellChords(),
        (QList<C> { { 48, opt }, { 48, opt | shift }, { 48, opt | cmd }, { 48, opt | cmd | shift },
            { 2, ctrl }, { 9, ctrl } }));
    Settings::setKeyLayout(0);
    Settings::setAltTab(false);
    Settings::setClipboardHistory(false);
    EXPECT_EQ(tap->shellChords(), (QList<C> { { 2, opt } }));
}

} // namespace
