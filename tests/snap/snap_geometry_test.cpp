/*
 * Checks the pure geometry behind snapping: the area a screen leaves free, the rectangle of each
 * zone in it, the screen under a point or window, and the edge or band a pointer touches. Most
 * checks are tables of named cases run through one parameterised test each, with values placed
 * just inside and just outside a limit. Screens and pointer positions count y upwards from the
 * main screen's bottom, while windows and results of usable() and rect() count it downwards from
 * the main screen's top. A flip against the main screen's height, 900 in most cases, links the
 * two.
 */
#include "main/snap/snap_geometry.h"
#include "tests/test_printers.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QFile>
#include <QString>
#include <QStringList>

#include <ostream>

using namespace SnapGeometry;

// GoogleTest finds PrintTo through the namespace of the argument's type. SnapZone is a global
// type, so this stands outside the unnamed namespace below.
static void PrintTo(SnapZone z, std::ostream* os)
{
    *os << "zone " << static_cast<int>(z);
}

// Zones print as their number, so a hit on the left edge of the first screen reads "screen 0 zone
// 0", with " shared" added when another screen adjoins that edge.
static void PrintTo(const SnapHit& h, std::ostream* os)
{
    *os << "screen " << h.screen << " zone " << static_cast<int>(h.zone) << (h.shared ? " shared" : "");
}

