/*
 * Checks how struts and monitors become the screens the shell sees. The table test hands invented
 * monitors and struts straight to X11Screens::usableArea in the root's coordinates, y counted down
 * from the top, and needs no backend. The other three open a backend on the test desktop and read
 * its ScreenInfo list, where y counts up from the bottom. What they change there reaches the
 * backend later, so they poll with waitUntil before comparing exact frames.
 */
#include "tests/test_printers.h"
#include "x11_support.h"

#include "platform/port/screens.h"
#include "platform/x11/x11_platform.h"
#include "platform/x11/x11_screens.h"

#include <ostream>

namespace {

// Builds one _NET_WM_STRUT_PARTIAL value: left, right, top and bottom thickness, then a start and
// end pair for each of those edges in the same order. At most 12 numbers may be given, as the copy
// has no bound of its own.
std::array<quint32, 12> strut(std::initializer_list<quint32> values)
{
    // The braces zero the array, so numbers left out at the end count as 0.
    std::array<quint32, 12> s {};
    std::copy(values.begin(), values.end(), s.begin());
    return s;
}

// Used as a band end it lies beyond every edge in the table, so 0...all covers a whole side; the
// last case uses it as a thickness instead.
constexpr quint32 all = 0xFFFFFFFF;

} // namespace

TEST(X11ScreensUsableArea, StrutsBiteOnlyTheMonitorsTheyOverlap)
{
    const QSize root(1920, 1080);
    const QRect single(0, 0, 1920, 1080);
    // The halves meet between columns 959 and 960, so a band of 960...1919 misses the left one by
    // a single pixel.
    const QRect left(0, 0, 960, 1080), right(960, 0, 960, 1080);
    const QSize tall(1920, 2160);
    const QRect upper(0, 0, 1920, 1080), lower(0, 1080, 1920, 1080);
    struct Case {
        const char* what;
        QRect monitor;
        // One entry for each window that reserves space; an empty list leaves the monitor whole.
        QList<std::array<quint32, 12>> struts;
        // Struts are measured from the root's edges, not the monitor's, so the same strut gives
        // different results under root and tall.
        QSize root;
        QRect usable;
    };
    // The expected areas follow from the strut's thickness where its band meets the monitor. A
    // bottom 44 leaves 1080 - 44 = 1036 rows; a left 50 leaves the left monitor 960 - 50 = 910
    // columns from x 50. Docks on one edge do not add up: 44 and 60 give 1080 - 60 = 1020, not
    // 976. A top strut of 900 passes the middle of the 1080 rows, 540, and is dropped entirely
    // rather than cut down.
    const QList<Case> cases {
        { "no strut", single, {}, root, single },
        { "a bottom dock across the screen", single, { strut({ 0, 0, 0, 44, 0, 0, 0, 0, 0, 0, 0, 1919 }) },
            root, QRect(0, 0, 1920, 1036) },
        { "a bottom dock on the right monitor leaves the left one", left,
            { strut({ 0, 0, 0, 44, 0, 0, 0, 0, 0, 0, 960, 1919 }) }, root, left },
        { "... and bites the right one", right, { strut({ 0, 0, 0, 44, 0, 0, 0, 0, 0, 0, 960, 1919 }) }, root,
            QRect(960, 0, 960, 1036) },
        { "a plain strut spans its whole edge (0xFFFFFFFF read unsigned)", left,
            { strut({ 50, 0, 0, 0, 0, all, 0, 0, 0, 0, 0, 0 }) }, root, QRect(50, 0, 910, 1080) },
        { "a plain left strut misses the right monitor", right,
            { strut({ 50, 0, 0, 0, 0, all, 0, 0, 0, 0, 0, 0 }) }, root, right },
        { "a right strut", right, { strut({ 0, 30, 0, 0, 0, 0, 0, 1079, 0, 0, 0, 0 }) }, root,
            QRect(960, 0, 930, 1080) },
        { "a top strut of the root misses the lower monitor", lower,
            { strut({ 0, 0, 30, 0, 0, 0, 0, 0, 0, 1919, 0, 0 }) }, tall, lower },
        { "... and bites the upper one", upper, { strut({ 0, 0, 30, 0, 0, 0, 0, 0, 0, 1919, 0, 0 }) }, tall,
            QRect(0, 30, 1920, 1050) },
        { "two docks: the larger wins", single,
            { strut({ 0, 0, 0, 44, 0, 0, 0, 0, 0, 0, 0, 1919 }),
                strut({ 0, 0, 0, 60, 0, 0, 0, 0, 0, 0, 0, 100 }) },
            root, QRect(0, 0, 1920, 1020) },
        { "a strut past the middle is not believed", single,
            { strut({ 0, 0, 900, 0, 0, 0, 0, 0, 0, 1919, 0, 0 }) }, root, single },
        { "nor one from the bottom", single, { strut({ 0, 0, 0, all, 0, 0, 0, 0, 0, 0, 0, 1919 }) }, root,
            single },
    };
    for (const Case& c : cases) {
        // A failed row is named by its text and the remaining rows still run.
        EXPECT_EQ(X11Screens::usableArea(c.monitor, c.struts, c.root), c.usable) << c.what;
    }
}

