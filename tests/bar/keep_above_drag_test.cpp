// Keeping windows above the bar, a window the user is dragging, and one the shell is placing.
#include "bar_test_support.h"

#include "main/core/window_actions.h"
#include "platform/port/ax_names.h"
#include "platform/sim/sim_event_tap.h"

namespace {

struct KeepAboveDrag : SimBarTest {
    qint32 pid = 0;
    quint32 tall = 0;
    // Accessibility coordinates: from near the top of the 900-point screen to its bottom, over the bar.
    const Rect overTheBar { 100, 50, 800, 850 };

    void SetUp() override
    {
        Settings::setKeepAboveBar(true);
        Settings::setBarTop(false);
        Settings::setAutoHide(false);
        pid = app(QStringLiteral("Term"));
        sim.world().setFrontmost(pid);
        startBars();
    }

    Rect frameOf(quint32 wid) { return sim.world().window(wid)->frame.value_or(Rect()); }

    void button(InputType type)
    {
        InputEvent e;
        e.type = type;
        e.location = Point { 500, 60 };
        sim.eventTap().deliver(e);
    }
};

TEST_F(KeepAboveDrag, AWindowIsLeftAloneWhileTheButtonIsDownAndShortenedAfterTheRelease)
{
    // The press on its title bar; then it stretches over the bar as it is dragged.
    button(InputType::LeftMouseDown);
    tall = window(pid, QStringLiteral("tall"), overTheBar);
    sim.scheduler().advance(2.2); // three beats, one of them full
    EXPECT_EQ(frameOf(tall), overTheBar);

    button(InputType::LeftMouseUp);
    sim.scheduler().advance(0.7);
    const Rect after = frameOf(tall);
    EXPECT_EQ(after.minY(), overTheBar.minY());
    EXPECT_LT(after.height(), overTheBar.height());
}

TEST_F(KeepAboveDrag, WithNoButtonDownTheWindowIsShortenedWithinABeat)
{
    tall = window(pid, QStringLiteral("tall"), overTheBar);
    sim.scheduler().advance(0.8);
    EXPECT_LT(frameOf(tall).height(), overTheBar.height());
}

// A window manager takes a move and a size one after the other: a window restored from maximised
// passes through its new place at its old size, reaching over the bar for a moment. Shortened then,
// it would end up at the bar's top instead of the size it was sent back to.
TEST_F(KeepAboveDrag, AWindowOnItsWayToWhereTheShellSentItIsNotShortenedOnTheWay)
{
    const Rect maximised { 0, 0, 1440, 856 };
    const Rect restored { 400, 500, 484, 316 }; // ends at 816, above the bar at 856
    tall = window(pid, QStringLiteral("restored"), maximised);
    sim.scheduler().advance(0.8);
    ASSERT_EQ(frameOf(tall), maximised);
    const AxElement el = sim.world().window(tall)->element;

    auto passesThrough = [&](const Rect& between) {
        WindowActions::shared().moveAndSize(el, restored);
        sim.world().setAttribute(tall, AxName::position, AxValue::point(between.origin));
        sim.world().setAttribute(tall, AxName::size, AxValue::size(between.size));
    };
    passesThrough(Rect(400, 500, 1440, 856));
    sim.scheduler().advance(0.8);
    EXPECT_EQ(frameOf(tall), Rect(400, 500, 1440, 856)) << "sized on its way";
    sim.world().setAttribute(tall, AxName::size, AxValue::size(restored.size));
    sim.scheduler().advance(2.2);
    EXPECT_EQ(frameOf(tall), restored);

    // A window that stays over the bar, where it was sent or not, is shortened once it had its time.
    passesThrough(Rect(400, 500, 484, 600));
    sim.scheduler().advance(WindowActions::placingTime + 0.8);
    EXPECT_EQ(frameOf(tall), Rect(400, 500, 484, 356));
}

} // namespace
