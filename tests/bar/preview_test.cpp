#include "bar_test_support.h"

#include "main/bar/preview.h"

TEST(PreviewStrip, TilesAndPlacement)
{
    EXPECT_EQ(PreviewStrip::tileLimit(1440), 6);
    EXPECT_EQ(PreviewStrip::tileLimit(267), 1);
    EXPECT_EQ(PreviewStrip::tileLimit(100), 1);

    const Rect screen(0, 0, 1440, 900);
    const Rect bottomBar(0, 0, 1440, 48);
    const Rect topBar(0, 852, 1440, 48);
    const struct {
        int tiles;
        double mid;
        bool barTop;
        Rect frame;
    } cases[] = {
        { 6, 720, false, Rect(32, 54, 1376, 186) }, { 3, 720, false, Rect(374, 54, 692, 186) },
        { 3, 40, false, Rect(6, 54, 692, 186) }, // clamped at the left end
        { 3, 1420, false, Rect(742, 54, 692, 186) }, // and at the right end
        { 3, 720, true, Rect(374, 660, 692, 186) }, // below a bar at the top
    };
    for (const auto& c : cases) {
        const Rect r = PreviewStrip::frame(c.tiles, c.mid, screen, c.barTop ? topBar : bottomBar, c.barTop);
        EXPECT_EQ(r.origin.x, c.frame.origin.x) << c.tiles << " at " << c.mid;
        EXPECT_EQ(r.origin.y, c.frame.origin.y) << c.tiles << " at " << c.mid;
        EXPECT_EQ(r.size.width, c.frame.size.width);
        EXPECT_EQ(r.size.height, c.frame.size.height);
    }
    // Too wide for its screen: the right end wins.
    const Rect narrow = PreviewStrip::frame(1, 50, Rect(0, 0, 200, 400), bottomBar, false);
    EXPECT_EQ(narrow.origin.x, 200 - 236 - 6);
}

struct PreviewControllerTest : SimBarTest {
    PreviewController* strip = nullptr;
    TaskButton* a = nullptr;
    TaskButton* b = nullptr;
    PreviewControllerTest()
    {
        appWith("A", "a");
        appWith("B", "b");
        startBars();
        strip = manager->primary()->previews();
        a = taskButtons(manager->primary())[0];
        b = taskButtons(manager->primary())[1];
    }
    void run(double seconds) { sim.scheduler().advance(seconds); }
};

TEST_F(PreviewControllerTest, ShowsAfterARestMovesAtOnceAndHidesAfterLeaving)
{
    // hidden -> show pending -> shown
    strip->hoverStart(a);
    EXPECT_TRUE(strip->showPending());
    run(0.35);
    EXPECT_FALSE(strip->isVisible());
    strip->hoverStart(b); // another button restarts the wait
    run(0.35);
    EXPECT_FALSE(strip->isVisible());
    run(0.1);
    ASSERT_TRUE(strip->isVisible());
    EXPECT_EQ(strip->shownFor(), b);

    // shown: another button at once.
    strip->hoverEnd();
    strip->hoverStart(a);
    EXPECT_EQ(strip->shownFor(), a);
    EXPECT_FALSE(strip->hidePending());

    // hide pending -> shown when the pointer reaches the strip in time.
    strip->hoverEnd();
    run(0.2);
    strip->stripEntered();
    run(1.0);
    EXPECT_TRUE(strip->isVisible());

    // hide pending -> hidden.
    strip->hoverEnd();
    run(0.25);
    EXPECT_TRUE(strip->isVisible());
    run(0.1);
    EXPECT_FALSE(strip->isVisible());
    EXPECT_FALSE(strip->shownFor());

    // show pending -> hidden by a press; leaving before 0.4 s shows nothing.
    strip->hoverStart(a);
    strip->hide();
    run(1.0);
    EXPECT_FALSE(strip->isVisible());
    strip->hoverStart(a);
    strip->hoverEnd();
    run(1.0);
    EXPECT_FALSE(strip->isVisible());
}

TEST_F(PreviewControllerTest, EveryShowAndHideMakesOlderWorkStale)
{
    const qint64 start = strip->token();
    strip->show(a);
    const qint64 shown = strip->token();
    EXPECT_EQ(shown, start + 1);
    strip->hide();
    EXPECT_NE(strip->token(), shown) << "work begun for the first show is stale";
    strip->show(b);
    strip->show(b);
    EXPECT_EQ(strip->token(), shown + 3);
}