TEST(X11Screens, OneMonitorInInterfaceCoordinates)
{
    SKIP_WITHOUT_RIG();
    auto backend = openBackend();
    ASSERT_TRUE(backend);
    const QList<ScreenInfo> screens = backend->screens().screens();
    ASSERT_EQ(screens.size(), 1);
    EXPECT_EQ(screens[0].frame, Rect(0, 0, 1920, 1080));
    // Nothing reserves space on the bare test desktop, so the visible frame equals the full one.
    EXPECT_EQ(screens[0].visibleFrame, Rect(0, 0, 1920, 1080));
    EXPECT_EQ(screens[0].scale, 1);
}

TEST(X11Screens, AnotherProgramsDockShrinksTheVisibleFrame)
{
    SKIP_WITHOUT_RIG();
    auto backend = openBackend();
    ASSERT_TRUE(backend);
    int changes = 0;
    backend->screens().observeChanges([&] { ++changes; });
    // A plain xterm serves as the dock: the strut property on its window is what counts here, not
    // its type.
    const quint32 dock = startWindow({ "xterm" });
    ASSERT_NE(dock, 0u);
    // What a panel of another program says: the bottom 50 pixels are mine.
    rig().run({ "xprop", "-id", std::to_string(dock), "-f", "_NET_WM_STRUT_PARTIAL", "32c", "-set",
        "_NET_WM_STRUT_PARTIAL", "0,0,0,50,0,0,0,0,0,0,0,1919" });
    // Reading the screens before the backend has handled the property change would still give the
    // old frame.
    EXPECT_TRUE(waitUntil([&] { return changes > 0; }));
    const QList<ScreenInfo> screens = backend->screens().screens();
    ASSERT_EQ(screens.size(), 1);
    // Interface coordinates: the strip at the bottom is y 0...50.
    EXPECT_EQ(screens[0].visibleFrame, Rect(0, 50, 1920, 1030));
    // A strut takes space from the visible frame only; the monitor itself keeps its size.
    EXPECT_EQ(screens[0].frame, Rect(0, 0, 1920, 1080));

    // A left strut whose band ends at 0xFFFFFFFF: read as the unsigned number it is, it spans the
    // whole edge (taken as -1 it would end before it starts and count for nothing).
    rig().run({ "xprop", "-id", std::to_string(dock), "-f", "_NET_WM_STRUT_PARTIAL", "32c", "-set",
        "_NET_WM_STRUT_PARTIAL", "40,0,0,0,0,4294967295,0,0,0,0,0,0" });
    // The counter is already above 0 from the first strut, so the frame itself is polled. The new
    // property replaces the old one: the bottom 50 rows come back, and 1920 - 40 = 1880 columns
    // remain from x 40.
    EXPECT_TRUE(waitUntil([&] {
        return backend->screens().screens()[0].visibleFrame == Rect(40, 0, 1880, 1080);
    })) << backend->screens().screens()[0].visibleFrame.x();
}

TEST(X11Screens, TwoMonitorsSideBySideAndTheChangeIsTold)
{
    SKIP_WITHOUT_RIG();
    auto backend = openBackend();
    ASSERT_TRUE(backend);
    int changes = 0;
    backend->screens().observeChanges([&] { ++changes; });
    twoMonitors();
    // Both are required: the observer must have been called, and the list must show the new
    // layout.
    EXPECT_TRUE(waitUntil([&] { return changes > 0 && backend->screens().screens().size() == 2; }));
    const QList<ScreenInfo> screens = backend->screens().screens();
    ASSERT_EQ(screens.size(), 2);
    EXPECT_EQ(screens[0].name, QStringLiteral("left"));
    EXPECT_EQ(screens[0].frame, Rect(0, 0, 960, 1080));
    EXPECT_EQ(screens[1].name, QStringLiteral("right"));
    EXPECT_EQ(screens[1].frame, Rect(960, 0, 960, 1080));
    // The shell has to tell the monitors apart by number as well as by name.
    EXPECT_NE(screens[0].displayNumber, screens[1].displayNumber);
    // Going back to one monitor also checks that a removed monitor leaves the list.
    oneMonitor();
    EXPECT_TRUE(waitUntil([&] { return backend->screens().screens().size() == 1; }));
}
