// The window scan: what it lists, in which order, and whom it asks.
#include "bar_test_support.h"

#include "main/bar/tasks/window_scan.h"
#include "platform/sim/sim_accessibility.h"

#include <cmath>
#include <limits>

namespace {

// The key joins window number, title, frame and a flag with bars. Coordinates are cut, not
// rounded: x 120.7 is written as 120, so a rounding conversion would give 121 and break this.
TEST(WindowKey, TheExampleOfTheDesign)
{
    EXPECT_EQ(windowKey(4711, QStringLiteral("Inbox"), Rect(120.7, 38, 1024, 700), false),
        QStringLiteral("4711|Inbox|120,38,1024,700|false"));
}

// keyCoordinate cuts toward zero and clamps to the range of a signed 64-bit integer. Both matter
// because converting a double outside that range to an integer is undefined behaviour in C++.
TEST(WindowKey, CoordinatesThatAreNoWholeNumberNeverOverflow)
{
    const double inf = std::numeric_limits<double>::infinity();
    // The value -0.9 must give 0, neither -1 nor a signed zero. The literal 9223372036854775807.0
    // has no exact double and becomes 2^63, one more than the largest 64-bit integer. A bounds
    // check that lets this value through as equal to the maximum would still overflow in the
    // conversion.
    const std::pair<double, const char*> cases[] = {
        { -0.9, "0" }, { -120.7, "-120" }, { std::nan(""), "nan" }, { inf, "inf" }, { -inf, "-inf" },
        { 1e300, "9223372036854775807" }, { -1e300, "-9223372036854775808" },
        { 9223372036854775807.0, "9223372036854775807" }, // 2^63 as a double
        { 4611686018427387904.0, "4611686018427387904" }, // 2^62 fits
    };
    for (const auto& [v, text] : cases) {
        EXPECT_EQ(keyCoordinate(v), QString::fromLatin1(text)) << v;
    }
    // The odd coordinates also have to pass through the whole key: NaN stays readable as nan and
    // 1e300 becomes the largest integer, while the ordinary 800 and 600 beside them are unchanged.
    EXPECT_EQ(windowKey(0, QString(), Rect(std::nan(""), 1e300, 800, 600), true),
        QStringLiteral("0||nan,9223372036854775807,800,600|true"));
}

// Google Test builds a new fixture for each test, so the scan starts without cached applications
// or a remembered order. Within one test both carry over from one list call to the next, which the
// tests on order and partial scans depend on. The base class is built first, so sim exists when
// the ports are taken from it.
struct ScanTest : SimBarTest {
    WindowScan scan { WindowScan::Ports::of(sim.platform()) };
};

// The size limits are inclusive: 79 wide or 59 high is dropped, while exactly 80 by 60 stays.
TEST_F(ScanTest, ListsStandardWindowsOfRegularApplicationsOtherThanOurs)
{
    const qint32 mail = app(QStringLiteral("Mail"));
    window(mail, QStringLiteral("Inbox"));
    window(mail, QStringLiteral("Draft"), Rect(10, 10, 400, 300), true);
    window(mail, QStringLiteral("Narrow"), Rect(0, 0, 79, 600));
    window(mail, QStringLiteral("Low"), Rect(0, 0, 800, 59));
    window(mail, QStringLiteral("Smallest"), Rect(0, 0, 80, 60));
    // At 300 by 300 the panel is large enough to be listed, so its subrole is what keeps it out.
    SimWindowSpec panel;
    panel.title = QStringLiteral("Inspector");
    panel.frame = Rect(0, 0, 300, 300);
    panel.subrole = QStringLiteral("AXFloatingWindow");
    sim.world().addWindow(mail, panel);

    SimAppSpec accessory;
    accessory.name = QStringLiteral("Widget");
    accessory.activationPolicy = ActivationPolicy::Accessory;
    window(sim.world().addApp(accessory), QStringLiteral("Widget window"));
    SimAppSpec self;
    self.name = QStringLiteral("Malvory");
    // The scan must leave out the application whose pid is the one appInfo reports, so the
    // simulated one is given that very pid.
    self.pid = sim.appInfo().pid();
    window(sim.world().addApp(self), QStringLiteral("Our own"));

    // First seen in the application's own order of windows, front first.
    const auto items = scan.list(true);
    EXPECT_EQ(titles(items),
        (QStringList { QStringLiteral("Smallest"), QStringLiteral("Draft"), QStringLiteral("Inbox") }));
    // A minimized window is still listed and carries the flag. Items 1 and 2 are Draft and Inbox,
    // because the window opened last stands first.
    EXPECT_TRUE(items[1]->minimized);
    EXPECT_FALSE(items[2]->minimized);
    EXPECT_EQ(items[2]->frame, Rect(100, 100, 800, 600));
}

TEST_F(ScanTest, FocusMarksOnlyTheFrontApplicationsFocusedWindow)
{
    appWith(QStringLiteral("Mail"), QStringLiteral("Inbox"));
    const qint32 notes = appWith(QStringLiteral("Notes"), QStringLiteral("Shopping"));
    // Both applications have a window of their own, but focus counts only for the application in
    // front, so Inbox must not be marked as well.
    sim.world().setFrontmost(notes);
    const auto items = scan.list(true);
    // The assertion ends the test here if the count is wrong, before the indexing below could run
    // past the list.
    ASSERT_EQ(items.size(), 2);
    EXPECT_FALSE(items[0]->focused);
    EXPECT_TRUE(items[1]->focused);
}

TEST_F(ScanTest, DuplicatesAreDroppedWithinOneApplicationOnly)
{
    // Both windows' numbers cannot be read, so they key alike: 0|Same|...|false.
    const qint32 a = app(QStringLiteral("A"));
    const qint32 b = app(QStringLiteral("B"));
    const quint32 w1 = window(a, QStringLiteral("Same"));
    const quint32 w2 = window(a, QStringLiteral("Same"));
    const quint32 w3 = window(b, QStringLiteral("Same"));
    for (quint32 w : { w1, w2, w3 }) {
        // With readable numbers the two windows of one application would have different keys. The
        // failure turns the number into 0, and title, frame and flag are already equal, so w1 and
        // w2 collide. The window of the other application gets the same key and must survive.
        sim.accessibility().injectError(
            sim.world().windowElement(w), SimAccessibility::kWindowNumber, AxError::Failure);
    }
    const auto items = scan.list(true);
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[0]->app->processIdentifier(), a);
    EXPECT_EQ(items[0]->el, sim.world().windowElement(w2)); // the first of a's "AXWindows", front first
    EXPECT_EQ(items[1]->app->processIdentifier(), b);
}

