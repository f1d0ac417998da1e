/*
 * Drives the switcher with simulated key and mouse events and checks which window ends up in
 * front. The fixture makes five windows with a known order of recent use, so the tile a key
 * sequence lands on can be worked out beforehand. Delivering an event only queues the switcher's
 * step; the helpers then run the scheduler, except where a test wants the gap between the two.
 * Some tests call the switcher directly for search, picking and window actions, and a
 * parameterised test covers the action keys.
 */
#include "switch_fixture.h"

#include "main/input/key_layout.h"
#include "main/switch/switch_tile.h"

namespace {

constexpr quint64 kAlt = KeyFlag::option;
constexpr quint64 kShift = KeyFlag::shift;
constexpr quint16 kTab = 48, kAltKey = 58, kLetterA = 0;

} // namespace

// Key scripts: Alt down, Tab × n, Alt up, as the user types them.
struct Keys : SwitchTest {
    QList<quint32> wins; // most recently used first: w0 in front

    void SetUp() override
    {
        // Five windows of three applications, used in the order w4 ... w0.
        const qint32 a = app(QStringLiteral("Alpha"));
        const qint32 b = app(QStringLiteral("Beta"));
        const qint32 c = app(QStringLiteral("Gamma"));
        // Gives w0 and w3 to Alpha, w1 and w4 to Beta, and w2 to Gamma.
        const QList<qint32> owners { a, b, c, a, b };
        for (int i = 4; i >= 0; --i) {
            // Prepending while counting down leaves wins[i] holding the window titled w followed
            // by i.
            wins.prepend(window(owners[i], QStringLiteral("w%1").arg(i)));
        }
        // Used from w4 to w0, so w0 is the latest and the order of recent use matches the indices.
        for (int i = 4; i >= 0; --i) {
            use(wins[i]);
        }
        altTab();
    }

    // Delivers the key without running the scheduler, and tells whether the tap swallowed it or
    // let it pass to the application in front.
    SimEventTap::Outcome down(quint16 code, quint64 mods, const QString& text = {})
    {
        InputEvent e;
        e.type = InputType::KeyDown;
        e.flags = mods;
        e.keyCode = code;
        e.characters = text;
        return sim.eventTap().deliver(e);
    }
    // Expects the key to be swallowed, then runs the step it queued.
    void press(quint64 mods = kAlt, quint16 code = kTab)
    {
        EXPECT_EQ(down(code, mods), SimEventTap::Outcome::Swallowed);
        sim.scheduler().runPending();
    }
    // Leaves the outcome unchecked, unlike press.
    void key(quint16 code, quint64 mods = kAlt)
    {
        down(code, mods);
        sim.scheduler().runPending();
    }
    // The flags stay empty: a flags change for Alt's key with no Alt flag set is how a release
    // looks.
    void altUp()
    {
        InputEvent e;
        e.type = InputType::FlagsChanged;
        e.keyCode = kAltKey;
        sim.eventTap().deliver(e);
        sim.scheduler().runPending();
    }
    // What a letter typed now does: reaches the application in front, or the switcher.
    bool letterReachesApps()
    {
        return down(kLetterA, 0, QStringLiteral("a")) == SimEventTap::Outcome::Passed;
    }
};

// The first Tab opens on w1, the window used before the current one, and each further Tab moves
// one tile on; three Tabs end on w3.
TEST_F(Keys, AltTabTimesNRaisesTheNthWindowOfRecentUse)
{
    for (int n = 1; n <= 4; ++n) {
        // The order after each switch: the chosen window is now the most recent.
        const QString expected = sim.world().window(wins[n])->title;
        for (int i = 0; i < n; ++i) {
            press();
        }
        altUp();
        EXPECT_EQ(frontTitle(), expected) << n << " tabs";
        EXPECT_FALSE(switcher().isOpen());
        EXPECT_TRUE(letterReachesApps());
        // Put the world back: w0 in front, recent order unchanged.
        for (int i = 4; i >= 0; --i) {
            use(wins[i]);
        }
    }
    EXPECT_GT(refreshes, 0);
}

// A release within the pause commits the switch while the panel is still hidden; 0.1 seconds is
// inside the pause, and the next tests use 0.2 to get past it.
TEST_F(Keys, QuickAltTabSwitchesWithoutShowingThePanel)
{
    press();
    EXPECT_TRUE(switcher().isOpen());
    EXPECT_FALSE(switcher().visible());
    sim.scheduler().advance(0.1);
    altUp();
    EXPECT_EQ(frontTitle(), QStringLiteral("w1"));
    EXPECT_FALSE(switcher().panel()->isVisible());
}