namespace {

// The main screen used throughout: a 25-point menu bar and a 70-point dock, with the bar.
const SnapScreen M { Rect(0, 0, 1440, 900), Rect(0, 70, 1440, 805), true };
// Stands on the same bottom line as M but is 180 points taller, so its top lies at y -180 in
// Accessibility coordinates. Its visible area equals its frame, so it has neither menu bar nor
// dock.
const SnapScreen rightOfM { Rect(1440, 0, 1920, 1080), Rect(1440, 0, 1920, 1080), false };
// Ends exactly where M begins, at x 0, and starts 90 points lower. The visible area is 25 points
// shorter at the top.
const SnapScreen leftOfM { Rect(-1920, -90, 1920, 1080), Rect(-1920, -90, 1920, 1055), false };
const SnapScreen aboveM { Rect(-240, 900, 1920, 1080), Rect(-240, 900, 1920, 1055), false };
// Covers only y 180 to 900 of M's right side, which makes that edge shared in its upper part and
// an outer edge below.
const SnapScreen smallRight { Rect(1440, 180, 1280, 720), Rect(1440, 180, 1280, 720), false };
const SnapScreen largeLeft { Rect(-2560, -300, 2560, 1440), Rect(-2560, -300, 2560, 1415), false };
// Leaves x 1440 to 1500 uncovered, so a window's centre can fall on no screen at all.
const SnapScreen gapped { Rect(1500, 0, 1000, 900), Rect(1500, 0, 1000, 900), false };

// The fields are the bar's height, whether it is at the top, and whether it is hidden.
const SnapBar bottomBar { 44, false, false };
const SnapBar topBar { 44, true, false };
const SnapBar hiddenBar { 44, false, true };

// Turns a case's name field into the test name, so names may hold only letters, digits and
// underscores and must be unique within a suite.
const auto byName = [](const auto& info) { return std::string(info.param.name); };

// ---- Usable areas ----

struct UsableCase {
    const char* name;
    friend void PrintTo(const UsableCase& c, std::ostream* os) { *os << c.name; }
    SnapScreen screen;
    SnapBar bar;
    Rect expected;
};

class Usable : public testing::TestWithParam<UsableCase> { };

TEST_P(Usable, LeavesRoomForMenuBarDockAndBar)
{
    const UsableCase& c = GetParam();
    // The 900 is the main screen's height, used for the flip whichever screen is tested. For
    // leftOfM the frame's top is at 900 - (-90 + 1080) = -90, and the 25 points of menu bar bring
    // the area to -65.
    EXPECT_EQ(usable(c.screen, 900, c.bar), c.expected);
}

// At the bottom the larger of dock and bar counts: 900 - 25 - 70 = 805, or 785 with a bar of 90.
// At the top they add up: 25 + 44 = 69 leaves 761. A hidden bar, or a screen without one,
// contributes nothing.
INSTANTIATE_TEST_SUITE_P(Screens, Usable,
    testing::Values(
        // The dock (70) is taller than the bar (44): they overlap, the larger counts.
        UsableCase { "bar_bottom", M, bottomBar, Rect(0, 25, 1440, 805) },
        // Menu bar and a bar at the top add up.
        UsableCase { "bar_top", M, topBar, Rect(0, 69, 1440, 761) },
        UsableCase { "bar_hidden", M, hiddenBar, Rect(0, 25, 1440, 805) },
        // A bar taller than the dock takes the bottom.
        UsableCase { "bar_taller_than_dock", M, SnapBar { 90, false, false }, Rect(0, 25, 1440, 785) },
        // A screen without a bar takes no room for it.
        UsableCase {
            "no_bar_here", SnapScreen { M.frame, M.visible, false }, topBar, Rect(0, 25, 1440, 805) },
        UsableCase { "left_negative", leftOfM, bottomBar, Rect(-1920, -65, 1920, 1055) },
        UsableCase { "above_negative_top", aboveM, bottomBar, Rect(-240, -1055, 1920, 1055) },
        UsableCase { "above_bar_top_not_here", aboveM, topBar, Rect(-240, -1055, 1920, 1055) },
        UsableCase { "right_with_bar_top", SnapScreen { rightOfM.frame, rightOfM.visible, true }, topBar,
            Rect(1440, -136, 1920, 1036) },
        // A dock at the side narrows the area; x and width come from the visible frame.
        UsableCase { "side_dock", SnapScreen { M.frame, Rect(60, 0, 1380, 875), true }, bottomBar,
            Rect(60, 25, 1380, 831) }),
    byName);

// The height is not clamped: 50 - 25 - 44 = -19. A caller has to ask isEmpty() instead of relying
// on a size of zero or more.
TEST(Usable, InsetsBeyondTheScreenGiveAnEmptyArea)
{
    const SnapScreen tiny { Rect(0, 0, 100, 50), Rect(0, 0, 100, 25), true };
    const Rect u = usable(tiny, 50, SnapBar { 44, true, false });
    EXPECT_EQ(u.height(), 50 - 25 - 44);
    EXPECT_TRUE(u.isEmpty());
}

// Only y changes, to the main height minus the rectangle's upper edge: 1000 - (200 + 400) = 400. A
// screen above the main one comes out negative: 900 - (900 + 1080) = -1080.
TEST(AxRect, FlipsAgainstTheMainHeight)
{
    EXPECT_EQ(axRect(Rect(100, 200, 300, 400), 1000), Rect(100, 400, 300, 400));
    EXPECT_EQ(axRect(Rect(-240, 900, 1920, 1080), 900), Rect(-240, -1080, 1920, 1080));
}

// ---- Zone rectangles ----

struct ZoneCase {
    // The zone also serves as the case's label in failure messages, so this table has no name
    // field.
    SnapZone zone;
    friend void PrintTo(const ZoneCase& c, std::ostream* os) { PrintTo(c.zone, os); }
    Rect in1000; // area (10, 20, 1000, 600)
    Rect in1001; // area (10, 20, 1001, 601)
};

class ZoneRect : public testing::TestWithParam<ZoneCase> { };

// The area of 1001 by 601 brings out the rounding: half of 1001 is 500.5, so the left half is 501
// wide and the right one starts at 511 with the remaining 500. Heights work alike, 301 above and
// 300 below.
TEST_P(ZoneRect, RoundsHalvesAwayFromZero)
{
    const ZoneCase& c = GetParam();
    EXPECT_EQ(rect(c.zone, Rect(10, 20, 1000, 600)), c.in1000);
    EXPECT_EQ(rect(c.zone, Rect(10, 20, 1001, 601)), c.in1001);
}

// Thirds do not tile as halves do, since position and width are rounded separately. In 1001 points
// the centre third runs from 344 to 678 while the right one starts at 677, an overlap of one
// point; in 1000 points there is a gap instead.
INSTANTIATE_TEST_SUITE_P(Zones, ZoneRect,
    testing::Values(ZoneCase { SnapZone::left, Rect(10, 20, 500, 600), Rect(10, 20, 501, 601) },
        ZoneCase { SnapZone::right, Rect(510, 20, 500, 600), Rect(511, 20, 500, 601) },
        ZoneCase { SnapZone::full, Rect(10, 20, 1000, 600), Rect(10, 20, 1001, 601) },
        ZoneCase { SnapZone::topLeft, Rect(10, 20, 500, 300), Rect(10, 20, 501, 301) },
        ZoneCase { SnapZone::topRight, Rect(510, 20, 500, 300), Rect(511, 20, 500, 301) },
        ZoneCase { SnapZone::bottomLeft, Rect(10, 320, 500, 300), Rect(10, 321, 501, 300) },
        ZoneCase { SnapZone::bottomRight, Rect(510, 320, 500, 300), Rect(511, 321, 500, 300) },
        // Thirds of 1000: 333 wide each, leaving a 1-point gap before the right third.
        ZoneCase { SnapZone::leftThird, Rect(10, 20, 333, 600), Rect(10, 20, 334, 601) },
        ZoneCase { SnapZone::centerThird, Rect(343, 20, 333, 600), Rect(344, 20, 334, 601) },
        ZoneCase { SnapZone::rightThird, Rect(677, 20, 333, 600), Rect(677, 20, 334, 601) },
        ZoneCase { SnapZone::leftTwoThirds, Rect(10, 20, 667, 600), Rect(10, 20, 667, 601) },
        ZoneCase { SnapZone::rightTwoThirds, Rect(343, 20, 667, 600), Rect(344, 20, 667, 601) }));

TEST(ZoneRect, HalvesAndQuartersTileTheArea)
{
    // The areas mix even and odd sizes with positive and negative origins, because rounding away
    // from zero goes the other way below zero and could open a gap there.
    for (const Rect area : { Rect(0, 25, 1440, 805), Rect(-1920, -65, 1001, 1055), Rect(3, 7, 999, 333) }) {
        const Rect l = rect(SnapZone::left, area), r = rect(SnapZone::right, area);
        EXPECT_EQ(l.maxX(), r.minX());
        EXPECT_EQ(l.width() + r.width(), area.width());
        const Rect tl = rect(SnapZone::topLeft, area), br = rect(SnapZone::bottomRight, area);
        // The bottom right quarter has to start exactly at the inner corner of the top left one;
        // with its outer corner on the area's own, the diagonal pair covers the full width and
        // height.
        EXPECT_EQ(br.origin, (Point { tl.maxX(), tl.maxY() }));
        EXPECT_EQ(br.maxX(), area.maxX());
        EXPECT_EQ(br.maxY(), area.maxY());
    }
}

TEST(SnapZoneOrder, IsFixedAndOnlyHalvesHaveAnOpposite)
{
    EXPECT_EQ(static_cast<int>(SnapZone::left), 0);
    EXPECT_EQ(static_cast<int>(SnapZone::bottomRight), 6);
    EXPECT_EQ(static_cast<int>(SnapZone::rightTwoThirds), 11);
    // Each zone's number is also its index in allSnapZones, so inserting or moving a zone changes
    // both and fails here.
    for (size_t i = 0; i < allSnapZones.size(); ++i) {
        EXPECT_EQ(static_cast<size_t>(allSnapZones[i]), i);
    }
    EXPECT_EQ(opposite(SnapZone::left), SnapZone::right);
    EXPECT_EQ(opposite(SnapZone::right), SnapZone::left);
    for (SnapZone z : allSnapZones) {
        if (z != SnapZone::left && z != SnapZone::right) {
            EXPECT_FALSE(opposite(z).has_value());
        }
    }
}

// What one pointer position on some screens gives.
template <typename Answer> struct AtPoint {
    const char* name;
    friend void PrintTo(const AtPoint& c, std::ostream* os) { *os << c.name; }
    QList<SnapScreen> screens;
    Point point;
    // No value means that the point belongs to no screen, edge or band.
    std::optional<Answer> expected;
};

// ---- Screen of a point and of a window ----

using PointCase = AtPoint<int>;

class ScreenAtPoint : public testing::TestWithParam<PointCase> { };

// A frame includes its lower and left borders but not its upper and right ones. Only when no frame
// holds the point are frames grown by one point tried: x 1440 goes to the neighbour if there is
// one and otherwise to M. The grown frame is half-open too, so 1440.5 still counts and 1441 does
// not.
TEST_P(ScreenAtPoint, IsHalfOpenWithAOnePointOuterBorder)
{
    const PointCase& c = GetParam();
    EXPECT_EQ(screenIndex(c.point, c.screens), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Screens, ScreenAtPoint,
    testing::Values(PointCase { "middle", { M }, { 720, 450 }, 0 },
        PointCase { "origin", { M }, { 0, 0 }, 0 },
        // On the right border: only the grown frame takes it.
        PointCase { "right_border_single", { M }, { 1440, 450 }, 0 },
        PointCase { "one_beyond_right", { M }, { 1440.5, 450 }, 0 },
        PointCase { "two_beyond_right", { M }, { 1441, 450 }, std::nullopt },
        PointCase { "one_below", { M }, { 10, -1 }, 0 },
        PointCase { "right_border_neighbour_takes_it", { M, rightOfM }, { 1440, 450 }, 1 },
        PointCase { "left_border_belongs_here", { M, leftOfM }, { 0, 450 }, 0 },
        PointCase { "negative_coordinates", { M, leftOfM }, { -1000, -80 }, 1 },
        PointCase { "top_border_upper_screen", { M, aboveM }, { 500, 900 }, 1 },
        PointCase { "no_screens", {}, { 0, 0 }, std::nullopt }),
    byName);

struct WindowCase {
    const char* name;
    friend void PrintTo(const WindowCase& c, std::ostream* os) { *os << c.name; }
    QList<SnapScreen> screens;
    Rect window; // Accessibility coordinates
    // Always an index, never "none": unlike the lookup by point, an empty list or a window that
    // meets no screen gives 0.
    int expected;
};

class ScreenOfWindow : public testing::TestWithParam<WindowCase> { };

// The centre decides first: a window at x 1300, 400 wide, has its centre at 1500 and belongs to
// the second screen. If the centre is on no screen, the overlap decides. At x 1300 and 300 wide,
// 140 points lie on M and 100 on the gapped screen; at 1320 it is 120 each, and the earlier one in
// the list wins.
TEST_P(ScreenOfWindow, CentreThenLargestOverlapThenMain)
{
    const WindowCase& c = GetParam();
    EXPECT_EQ(screenIndex(c.window, c.screens), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Screens, ScreenOfWindow,
    testing::Values(WindowCase { "empty_list", {}, Rect(100, 100, 400, 300), 0 },
        WindowCase { "on_main", { M, rightOfM }, Rect(100, 100, 400, 300), 0 },
        WindowCase { "centre_on_second", { M, rightOfM }, Rect(1300, 100, 400, 300), 1 },
        // The right screen is 1080 high from y = 0 up: in Accessibility coordinates it runs from
        // -180 to 900, so a window at the top of it has a negative y.
        WindowCase { "above_main_top", { M, rightOfM }, Rect(2000, -150, 400, 100), 1 },
        WindowCase { "screen_above", { M, aboveM }, Rect(0, -600, 400, 300), 1 },
        WindowCase { "left_negative", { M, leftOfM }, Rect(-1000, 200, 400, 300), 1 },
        // Centres in the 60-point gap between two screens: the larger overlap wins, the earlier
        // screen on a tie.
        WindowCase { "gap_more_on_main", { M, gapped }, Rect(1300, 100, 300, 300), 0 },
        WindowCase { "gap_more_on_second", { M, gapped }, Rect(1340, 100, 300, 300), 1 },
        WindowCase { "gap_tie_earlier", { M, gapped }, Rect(1320, 100, 300, 300), 0 },
        WindowCase { "gap_tie_earlier_reordered", { gapped, M }, Rect(1320, 100, 300, 300), 0 },
        WindowCase { "meets_nothing", { M, rightOfM }, Rect(9000, 9000, 400, 300), 0 },
        WindowCase { "meets_only_second", { M, rightOfM }, Rect(3000, 800, 1000, 1000), 1 }),
    byName);

// ---- Snap edges and corners ----

const SnapScreen belowM { Rect(0, -1080, 1440, 1080), Rect(0, -1080, 1440, 1080), false };

using HitCase = AtPoint<SnapHit>;

class EdgeHit : public testing::TestWithParam<HitCase> { };

// An outer edge reacts within 4 points and a shared one within 10, as the pointer does not stop at
// a border it can cross. Sharing is judged at the pointer's own position: beside the small screen
// x 1435 hits at y 180, but at 179 the edge is an outer one and 5 points are too far.
TEST_P(EdgeHit, NamesTheZoneAndWhetherTheEdgeIsShared)
{
    const HitCase& c = GetParam();
    // The 44 is the bar's height. It raises the bottom corner stretch from 120 to 164 points, but
    // only on a screen that has the bar.
    EXPECT_EQ(hit(c.point, c.screens, 44), c.expected);
}

// The limits differ by side. Along the top the corners end before 120 points, so x 119 is a
// quarter and 120 already the full zone. Up the sides 120 itself still belongs to the bottom
// corner. The bottom corners are reached through the side edges alone.
INSTANTIATE_TEST_SUITE_P(Screens, EdgeHit,
    testing::Values(HitCase { "no_screens", {}, { 0, 0 }, std::nullopt },
        HitCase { "outer_left_edge_is_4_wide", { M }, { 4, 450 }, SnapHit { 0, SnapZone::left, false } },
        HitCase { "past_outer_left_edge", { M }, { 4.5, 450 }, std::nullopt },
        // Exactly on the right border only the grown frame finds the screen; it is the right edge.
        HitCase { "on_right_border", { M }, { 1440, 450 }, SnapHit { 0, SnapZone::right, false } },
        HitCase { "two_beyond_right_border", { M }, { 1441, 450 }, std::nullopt },
        // The bottom corner stretch is raised by the bar on a screen that has one...
        HitCase {
            "bottom_corner_raised_by_bar", { M }, { 0, 164 }, SnapHit { 0, SnapZone::bottomLeft, false } },
        HitCase { "above_raised_corner", { M }, { 0, 165 }, SnapHit { 0, SnapZone::left, false } },
        // ...and not on one without.
        HitCase { "bottom_corner_without_bar", { M, rightOfM }, { 3359, 120 },
            SnapHit { 1, SnapZone::bottomRight, false } },
        HitCase { "above_corner_without_bar", { M, rightOfM }, { 3359, 121 },
            SnapHit { 1, SnapZone::right, false } },
        HitCase { "top_corner_stretch_left", { M }, { 119, 899 }, SnapHit { 0, SnapZone::topLeft, false } },
        HitCase { "top_middle_starts", { M }, { 120, 899 }, SnapHit { 0, SnapZone::full, false } },
        HitCase { "top_middle_ends", { M }, { 1320, 899 }, SnapHit { 0, SnapZone::full, false } },
        HitCase {
            "top_corner_stretch_right", { M }, { 1321, 899 }, SnapHit { 0, SnapZone::topRight, false } },
        HitCase { "top_edge_is_4_deep", { M }, { 720, 895 }, std::nullopt },
        // A screen above makes the top edge 10 deep and shared.
        HitCase { "shared_top_edge", { M, aboveM }, { 720, 890 }, SnapHit { 0, SnapZone::full, true } },
        HitCase { "below_shared_top_edge", { M, aboveM }, { 720, 889 }, std::nullopt },
        // The main screen's right edge is shared only where the small screen beside it reaches.
        HitCase {
            "beside_small_screen", { M, smallRight }, { 1435, 180 }, SnapHit { 0, SnapZone::right, true } },
        HitCase { "below_small_screen", { M, smallRight }, { 1435, 179 }, std::nullopt },
        HitCase { "second_side_of_shared_left_edge", { M, leftOfM }, { -10, 450 },
            SnapHit { 1, SnapZone::right, true } },
        HitCase { "beyond_shared_edge_width", { M, leftOfM }, { -11, 450 }, std::nullopt },
        HitCase { "large_left_screen_top_corner", { M, smallRight, largeLeft }, { -2559, 1100 },
            SnapHit { 2, SnapZone::topLeft, false } },
        // There is no bottom edge, not even with a screen below.
        HitCase { "bottom_of_main_above_a_screen", { M, belowM }, { 720, 1 }, std::nullopt },
        HitCase { "bottom_of_main_alone", { M }, { 720, -1 }, std::nullopt },
        HitCase { "top_of_lower_screen_is_shared", { M, belowM }, { 720, -5 },
            SnapHit { 1, SnapZone::full, true } }),
    byName);

// ---- The layout-picker band ----

using BandCase = AtPoint<PickerBand>;

class Band : public testing::TestWithParam<BandCase> { };

// The band covers the middle 40 percent of the width, both ends excluded: on M from 432 to 1008.
// It is 30 points deep with the lower limit included, so y 870 counts and 869 does not.
TEST_P(Band, IsTheTopMiddleOfAScreen)
{
    const BandCase& c = GetParam();
    // The second field of the answer tells whether another screen lies above at that point, where
    // the pointer could move on past the top edge.
    EXPECT_EQ(pickerBand(c.point, c.screens), c.expected);
}

// The limits follow each screen's own frame. For the screen above M, 30 percent of 1920 is 576, so
// its band runs from x 336 to 1104 and starts at y 1950; the point at 700, 1975 is inside. On the
// right screen it starts at 2016, which leaves 1500 out.
INSTANTIATE_TEST_SUITE_P(Screens, Band,
    testing::Values(BandCase { "no_screens", {}, { 720, 890 }, std::nullopt },
        BandCase { "band_starts_after_30_percent", { M }, { 433, 870 }, PickerBand { 0, false } },
        BandCase { "left_end_is_open", { M }, { 432, 870 }, std::nullopt },
        BandCase { "right_end_is_open", { M }, { 1008, 899 }, std::nullopt },
        BandCase { "right_end_inside", { M }, { 1007, 899 }, PickerBand { 0, false } },
        BandCase { "30_points_deep", { M }, { 720, 869 }, std::nullopt },
        BandCase { "on_the_top_border", { M }, { 720, 900 }, PickerBand { 0, false } },
        BandCase { "beyond_the_top_border", { M }, { 720, 901 }, std::nullopt },
        BandCase { "under_a_screen_above", { M, aboveM }, { 720, 880 }, PickerBand { 0, true } },
        BandCase { "upper_screen_top", { M, aboveM }, { 700, 1975 }, PickerBand { 1, false } },
        BandCase { "second_screen_right", { M, rightOfM }, { 2400, 1051 }, PickerBand { 1, false } },
        BandCase { "second_screen_side", { M, rightOfM }, { 1500, 1070 }, std::nullopt }),
    byName);

// ---- The self-test ----

TEST(SelfTest, PrintsEveryCheckAndPasses)
{
    // The report is compared with a stored copy, so a changed, added or reworded check in
    // selfTest() needs that file updated as well.
    QFile golden(QStringLiteral(MALVORY_TEST_DATA "/snap_geometry_report.txt"));
    ASSERT_TRUE(golden.open(QIODevice::ReadOnly));
    const QString expected = QString::fromUtf8(golden.readAll());

    // Capturing starts after the file has been opened and ends before the first expectation, so
    // GoogleTest's own failure messages do not get mixed into the report.
    testing::internal::CaptureStdout();
    const bool passed = selfTest();
    const QString printed = QString::fromStdString(testing::internal::GetCapturedStdout());

    EXPECT_TRUE(passed);
    // The count of non-empty lines is kept apart from the text, so a report that lost checks fails
    // even if the stored copy was regenerated from it.
    EXPECT_EQ(printed.split(u'\n', Qt::SkipEmptyParts).size(), 51);
    EXPECT_EQ(printed.toStdString(), expected.toStdString());
}

} // namespace