TEST_F(ScanTest, AWindowAtANonsensePositionIsListedAndKeyedWithoutOverflow)
{
    const qint32 a = app(QStringLiteral("Odd"));
    const quint32 w1 = window(a, QStringLiteral("odd"));
    const quint32 w2 = window(a, QStringLiteral("odd"));
    for (quint32 w : { w1, w2 }) {
        // Position alone is replaced, so the size part of the key stays 800,600. Both windows get
        // the same odd values, which lets the duplicate check show that even such keys compare
        // equal.
        sim.world().setAttribute(
            w, QStringLiteral("AXPosition"), AxValue::point(Point { std::nan(""), 1e300 }));
        sim.accessibility().injectError(
            sim.world().windowElement(w), SimAccessibility::kWindowNumber, AxError::Failure);
    }
    const auto items = scan.list(true);
    ASSERT_EQ(items.size(), 1); // both keyed 0|odd|nan,9223372036854775807,800,600|false
    // Clamping belongs to the key only: the item keeps the raw frame. The test uses isnan because
    // NaN is not equal to itself.
    EXPECT_TRUE(std::isnan(items[0]->frame->x()));
}

TEST_F(ScanTest, UntitledWindows)
{
    // An untitled window is dropped when its application also has a titled one. When all are
    // untitled, as in Bare, they stay and show the application's name.
    const qint32 mixed = app(QStringLiteral("Mixed"));
    window(mixed, QString());
    window(mixed, QStringLiteral("Titled"));
    const qint32 bare = app(QStringLiteral("Bare"));
    window(bare, QString());
    window(bare, QString(), Rect(200, 200, 500, 400));
    // With no application in front no window is focused. A focused untitled window would be kept,
    // as the next test shows, and would blur the rule checked here.
    sim.world().setFrontmost(0);
    EXPECT_EQ(titles(scan.list(true)),
        (QStringList { QStringLiteral("Titled"), QStringLiteral("Bare"), QStringLiteral("Bare") }));
}