TEST_F(Keys, AltReleasedBeforeTheKeyboardWasTakenStillCommits)
{
    // xdotool's keyup can come before the queued step has opened the switcher.
    EXPECT_EQ(down(kTab, kAlt), SimEventTap::Outcome::Swallowed);
    // Arrives while the opening step is still queued. The switcher must open, notice that Alt is
    // already up and commit in the same run of the scheduler.
    altUp();
    EXPECT_FALSE(switcher().isOpen());
    EXPECT_EQ(frontTitle(), QStringLiteral("w1"));
}

// Tile 0 is the window already in front, so the selection starts on tile 1.
TEST_F(Keys, HeldPastThePauseThePanelShows)
{
    press();
    sim.scheduler().advance(0.2);
    EXPECT_TRUE(switcher().visible());
    EXPECT_TRUE(switcher().panel()->isVisible());
    ASSERT_EQ(switcher().tiles().size(), 5);
    EXPECT_TRUE(switcher().tiles()[1]->isSelected());
    EXPECT_EQ(switcher().tiles()[1]->text(), QStringLiteral("w1"));
    altUp();
    EXPECT_FALSE(switcher().panel()->isVisible());
}

// With five tiles the selection wraps both ways: 4 and 3 by Shift+Tab, then right through 4 to 0,
// and left back to 4.
TEST_F(Keys, ShiftTabAndArrowsMoveEscapeCancels)
{
    press(kAlt | kShift); // opens on the last tile
    EXPECT_EQ(switcher().index(), 4);
    press(kAlt | kShift);
    EXPECT_EQ(switcher().index(), 3);
    key(124); // right
    key(124);
    EXPECT_EQ(switcher().index(), 0);
    key(123); // left
    EXPECT_EQ(switcher().index(), 4);
    key(53); // Escape
    EXPECT_FALSE(switcher().isOpen());
    EXPECT_TRUE(letterReachesApps());
    altUp();
    EXPECT_EQ(frontTitle(), QStringLiteral("w0")); // nothing was raised
}

TEST_F(Keys, AWindowThatClosesWhileOpenNeverStaysAsATile)
{
    set(QStringLiteral("swDesktops"), 0);
    switcher().step(false, 0, false); // opens; the scan of other desktops is under way
    // Closed before the scheduler runs, so the tiles still include w1 when the scan returns.
    sim.world().closeWindow(wins[1]);
    // The other-desktop scan comes back: the list is read again and differs from the tiles.
    sim.scheduler().runPending();
    EXPECT_FALSE(switcher().shown().contains(wins[1]));
    EXPECT_EQ(switcher().tileCount(), 4);
    altUp();
    // Position 1 held w1; with w1 gone it holds w2.
    EXPECT_EQ(frontTitle(), QStringLiteral("w2")); // the selection stayed on its position
}

TEST_F(Keys, StayOpenIgnoresAltReleaseAndReturnCommits)
{
    set(QStringLiteral("swStay"), true);
    // Two presses select w2, which Return raises further down.
    press();
    press();
    altUp();
    EXPECT_TRUE(switcher().isOpen());
    EXPECT_TRUE(switcher().panel()->isVisible());
    // Sent without modifiers, since Alt is already up: the open switcher still has to receive it.
    key(36, 0);
    EXPECT_FALSE(switcher().isOpen());
    EXPECT_EQ(frontTitle(), QStringLiteral("w2"));
}

TEST_F(Keys, AClickElsewhereClosesASwitcherLeftOpenAndOneOnThePanelDoesNot)
{
    set(QStringLiteral("swStay"), true);
    press();
    altUp();
    ASSERT_TRUE(switcher().panel()->isVisible());
    const QRect panel = switcher().panel()->frameGeometry();
    // The tap passes on a position only, so the switcher has to compare it with the panel's frame
    // itself.
    auto click = [this](QPoint at) {
        InputEvent e;
        e.type = InputType::LeftMouseDown;
        e.location = { double(at.x()), double(at.y()) };
        sim.eventTap().deliver(e);
        sim.scheduler().runPending();
    };
    click(panel.center());
    EXPECT_TRUE(switcher().isOpen());
    // Three pixels beyond the corner is outside the frame, which closes the switcher without
    // raising a window.
    click(panel.topLeft() - QPoint(3, 3));
    EXPECT_FALSE(switcher().isOpen());
    EXPECT_EQ(frontTitle(), QStringLiteral("w0")); // nothing was raised
}

