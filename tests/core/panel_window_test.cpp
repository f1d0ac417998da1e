#include "main/core/panel_window.h"
#include "platform/sim/sim_desktop.h"

#include <QWidget>

#include <gtest/gtest.h>

// A window cut to a rounded rectangle shows its straight edges and its inside, and none of the
// four corners outside the rounding; a ring keeps only a frame along the edge.
TEST(RoundedRegion, KeepsTheEdgesAndCutsTheCorners)
{
    const struct Case {
        const char* name;
        QSize size;
        int radius;
        int ring;
        QList<QPoint> in;
        QList<QPoint> out;
    } cases[] = {
        { "panel", { 300, 120 }, 12, 0,
            { { 12, 0 }, { 0, 12 }, { 150, 60 }, { 287, 119 }, { 299, 107 }, { 4, 4 } },
            { { 0, 0 }, { 299, 0 }, { 0, 119 }, { 299, 119 }, { 1, 2 }, { 2, 1 } } },
        { "radius larger than half the height", { 40, 10 }, 12, 0, { { 5, 0 }, { 20, 5 }, { 34, 9 } },
            { { 0, 0 }, { 39, 9 }, { 0, 9 } } },
        { "square", { 30, 20 }, 0, 0, { { 0, 0 }, { 29, 19 }, { 15, 10 } }, { { 30, 0 }, { 0, 20 } } },
        { "outline", { 200, 100 }, 10, 3, { { 100, 0 }, { 100, 2 }, { 0, 50 }, { 199, 50 }, { 100, 99 } },
            { { 100, 3 }, { 100, 50 }, { 3, 50 }, { 0, 0 }, { 199, 99 } } },
        { "nothing", { 0, 0 }, 10, 0, {}, { { 0, 0 } } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QRegion region = roundedRegion(c.size, c.radius, c.ring);
        for (const QPoint& p : c.in) {
            EXPECT_TRUE(region.contains(p)) << p.x() << "," << p.y();
        }
        for (const QPoint& p : c.out) {
            EXPECT_FALSE(region.contains(p)) << p.x() << "," << p.y();
        }
        // Left and right, top and bottom alike.
        for (int y = 0; y < c.size.height(); ++y) {
            for (int x = 0; x < c.size.width(); ++x) {
                const bool here = region.contains(QPoint(x, y));
                ASSERT_EQ(here, region.contains(QPoint(c.size.width() - 1 - x, y))) << x << "," << y;
                ASSERT_EQ(here, region.contains(QPoint(x, c.size.height() - 1 - y))) << x << "," << y;
            }
        }
    }
}

// A rounded panel's window follows the compositor: with one its corners are see-through and the
// window is whole; without one the window is cut to its rounded outline and painted opaque, and
// it changes when the compositor stops or starts.
TEST(PanelShape, FollowsTheCompositorStartingAndStopping)
{
    SimDesktop sim;
    sim.install();
    QWidget window(nullptr, Qt::Tool | Qt::FramelessWindowHint);
    auto* shape = new PanelShape(&window, 12);
    window.resize(200, 80);
    window.show();
    const QColor colour(30, 30, 32, 235);
    EXPECT_TRUE(window.testAttribute(Qt::WA_TranslucentBackground));
    EXPECT_TRUE(window.mask().isEmpty());
    EXPECT_EQ(shape->look(colour).under, QColor(Qt::transparent));

    sim.compositing().setRunning(false);
    sim.scheduler().runPending();
    EXPECT_EQ(window.mask(), roundedRegion(window.size(), 12));
    EXPECT_EQ(shape->look(colour).under->alpha(), 255);
    window.resize(300, 90);
    EXPECT_EQ(window.mask(), roundedRegion(QSize(300, 90), 12));

    sim.compositing().setRunning(true);
    sim.scheduler().runPending();
    EXPECT_TRUE(window.mask().isEmpty());
}

// A window made while no compositor runs starts cut; its shape's watch goes with it.
TEST(PanelShape, AWindowMadeWithoutACompositorStartsCutAndLeavesNoWatch)
{
    SimDesktop sim;
    sim.install();
    sim.compositing().setRunning(false);
    sim.scheduler().runPending();
    const int before = sim.compositing().observers();
    {
        QWidget window(nullptr, Qt::Tool | Qt::FramelessWindowHint);
        new PanelShape(&window, 10);
        window.resize(120, 40);
        window.show();
        EXPECT_EQ(window.mask(), roundedRegion(QSize(120, 40), 10));
        EXPECT_EQ(sim.compositing().observers(), before + 1);
    }
    EXPECT_EQ(sim.compositing().observers(), before);
}