TEST_F(ScanTest, AnUntitledFocusedWindowStaysAndTakesTheApplicationsName)
{
    const qint32 mixed = app(QStringLiteral("Mixed"));
    window(mixed, QStringLiteral("Titled"));
    window(mixed, QString()); // opened last: focused
    sim.world().setFrontmost(mixed);
    const auto items = scan.list(true);
    // The untitled window would be dropped beside Titled if it were not focused. It comes first
    // because both windows are new to this scan and it is in front.
    EXPECT_EQ(titles(items), (QStringList { QStringLiteral("Mixed"), QStringLiteral("Titled") }));
    EXPECT_TRUE(items[0]->focused);
}

TEST_F(ScanTest, WindowsKeepTheOrderInWhichTheyWereFirstSeen)
{
    const qint32 a = appWith(QStringLiteral("A"), QStringLiteral("a1"));
    appWith(QStringLiteral("B"), QStringLiteral("b1"));
    EXPECT_EQ(titles(scan.list(true)), (QStringList { QStringLiteral("a1"), QStringLiteral("b1") }));
    // Although a2 precedes a1 in the application's own list, it goes to the end, behind b1, so
    // entries already shown do not move.
    const quint32 a2 = window(a, QStringLiteral("a2")); // in front of a1 in a's list
    EXPECT_EQ(titles(scan.list(true)),
        (QStringList { QStringLiteral("a1"), QStringLiteral("b1"), QStringLiteral("a2") }));
    // Closed and opened again: a new element, so new.
    sim.world().closeWindow(a2);
    window(a, QStringLiteral("a2"));
    appWith(QStringLiteral("C"), QStringLiteral("c1"));
    EXPECT_EQ(titles(scan.list(true)),
        (QStringList {
            QStringLiteral("a1"), QStringLiteral("b1"), QStringLiteral("a2"), QStringLiteral("c1") }));
}

TEST_F(ScanTest, PartialScanAsksOnlyTheFrontApplicationAndThoseNotScannedYet)
{
    const qint32 front = appWith(QStringLiteral("Front"), QStringLiteral("f"));
    const qint32 back = appWith(QStringLiteral("Back"), QStringLiteral("b"));
    sim.world().setFrontmost(front);
    // This full scan fills the cache for Front and Back. Without it the partial scan below would
    // have to ask Back too.
    scan.list(true);

    const qint32 late = appWith(QStringLiteral("Late"), QStringLiteral("l"));
    window(back, QStringLiteral("b2")); // a background window: not seen by a partial scan
    sim.accessibility().resetRequests();
    const auto partial = scan.list(false);
    // The count must be exactly zero: b in the result comes from the cache, and b2 stays unseen
    // until the full scan.
    EXPECT_EQ(sim.accessibility().requests(back), 0u);
    EXPECT_GT(sim.accessibility().requests(front), 0u);
    EXPECT_GT(sim.accessibility().requests(late), 0u);
    EXPECT_EQ(
        titles(partial), (QStringList { QStringLiteral("f"), QStringLiteral("b"), QStringLiteral("l") }));

    sim.accessibility().resetRequests();
    const auto full = scan.list(true);
    for (qint32 pid : { front, back, late }) {
        EXPECT_GT(sim.accessibility().requests(pid), 0u) << pid;
    }
    EXPECT_TRUE(titles(full).contains(QStringLiteral("b2")));
}

TEST_F(ScanTest, PartialScanReusesItemsWithTheirFocusCleared)
{
    const qint32 a = appWith(QStringLiteral("A"), QStringLiteral("a"));
    const qint32 b = appWith(QStringLiteral("B"), QStringLiteral("b"));
    sim.world().setFrontmost(a);
    const auto first = scan.list(true);
    ASSERT_TRUE(first[0]->focused);
    sim.world().setFrontmost(b);
    const auto second = scan.list(false);
    // Items are shared pointers, so clearing the focus on a reused item also shows through the
    // older list in first. Code that holds on to a list must expect its items to change.
    EXPECT_EQ(second[0].get(), first[0].get()); // the same item, not asked again
    EXPECT_FALSE(first[0]->focused);
    EXPECT_TRUE(second[1]->focused);
}