// Key 50 limits the list to the front application's windows; the selection again starts on the
// second tile, here w3.
TEST_F(Keys, SecondSlotListsTheWindowsOfTheAppInFront)
{
    press(kAlt, 50);
    EXPECT_EQ(switcher().tileCount(), 2); // w0 and w3, both Alpha's
    altUp();
    EXPECT_EQ(frontTitle(), QStringLiteral("w3"));
}

TEST_F(Keys, CommitOfAMinimisedWindowOfAHiddenAppOnAnotherDesktop)
{
    set(QStringLiteral("swDesktops"), 0);
    sim.desktops().setDesktopCount(2);
    const qint32 z = app(QStringLiteral("Zeta"));
    const quint32 far = window(z, QStringLiteral("far"));
    sim.world().setWindowDesktop(far, 2);
    // Puts w0's application back in front, so raising "far" later is a real change.
    sim.world().setFrontmost(sim.world().window(wins[0])->pid);
    sim.scheduler().runPending();
    // This scan has to finish before the switcher opens, or the list would lack the window on
    // desktop 2.
    switcher().start(); // scans the other desktops once
    sim.scheduler().runPending();
    switcher().step(false, 0, true);
    sim.scheduler().runPending();
    // The search result is dereferenced at once, so "far" must be among the items by now.
    const int at = switcher().items().indexOf(*std::find_if(switcher().items().begin(),
        switcher().items().end(), [](const WinItemRef& i) { return i->title == QStringLiteral("far"); }));
    EXPECT_EQ(switcher().tiles()[at]->text(), QStringLiteral("far  (Desktop 2)"));
    // pick counts from 1 and indices from 0.
    switcher().pick(at + 1);
    // A window on another desktop is raised through the desktop calls, which also changes the
    // current desktop.
    EXPECT_EQ(sim.desktops().broughtForward(), (QList<QPair<qint32, quint32>> { { z, far } }));
    EXPECT_EQ(sim.world().currentDesktop(), 2);
    EXPECT_EQ(frontTitle(), QStringLiteral("far"));
    EXPECT_TRUE(switcher().used().contains(far));
}

// Closing a window leaves the tiles as they are until a delayed rebuild, while going full screen
// closes the switcher at once.
TEST_F(Keys, ActionsRebuildLaterAndFullScreenCloses)
{
    set(QStringLiteral("swPause"), false);
    press();
    switcher().act(Switcher::Act::close); // w1 goes
    EXPECT_TRUE(sim.world().window(wins[1]) == std::nullopt);
    // w1 is already gone from the world, but its tile stays until the rebuild, which has run by
    // 0.36 seconds.
    EXPECT_EQ(switcher().tileCount(), 5);
    sim.scheduler().advance(0.36);
    EXPECT_EQ(switcher().tileCount(), 4);
    // The selection keeps position 1, which now belongs to w2, so the next action reaches w2.
    EXPECT_EQ(switcher().tiles()[switcher().index()]->text(), QStringLiteral("w2"));
    switcher().act(Switcher::Act::fullScreen);
    EXPECT_FALSE(switcher().isOpen());
    EXPECT_TRUE(sim.world().window(wins[2])->fullScreen);
}

TEST_F(Keys, SearchNarrowsTheTilesAndEscapeClearsThenCloses)
{
    press();
    switcher().beginSearch();
    // The newline and tab are dropped from the query. "gam" appears in no title: it matches the
    // application name Gamma regardless of case, and Gamma owns w2.
    switcher().searchType(QStringLiteral("\n\tgam"));
    EXPECT_EQ(switcher().query(), QStringLiteral("gam"));
    ASSERT_EQ(switcher().tileCount(), 1);
    EXPECT_EQ(switcher().items().first()->title, QStringLiteral("w2"));
    switcher().searchType(QStringLiteral("zzz"));
    EXPECT_TRUE(switcher().isOpen()); // no match keeps the panel open
    EXPECT_EQ(switcher().tileCount(), 0);
    EXPECT_GE(switcher().panel()->width(), 320);
    // With a query present, Escape clears it and brings back the five tiles; without one, the next
    // Escape closes the switcher.
    switcher().searchEscape();
    EXPECT_TRUE(switcher().isOpen());
    EXPECT_EQ(switcher().tileCount(), 5);
    switcher().searchEscape();
    EXPECT_FALSE(switcher().isOpen());
    // The switcher is closed by now, so releasing Alt raises nothing.
    altUp();
    EXPECT_EQ(frontTitle(), QStringLiteral("w0"));
}

