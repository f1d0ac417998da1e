// Dragging another application's window: edges, corners, the layout picker and shake, as pointer
// scripts on the virtual clock. The simulated user moves the window along with the pointer, as a
// window manager does during a title-bar drag.
#include "snap_test_bars.h"
#include "tests/test_printers.h"

#include "main/core/ax.h"
#include "main/core/settings.h"
#include "main/snap/snap_layout_picker.h"
#include "main/snap/snap_preview.h"
#include "main/snap/snapper.h"
#include "platform/sim/sim_desktop.h"

#include <QCoreApplication>
#include <QMenu>

#include <gtest/gtest.h>

#include <ostream>

namespace {

// Interface coordinates: the main screen (a 25-point menu bar) and, for two screens, a second to
// its right, or one above it.
const ScreenInfo mainScreen { Rect(0, 0, 1440, 900), Rect(0, 0, 1440, 875), 1, QStringLiteral("Main"), 2 };
// Shares the edge x = 1440 with the main screen and ends at x = 3360, which is the outer right
// edge of the pair.
const ScreenInfo rightScreen { Rect(1440, 0, 1920, 1080), Rect(1440, 0, 1920, 1080), 2,
    QStringLiteral("Right"), 1 };
// Starts at y = 900, where the main screen ends, so the main screen's top becomes a shared edge.
const ScreenInfo aboveScreen { Rect(0, 900, 1440, 900), Rect(0, 900, 1440, 900), 3, QStringLiteral("Above"),
    1 };

// Here y runs downwards: the top side at 300 is 900 - 300 = 600 in interface coordinates, so a
// press at y = 590 lands 10 points below it, on the title bar.
const Rect startFrame(400, 300, 500, 400); // Accessibility coordinates

// Fixture that drives a Snapper only through input events, window attributes and the virtual
// clock. A test first picks the window to drag, then presses, moves, rests and releases; the
// checks read the window's frame and the snapper's preview, picker and menu.
class DragSnap : public testing::Test {
protected:
    void SetUp() override
    {
        sim.install();
        // The settings are reached through static calls, so each one a test may change is set here
        // rather than left as an earlier test had it. Snap assist starts off, so that a snap opens
        // no menu unless a test wants one.
        Settings::setAllMonitors(false);
        Settings::setSnapping(true);
        Settings::setSnapLayouts(true);
        Settings::setShakeMinimize(true);
        Settings::setSnapAssist(false);
        mail = sim.world().addApp({ .name = QStringLiteral("Mail") });
        notes = sim.world().addApp({ .name = QStringLiteral("Notes") });
        todo = sim.world().addWindow(
            notes, { .title = QStringLiteral("Todo"), .frame = Rect(50, 50, 300, 200) });
        inbox = sim.world().addWindow(mail, { .title = QStringLiteral("Inbox"), .frame = startFrame });
        sim.world().setFrontmost(mail);
        snapper.bar = &bars;
        snapper.installDragMonitor();
    }
    // No event loop runs in these tests, so objects given to deleteLater would stay alive; this
    // delivers their deletion while the fixture's members still exist.
    void TearDown() override { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    // A window without a frame reads as an empty rectangle, but the window must exist, as the
    // lookup itself is not checked.
    Rect frameOf(quint32 wid) { return sim.world().window(wid)->frame.value_or(Rect()); }
    bool minimized(quint32 wid) { return sim.world().window(wid)->minimized; }
    // Flips y about the main screen's height: (600, 590) becomes (600, 310). The same 900 serves
    // for points on the other screens, since both systems take their origin from the main one.
    Point ax(Point interfacePoint) { return toAxPoint(interfacePoint, 900); }

    void send(InputType type, Point at)
    {
        InputEvent e;
        e.type = type;
        e.location = ax(at);
        sim.eventTap().deliver(e);
    }
    // The user presses on the window's title bar, at an interface point.
    void press(Point at)
    {
        // Remembered so that the first dragTo can work out how far the pointer went.
        pointer = at;
        send(InputType::LeftMouseDown, at);
    }
    // The pointer moves, the window with it.
    void dragTo(Point at, double after = 0.05)
    {
        // Time passes before the move, so the event arrives that long after the one before. The
        // default of 0.05 s is more than a thirtieth of a second, so the snapper does not drop it.
        sim.scheduler().advance(after);
        const Point from = ax(pointer), to = ax(at);
        // The window shifts by the pointer's own step. From the press at (600, 590) to (300, 450)
        // that is -300 and +140 in Accessibility coordinates, taking the start frame's corner from
        // (400, 300) to (100, 440).
        const Rect f = frameOf(dragged);
        sim.world().setAttribute(dragged, QStringLiteral("AXPosition"),
            AxValue::point(Point { f.x() + to.x - from.x, f.y() + to.y - from.y }));
        pointer = at;
        // Sent after the window has moved, so the snapper finds the window in its new place when
        // it handles the event.
        send(InputType::LeftMouseDragged, at);
    }
    // Only the clock moves and no event is sent, so whatever appears during a rest comes from a
    // scheduled look.
    void rest(double seconds) { sim.scheduler().advance(seconds); }
    void release()
    {
        send(InputType::LeftMouseUp, pointer);
        // Gives work that the release puts off a moment to run before the test reads the frame.
        sim.scheduler().advance(0.1);
    }
    // A drag from the window's title bar through the points.
    void drag(const QList<Point>& path)
    {
        press(Point { 600, 590 });
        for (const Point& p : path) {
            dragTo(p);
        }
    }

    bool previewShown() const { return snapper.preview() && snapper.preview()->isVisible(); }
    std::optional<Rect> previewFrame() const
    {
        return previewShown() ? std::optional<Rect>(snapper.preview()->frame()) : std::nullopt;
    }
    // Where the preview of a zone stands: 6 points inside its rectangle.
    Rect previewOf(SnapZone zone, int screen)
    {
        // The snapper gives the zone in Accessibility coordinates while the preview stands in
        // interface ones, hence the conversion. A zone 720 points wide gives a preview 708 wide.
        const Rect r = toInterfaceRect(snapper.rect(zone, screen), 900);
        return Rect(r.x() + 6, r.y() + 6, r.width() - 12, r.height() - 12);
    }
    // The picker object can be absent altogether, as on a screen of no size, so it is tested
    // before it is asked.
    bool pickerOpen() { return snapper.layouts() && snapper.layouts()->isOpen(); }
    // The middle of a cell of the open picker, interface coordinates.
    Point cellCentre(SnapZone zone)
    {
        // The picker must be open: callers assert that first, as the pointer is used unchecked.
        const SnapLayoutPicker* picker = snapper.layouts();
        for (const auto& cell : picker->cells()) {
            if (cell.zone == zone) {
                // Cell frames are relative to the panel, so the panel's corner is added. The first
                // cell of the zone wins if several layouts have one.
                return Point { picker->panelFrame().minX() + cell.frame.midX(),
                    picker->panelFrame().minY() + cell.frame.midY() };
            }
        }
        // Marks the test as failed but lets it go on with the origin as the point.
        ADD_FAILURE() << "no cell for zone " << int(zone);
        return Point {};
    }

    SimDesktop sim;
    WorldBars bars { sim };
    // Declared after sim and bars because it uses both: members are destroyed in reverse order, so
    // the snapper goes first.
    Snapper snapper { SnapPorts::of(sim.platform()) };
    qint32 mail = 0, notes = 0;
    quint32 todo = 0, inbox = 0;
    // Must be set before dragTo, which reads this window's frame; 0 stands for none chosen yet.
    quint32 dragged = 0;
    Point pointer;

public:
    void SetUpDragged() { dragged = inbox; }
};

// ---- Edges and corners: one table of pointer scripts ----

struct EdgeCase {
    const char* name;
    QList<ScreenInfo> screens;
    QList<Point> path; // interface coordinates, after the press
    double restAtEnd; // seconds the pointer stands still before the release
    bool previewBeforeRest; // shown at once (outer edge) or only after the rest (shared edge)
    std::optional<SnapZone> zone; // where the window lands; nothing: it stays where it was dropped
    // Index into screens, starting at 0; it only counts when there is a zone.
    int screen;
    // Lets GoogleTest show the case's name in messages instead of the raw bytes of the struct.
    friend void PrintTo(const EdgeCase& c, std::ostream* os) { *os << c.name; }
};

class EdgeScripts : public DragSnap, public testing::WithParamInterface<EdgeCase> { };

TEST_P(EdgeScripts, PreviewAndSnapAsTheUserSeesThem)
{
    SetUpDragged();
    const EdgeCase& c = GetParam();
    sim.world().setScreens(c.screens);
    drag(c.path);
    // Cases without a zone are checked only after the rest, where no preview may be showing.
    if (c.zone) {
        EXPECT_EQ(previewShown(), c.previewBeforeRest);
    }
    rest(c.restAtEnd);
    if (c.zone) {
        ASSERT_TRUE(previewShown()) << "no preview after the rest";
        EXPECT_EQ(*previewFrame(), previewOf(*c.zone, c.screen));
    } else {
        EXPECT_FALSE(previewShown());
    }
    // Read before the release, since the release is what could still move the window.
    const Rect dropped = frameOf(inbox);
    release();
    EXPECT_FALSE(previewShown());
    EXPECT_EQ(frameOf(inbox), c.zone ? snapper.rect(*c.zone, c.screen) : dropped);
}

const QList<ScreenInfo> one { mainScreen };
const QList<ScreenInfo> two { mainScreen, rightScreen };

// Points 2 from a side hit an outer edge, and the height picks side or corner: (2, 450) is left,
// (2, 890) top left, (2, 100) bottom left. The top edge is tried at x = 300 because the middle of
// the top opens the picker. At the shared edge x = 1440 a rest of 0.45 s is enough and 0.2 s is
// not; going on to x = 1700 leaves the edge, so resting there gives nothing.
INSTANTIATE_TEST_SUITE_P(Drag, EdgeScripts,
    testing::Values(EdgeCase { "leftEdge", one, { { 300, 450 }, { 2, 450 } }, 0, true, SnapZone::left, 0 },
        EdgeCase { "rightEdge", one, { { 900, 450 }, { 1438, 450 } }, 0, true, SnapZone::right, 0 },
        EdgeCase { "topEdge", one, { { 300, 700 }, { 300, 898 } }, 0, true, SnapZone::full, 0 },
        EdgeCase { "topLeftCorner", one, { { 300, 700 }, { 2, 890 } }, 0, true, SnapZone::topLeft, 0 },
        EdgeCase { "topRightCorner", one, { { 900, 700 }, { 1438, 890 } }, 0, true, SnapZone::topRight, 0 },
        EdgeCase { "bottomLeftCorner", one, { { 300, 300 }, { 2, 100 } }, 0, true, SnapZone::bottomLeft, 0 },
        EdgeCase {
            "bottomRightCorner", one, { { 900, 300 }, { 1438, 100 } }, 0, true, SnapZone::bottomRight, 0 },
        EdgeCase { "noZone", one, { { 300, 450 }, { 700, 300 } }, 0, false, std::nullopt, 0 },
        EdgeCase { "bottomEdgeNeverSnaps", one, { { 700, 300 }, { 700, 2 } }, 0, false, std::nullopt, 0 },
        EdgeCase { "outerEdgeOfTwo", two, { { 300, 450 }, { 2, 450 } }, 0, true, SnapZone::left, 0 },
        EdgeCase { "outerEdgeOfSecond", two, { { 2000, 450 }, { 3358, 450 } }, 0, true, SnapZone::right, 1 },
        EdgeCase {
            "sharedEdgeAfterRest", two, { { 1200, 450 }, { 1435, 450 } }, 0.45, false, SnapZone::right, 0 },
        EdgeCase {
            "sharedEdgeOtherSide", two, { { 1600, 450 }, { 1445, 450 } }, 0.45, false, SnapZone::left, 1 },
        EdgeCase { "sharedEdgeCrossed", two, { { 1200, 450 }, { 1435, 450 }, { 1700, 450 } }, 0.45, false,
            std::nullopt, 0 },
        EdgeCase { "sharedEdgeReleasedBeforeRest", two, { { 1200, 450 }, { 1435, 450 } }, 0.2, false,
            std::nullopt, 0 }),
    [](const testing::TestParamInfo<EdgeCase>& info) { return std::string(info.param.name); });

TEST_F(DragSnap, ResizingToAnEdgeNeverSnaps)
{
    SetUpDragged();
    // By the left edge: the window's left side follows the pointer and it grows.
    press(Point { 400, 400 });
    for (double x : { 300.0, 150.0, 2.0 }) {
        sim.scheduler().advance(0.05);
        // Read before the position changes, so maxX is still the true right side. It stays at 900
        // while the width grows to 600, 750 and 898.
        const Rect f = frameOf(inbox);
        sim.world().setAttribute(inbox, QStringLiteral("AXPosition"), AxValue::point(Point { x, f.y() }));
        sim.world().setAttribute(
            inbox, QStringLiteral("AXSize"), AxValue::size(Size { f.maxX() - x, f.height() }));
        // Set by hand because dragTo, which would move the window whole, is not used; release
        // sends its event from here.
        pointer = Point { x, 400 };
        send(InputType::LeftMouseDragged, pointer);
    }
    // The pointer is now 2 points from the left edge, where a plain move would show the preview;
    // the changed size is what tells a resize apart.
    EXPECT_FALSE(previewShown());
    const Rect resized = frameOf(inbox);
    release();
    EXPECT_EQ(frameOf(inbox), resized);
}

TEST_F(DragSnap, OwnWindowsAreNotDragSnapped)
{
    // The application carries this process's own pid, which is how its windows are told from those
    // of others.
    const qint32 own
        = sim.world().addApp({ .name = QStringLiteral("Malvory"), .pid = sim.workspace().ownPid() });
    dragged = sim.world().addWindow(own, { .title = QStringLiteral("Settings"), .frame = startFrame });
    sim.world().setFrontmost(own);
    drag({ { 300, 450 }, { 2, 450 } });
    EXPECT_FALSE(previewShown());
    release();
    EXPECT_NE(frameOf(dragged), snapper.rect(SnapZone::left, 0));
}

TEST_F(DragSnap, SnappingOffOnlyKeepsThePreviewHidden)
{
    SetUpDragged();
    Settings::setSnapping(false);
    drag({ { 300, 450 }, { 2, 450 } });
    EXPECT_FALSE(previewShown());
    // The drag itself still moves the window, so the comparison is with where it was dropped and
    // not with startFrame.
    const Rect dropped = frameOf(inbox);
    release();
    EXPECT_EQ(frameOf(inbox), dropped);
}

TEST_F(DragSnap, DragEventsCloserThanAThirtiethOfASecondAreDropped)
{
    SetUpDragged();
    drag({ { 300, 450 } });
    dragTo(Point { 2, 450 }, 0.01); // at the edge, too soon after the last look
    EXPECT_FALSE(previewShown());
    // The point is the same, so neither pointer nor window moves and only time can make the
    // difference: 0.01 + 0.03 = 0.04 s since the last look taken, more than the 0.033 s needed.
    dragTo(Point { 2, 450 }, 0.03);
    EXPECT_TRUE(previewShown());
}

TEST_F(DragSnap, ReleaseAtTheLeftEdgeOffersTheRightHalfWithSnapAssist)
{
    SetUpDragged();
    Settings::setSnapAssist(true);
    drag({ { 300, 450 }, { 2, 450 } });
    release();
    EXPECT_EQ(frameOf(inbox), snapper.rect(SnapZone::left, 0));
    // The menu comes some time after the snap; with the 0.1 s in release, 0.4 s have passed by
    // now.
    sim.scheduler().advance(0.3);
    ASSERT_NE(snapper.assistMenu(), nullptr);
    EXPECT_EQ(snapper.assistTargets(), QList<AxElement> { sim.world().windowElement(todo) });
    // Closed here so that no open popup is left over for the next test.
    snapper.assistMenu()->close();
}

// ---- The layout picker ----

class PickerCells : public DragSnap, public testing::WithParamInterface<SnapZone> { };

TEST_P(PickerCells, ReleaseOverACellSnapsIntoItsZone)
{
    SetUpDragged();
    // The second point is at the middle of the screen's width and 5 points below its top, which
    // opens the picker.
    drag({ { 700, 700 }, { 720, 895 } });
    ASSERT_TRUE(pickerOpen());
    // Cells have no place until the picker is open, so the target can only be looked up now.
    const Point cell = cellCentre(GetParam());
    dragTo(cell);
    ASSERT_TRUE(previewShown());
    EXPECT_EQ(*previewFrame(), previewOf(GetParam(), 0));
    release();
    EXPECT_FALSE(pickerOpen());
    EXPECT_EQ(frameOf(inbox), snapper.rect(GetParam(), 0));
}

INSTANTIATE_TEST_SUITE_P(Picker, PickerCells,
    testing::Values(SnapZone::left, SnapZone::right, SnapZone::leftTwoThirds, SnapZone::rightThird,
        SnapZone::leftThird, SnapZone::centerThird, SnapZone::topLeft, SnapZone::topRight,
        SnapZone::bottomLeft, SnapZone::bottomRight));

TEST_F(DragSnap, PickerOpensCentredBelowTheTopOfTheVisibleArea)
{
    SetUpDragged();
    drag({ { 700, 700 }, { 720, 895 } });
    ASSERT_TRUE(pickerOpen());
    // The panel is 434 wide, so half of it, 217, lies on each side of x = 720. It spans y = 789 to
    // 869, 6 points below the menu bar's lower side at 875.
    EXPECT_EQ(snapper.layouts()->panelFrame(), Rect(720 - 217, 875 - 80 - 6, 434, 80));
    EXPECT_FALSE(previewShown()); // no cell under the pointer yet
    // Eleven cells over four layouts, the third layout's centre third in the middle of its thumbnail.
    EXPECT_EQ(snapper.layouts()->cells().size(), 11);
}

TEST_F(DragSnap, ReleaseAtTheTopOverNoCellMaximisesWithoutSnapAssist)
{
    SetUpDragged();
    // Turned on so that the missing menu at the end is due to the full zone and not to the
    // setting.
    Settings::setSnapAssist(true);
    drag({ { 700, 700 }, { 720, 898 } });
    ASSERT_TRUE(pickerOpen());
    release();
    EXPECT_EQ(frameOf(inbox), snapper.rect(SnapZone::full, 0));
    sim.scheduler().advance(0.3);
    EXPECT_EQ(snapper.assistMenu(), nullptr);
}

TEST_F(DragSnap, ReleaseOverThePickerOutsideTheCellsDoesNothing)
{
    SetUpDragged();
    drag({ { 700, 700 }, { 720, 895 } });
    ASSERT_TRUE(pickerOpen());
    const Rect panel = snapper.layouts()->panelFrame();
    // Inside the panel but in no cell. Together with the test before, this shows that a release
    // maximises above the panel and does nothing within it.
    dragTo(Point { panel.minX() + 3, panel.minY() + 3 }); // the margin
    const Rect dropped = frameOf(inbox);
    release();
    EXPECT_EQ(frameOf(inbox), dropped);
}

TEST_F(DragSnap, PickerClosesMoreThan120PointsBelowIt)
{
    SetUpDragged();
    drag({ { 700, 700 }, { 720, 895 } });
    ASSERT_TRUE(pickerOpen());
    // In interface coordinates y grows upwards, so minY is the panel's lower side, 789 here. The
    // two moves go to 679 and 659, either side of the limit at 669.
    const double bottom = snapper.layouts()->panelFrame().minY();
    dragTo(Point { 720, bottom - 110 });
    EXPECT_TRUE(pickerOpen());
    dragTo(Point { 720, bottom - 130 });
    EXPECT_FALSE(pickerOpen());
}

TEST_F(DragSnap, PickerUnderAScreenAboveOpensOnlyAfterARest)
{
    SetUpDragged();
    sim.world().setScreens({ mainScreen, aboveScreen });
    // The same script opens the picker at once when no screen lies above; here the top is a shared
    // edge, which could be on the way to the other screen.
    drag({ { 700, 700 }, { 720, 895 } });
    EXPECT_FALSE(pickerOpen());
    rest(0.45); // no further pointer event: the look after the rest opens it
    EXPECT_TRUE(pickerOpen());
}

TEST_F(DragSnap, WithoutSnapLayoutsTheTopMiddleIsTheTopEdge)
{
    SetUpDragged();
    Settings::setSnapLayouts(false);
    // With layouts on, this point would open the picker; with them off it gives the full zone like
    // the rest of the top edge.
    drag({ { 700, 700 }, { 720, 898 } });
    EXPECT_FALSE(snapper.layouts() && snapper.layouts()->isOpen());
    ASSERT_TRUE(previewShown());
    EXPECT_EQ(*previewFrame(), previewOf(SnapZone::full, 0));
}

// A screen that reports no size gives no picker and no snap (the cells would divide by zero).
TEST_F(DragSnap, AScreenOfNoSizeGivesNoPickerAndNoSnap)
{
    SetUpDragged();
    sim.world().setScreens(
        { ScreenInfo { Rect(0, 0, 0, 0), Rect(0, 0, 0, 0), 1, QStringLiteral("Nil"), 1 } });
    // Checked before any drag: the change of screens alone has taken the picker away.
    EXPECT_EQ(snapper.layouts(), nullptr);
    drag({ { 0, 0 } });
    const Rect dropped = frameOf(inbox);
    release();
    EXPECT_EQ(frameOf(inbox), dropped);
    // A usable screen brings the picker back without a new snapper being made.
    sim.world().setScreens({ mainScreen });
    EXPECT_NE(snapper.layouts(), nullptr);
}

// ---- Shake ----

TEST_F(DragSnap, ShakeMinimisesTheOthersAndASecondShakeBringsThemBack)
{
    SetUpDragged();
    // Away from where the drag began: back at its start a drag is no move.
    const QList<Point> shake { { 600, 500 }, { 600, 300 }, { 660, 300 }, { 600, 300 }, { 660, 300 },
        { 600, 300 } };
    // After two moves down, the pointer swings 60 points right, left, right, left at 0.05 s each:
    // three reversals within 0.2 s.
    drag(shake);
    EXPECT_TRUE(minimized(todo));
    EXPECT_FALSE(minimized(inbox));
    EXPECT_GE(bars.refreshes, 1);
    // More reversals in the same drag do nothing more.
    dragTo({ 660, 300 });
    dragTo({ 600, 300 });
    dragTo({ 660, 300 });
    EXPECT_TRUE(minimized(todo));
    release();

    // The release ended the first drag, so this one counts afresh and its shake undoes the
    // minimising.
    drag(shake);
    EXPECT_FALSE(minimized(todo));
    release();
}

// Each case spoils one thing about a shake that would work: tooSlow keeps the 60-point swing but
// takes 0.45 s a move, tooSmall keeps the 0.05 s but swings only 25 points.
struct ShakeCase {
    const char* name;
    double step; // seconds between moves
    double swing; // points per move
    friend void PrintTo(const ShakeCase& c, std::ostream* os) { *os << c.name; }
};

class WeakShakes : public DragSnap, public testing::WithParamInterface<ShakeCase> { };

TEST_P(WeakShakes, DoNothing)
{
    SetUpDragged();
    press(Point { 600, 590 });
    dragTo({ 600, 500 });
    dragTo({ 600, 300 });
    for (int i = 0; i < 6; ++i) {
        // Even steps go out by the swing and odd ones come back to x = 600, so six moves make five
        // reversals, more than the working shake has.
        dragTo(Point { 600 + (i % 2 == 0 ? GetParam().swing : 0), 300 }, GetParam().step);
    }
    release();
    EXPECT_FALSE(minimized(todo));
}

INSTANTIATE_TEST_SUITE_P(Shake, WeakShakes,
    testing::Values(ShakeCase { "tooSlow", 0.45, 60 }, ShakeCase { "tooSmall", 0.05, 25 }),
    [](const testing::TestParamInfo<ShakeCase>& info) { return std::string(info.param.name); });

TEST_F(DragSnap, ShakeOffDoesNothing)
{
    SetUpDragged();
    Settings::setShakeMinimize(false);
    drag({ { 600, 500 }, { 600, 300 }, { 660, 300 }, { 600, 300 }, { 660, 300 }, { 600, 300 } });
    release();
    EXPECT_FALSE(minimized(todo));
}

} // namespace
