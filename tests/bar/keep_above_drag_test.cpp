// Keeping windows above the bar, and a window the user is dragging.
#include "bar_test_support.h"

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

} // namespace