// The narrow screen gives three tiles per row, so the seven tiles fill rows 0 to 2, 3 to 5 and 6
// alone.
TEST_F(Keys, MoveAndPickFollowTheGrid)
{
    // Four per row, seven tiles.
    const qint32 extra = app(QStringLiteral("Extra"));
    window(extra, QStringLiteral("x1"));
    window(extra, QStringLiteral("x2"));
    sim.world().setScreens({ { Rect(0, 0, 920, 900), Rect(0, 0, 920, 875), 1, QStringLiteral("s"), 1 } });
    set(QStringLiteral("swSize"), 1);
    press();
    ASSERT_EQ(switcher().tileCount(), 7);
    ASSERT_EQ(switcher().perRow(), 3);
    // Up from the first row stays put. Down from 5 would be 8, which doesn't exist, so it stops at
    // the last tile, 6; down from 6 stays there.
    struct Case {
        int from;
        Switcher::Move move;
        int to;
    } cases[] = { { 4, Switcher::Move::up, 1 }, { 1, Switcher::Move::up, 1 }, { 2, Switcher::Move::down, 5 },
        { 5, Switcher::Move::down, 6 }, { 6, Switcher::Move::down, 6 } };
    for (const Case& c : cases) {
        switcher().pick(0); // out of range: nothing
        // Stepping with next wraps past the last tile, so each starting index can be reached from
        // wherever the previous case ended.
        while (switcher().index() != c.from) {
            switcher().move(Switcher::Move::next);
        }
        switcher().move(c.move);
        EXPECT_EQ(switcher().index(), c.to) << c.from;
    }
    // One past the seventh tile: ignored like 0, and the switcher stays open.
    switcher().pick(8);
    EXPECT_TRUE(switcher().isOpen());
    switcher().pick(3);
    EXPECT_FALSE(switcher().isOpen());
    // The items can still be read after closing; the third pick is index 2.
    EXPECT_EQ(frontTitle(), switcher().items()[2]->title);
}

// The action keys while the switcher is open reach the selected window (w1) or its application.
struct KeyAction {
    quint16 key;
    const char* name;
    // Looks at the world after the key and tells whether the action took effect on the window or
    // its process.
    std::function<bool(SimWorld&, quint32 window, qint32 pid)> done;
};

// GoogleTest finds this by argument lookup and prints the letter in messages instead of the raw
// bytes of the struct.
void PrintTo(const KeyAction& a, std::ostream* os)
{
    *os << a.name;
}

struct KeyActions : Keys, ::testing::WithParamInterface<KeyAction> { };

// Runs once for each key below, with w1 selected. The untouched window, w2, belongs to Gamma, so
// hiding or quitting Beta must not affect it either.
TEST_P(KeyActions, ReachTheSelectedWindow)
{
    set(QStringLiteral("swPause"), false);
    press();
    const quint32 w1 = wins[1];
    // Looked up before the key is sent, because W closes the window and the lookup would then find
    // nothing.
    const qint32 pid = sim.world().window(w1)->pid;
    key(GetParam().key);
    sim.scheduler().runPending();
    EXPECT_TRUE(GetParam().done(sim.world(), w1, pid));
    // No other window was touched.
    EXPECT_FALSE(sim.world().window(wins[2])->minimized);
    EXPECT_FALSE(sim.world().window(wins[2])->fullScreen);
    altUp();
}

// W, M and F are checked on the window, H and Q on its application. The last argument makes the
// letter part of the test's name, so letters must be unique.
INSTANTIATE_TEST_SUITE_P(Keys, KeyActions,
    ::testing::Values(KeyAction { 13, "W", [](SimWorld& w, quint32 win, qint32) { return !w.window(win); } },
        KeyAction { 46, "M", [](SimWorld& w, quint32 win, qint32) { return w.window(win)->minimized; } },
        KeyAction { 3, "F", [](SimWorld& w, quint32 win, qint32) { return w.window(win)->fullScreen; } },
        KeyAction { 4, "H", [](SimWorld& w, quint32, qint32 pid) { return w.app(pid)->hidden; } },
        KeyAction { 12, "Q", [](SimWorld& w, quint32, qint32 pid) { return w.app(pid)->terminated; } }),
    [](const auto& info) { return std::string(info.param.name); });