TEST_F(ScanTest, AHungApplicationCostsItsTimeOutAndShowsNoWindows)
{
    const qint32 ok = appWith(QStringLiteral("Fine"), QStringLiteral("fine"));
    const qint32 hung = appWith(QStringLiteral("Hung"), QStringLiteral("hung"));
    sim.world().setFrontmost(ok);
    sim.accessibility().setHung(hung, true);
    const double before = sim.scheduler().now();
    const auto items = scan.list(true);
    // The simulated clock measures the cost. Waits on one hung application must not add up beyond
    // a single scanTimeout; the tiny margin allows for floating-point error.
    EXPECT_LE(sim.scheduler().now() - before, scanTimeout + 1e-9);
    EXPECT_GT(sim.scheduler().now() - before, 0);
    EXPECT_EQ(titles(items), QStringList { QStringLiteral("fine") });
    // Not answering, it has no cache entry: the next partial scan asks it again.
    sim.accessibility().resetRequests();
    scan.list(false);
    EXPECT_GT(sim.accessibility().requests(hung), 0u);
}

TEST_F(ScanTest, AWindowWhoseFactsCannotBeReadIsLeftOut)
{
    const qint32 a = app(QStringLiteral("A"));
    const quint32 bad = window(a, QStringLiteral("bad"));
    window(a, QStringLiteral("good"));
    // Only the combined read of this one window fails. The application itself still answers, so
    // its other window must stay in the list.
    sim.accessibility().failCopyAttributes(sim.world().windowElement(bad), AxError::Failure);
    EXPECT_EQ(titles(scan.list(true)), QStringList { QStringLiteral("good") });
}

TEST_F(ScanTest, FilmHiddenApplicationsAreLeftOut)
{
    window(app(QStringLiteral("Safari")), QStringLiteral("s"));
    window(app(QStringLiteral("Notes")), QStringLiteral("n"));
    window(app(QStringLiteral("Mail")), QStringLiteral("m"));
    // The doubled comma leaves an empty entry between the names, which must not become a name in
    // the set.
    const auto hidden = BarManager::filmHideFrom(true, QStringLiteral("Safari,,Mail"));
    EXPECT_EQ(titles(scan.list(true, hidden)), QStringList { QStringLiteral("n") });
}

// Film mode hides an application named by its id or by its whole displayed name; a part of the
// name hides nothing.
TEST_F(ScanTest, FilmHideMatchesTheIdOrTheDisplayedName)
{
    const qint32 thunar = sim.world().addApp({ .name = QStringLiteral("Thunar File Manager"),
        .bundleIdentifier = QStringLiteral("thunar"),
        .bundlePath = QStringLiteral("/usr/share/applications/thunar.desktop") });
    window(thunar, QStringLiteral("Documents - Thunar"));
    window(app(QStringLiteral("Notes")), QStringLiteral("n"));
    // The last row matches neither form: it is only part of the name, and it differs from the id
    // in its capital letter. The window title also contains Thunar, which must not count.
    const std::pair<const char*, QStringList> cases[] = {
        { "thunar", { QStringLiteral("n") } },
        { "Thunar File Manager", { QStringLiteral("n") } },
        { "Thunar", { QStringLiteral("Documents - Thunar"), QStringLiteral("n") } },
    };
    for (const auto& [variable, expected] : cases) {
        QStringList seen
            = titles(scan.list(true, BarManager::filmHideFrom(true, QString::fromLatin1(variable))));
        // One scan serves all rounds and keeps the order of first sight, so a window hidden in
        // earlier rounds may come after n. Sorting takes that order out of the comparison.
        seen.sort();
        EXPECT_EQ(seen, expected) << variable;
    }
}

TEST(FilmHide, NamesOnlyWhileFilming)
{
    EXPECT_EQ(BarManager::filmHideFrom(true, QStringLiteral("Safari,,Mail")),
        (QSet<QString> { QStringLiteral("Safari"), QStringLiteral("Mail") }));
    // Entries are not trimmed: the leading space stays part of the name, so this entry differs
    // from Safari.
    EXPECT_EQ(BarManager::filmHideFrom(true, QStringLiteral(" Safari")),
        QSet<QString> { QStringLiteral(" Safari") });
    EXPECT_TRUE(BarManager::filmHideFrom(false, QStringLiteral("Safari,Mail")).isEmpty());
    EXPECT_TRUE(BarManager::filmHideFrom(true, QString()).isEmpty());
}

} // namespace
