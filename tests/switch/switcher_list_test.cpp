/*
 * Checks which windows the switcher lists and in what order. Most tests build applications and
 * windows in a simulated desktop, set attributes, settings or stamps of use, and compare the
 * titles from gather() with a written-out list. Stamps come from use() or noteFront(); where there
 * are none, the window stack decides and then the order of first sight. What the switcher learns
 * from the desktop's reports or from a scan needs a run of the scheduler before it can show in the
 * list.
 */
#include "switch_fixture.h"

using List = SwitchTest;

TEST_F(List, WithoutStampsTheWindowStackDecidesThenFirstSeen)
{
    const qint32 a = app(QStringLiteral("Alpha"));
    const quint32 a1 = window(a, QStringLiteral("a1"));
    window(a, QStringLiteral("a2"));
    const qint32 b = app(QStringLiteral("Beta"));
    const quint32 b1 = window(b, QStringLiteral("b1"));
    // No window has been used here, so no stamp can put a1 ahead; its place on top of the stack
    // does.
    sim.world().raiseWindow(a1);
    // b1 is minimised, so off screen: it follows in first-seen order.
    sim.world().setAttribute(b1, QStringLiteral("AXMinimized"), AxValue::boolean(true));
    set(QStringLiteral("swMinimized"), 0);
    EXPECT_EQ(titles(switcher().gather()), (QStringList { "a1", "a2", "b1" }));
}

TEST_F(List, StampsOrderByMostRecentUseAndOnlyAChangeRaisesTheClock)
{
    const qint32 a = app(QStringLiteral("Alpha"));
    const quint32 a1 = window(a, QStringLiteral("a1"));
    const qint32 b = app(QStringLiteral("Beta"));
    const quint32 b1 = window(b, QStringLiteral("b1"));
    const qint32 c = app(QStringLiteral("Gamma"));
    const quint32 c1 = window(c, QStringLiteral("c1"));
    use(c1);
    use(a1);
    use(b1);
    // Read after the three stamps, so that the comparison covers the repeated noteFront() alone. A
    // clock that rose on each call would count calls, not changes of window.
    const quint64 clock = switcher().clock();
    switcher().noteFront(); // b1 already holds the newest stamp
    EXPECT_EQ(switcher().clock(), clock);
    // The stack says c1 is behind a1 and b1, but the stamps say a1 was used before b1.
    EXPECT_EQ(titles(switcher().gather()), (QStringList { "b1", "a1", "c1" }));
}

// The desktop's reports of window changes carry each change of focus: the clock never has to run.
TEST_F(List, AStartedSwitcherStampsEachWindowTheUserFocuses)
{
    const qint32 a = app(QStringLiteral("Alpha"));
    const quint32 a1 = window(a, QStringLiteral("a1"));
    const quint32 a2 = window(a, QStringLiteral("a2"));
    sim.world().setFrontmost(a);
    switcher().start();
    sim.world().focusWindow(a2);
    // Each change of focus is handled before the next is made, so a1 is stamped after a2 and holds
    // the newer stamp.
    sim.scheduler().runPending();
    sim.world().focusWindow(a1);
    sim.scheduler().runPending();
    // Raised without the focus: the stack says a2, the stamps a1.
    sim.world().raiseWindow(a2);
    sim.scheduler().runPending();
    EXPECT_EQ(titles(switcher().gather()), (QStringList { "a1", "a2" }));
}

TEST_F(List, TheStampTableIsCutToTheNewest200)
{
    const qint32 a = app(QStringLiteral("Alpha"));
    sim.world().setFrontmost(a);
    QList<quint32> ids;
    for (int i = 0; i < 401; ++i) {
        // 401 windows are one more than twice the 200 stamps that stay. Each window is noted as
        // soon as it is made, so the order of ids is also the order of use.
        ids.append(window(a, QString::number(i), Rect(0, 0, 100, 100)));
        switcher().noteFront();
    }
    EXPECT_EQ(switcher().used().size(), 200);
    EXPECT_TRUE(switcher().used().contains(ids.last()));
    EXPECT_FALSE(switcher().used().contains(ids.first()));
}

// Each row: what is set, and the windows the switcher lists in order. The world: Alpha's a1 in
// front, Beta's b1 minimised, Gamma hidden with g1, Delta's d1 full screen, e1 on the right
// screen; stamps a1 newest, then b1, g1, d1, e1.
TEST_F(List, FilterAndOrderRules)
{
    // A row names only the settings that differ from the defaults. Windows moved to the end keep
    // their stamp order among themselves: with swHidden at 1 and minimised windows last by
    // default, b1 comes before g1.
    struct Case {
        const char* name;
        QList<QPair<QString, plist::Value>> settings;
        int scope;
        QStringList expected;
    } cases[] = {
        { "defaults: minimised last", {}, 0, { "a1", "g1", "d1", "e1", "b1" } },
        { "minimised in place", { { "swMinimized", 0 } }, 0, { "a1", "b1", "g1", "d1", "e1" } },
        { "minimised hidden", { { "swMinimized", 2 } }, 0, { "a1", "g1", "d1", "e1" } },
        { "hidden app last", { { "swHidden", 1 } }, 0, { "a1", "d1", "e1", "b1", "g1" } },
        { "hidden app gone", { { "swHidden", 2 } }, 0, { "a1", "d1", "e1", "b1" } },
        { "full screen last", { { "swFullScreen", 1 } }, 0, { "a1", "g1", "e1", "b1", "d1" } },
        { "full screen gone", { { "swFullScreen", 2 } }, 0, { "a1", "g1", "e1", "b1" } },
        { "this screen keeps the minimised", { { "swScreens", 1 } }, 0, { "a1", "g1", "d1", "b1" } },
        { "scope: screen", {}, 4, { "a1", "g1", "d1", "b1" } },
        { "scope: app in front", {}, 1, { "a1" } },
        { "scope: other apps", {}, 2, { "g1", "d1", "e1", "b1" } },
        { "left out", { { "swLeftOut", QStringList { "com.example.Gamma" } } }, 0,
            { "a1", "d1", "e1", "b1" } },
        { "order opened", { { "swOrder", 1 }, { "swMinimized", 0 } }, 0, { "a1", "b1", "g1", "d1", "e1" } },
        { "order name", { { "swOrder", 2 }, { "swMinimized", 0 } }, 0, { "a1", "b1", "d1", "e1", "g1" } },
    };
    const qint32 a = app(QStringLiteral("Alpha"));
    const quint32 a1 = window(a, QStringLiteral("a1"));
    const qint32 b = app(QStringLiteral("Beta"));
    const quint32 b1 = window(b, QStringLiteral("b1"));
    const qint32 g = app(QStringLiteral("Gamma"));
    const quint32 g1 = window(g, QStringLiteral("g1"));
    const qint32 d = app(QStringLiteral("Delta"));
    const quint32 d1 = window(d, QStringLiteral("d1"));
    const qint32 e = app(QStringLiteral("Epsilon"));
    const quint32 e1 = window(e, QStringLiteral("e1"), Rect(1500, 100, 400, 300));
    sim.world().setScreens({ { Rect(0, 0, 1440, 900), Rect(0, 0, 1440, 875), 1, QStringLiteral("left"), 1 },
        { Rect(1440, 0, 1440, 900), Rect(1440, 0, 1440, 875), 2, QStringLiteral("right"), 1 } });
    for (quint32 w : { e1, d1, g1, b1, a1 }) {
        use(w);
    }
    sim.world().setAttribute(b1, QStringLiteral("AXMinimized"), AxValue::boolean(true));
    sim.world().setAttribute(d1, QStringLiteral("AXFullScreen"), AxValue::boolean(true));
    sim.world().hideApp(g);
    sim.world().setFrontmost(a);
    sim.scheduler().runPending();
    // The screens meet at x 1440. The pointer at x 200 is on the left one, so rows limited to one
    // screen drop e1 at x 1500.
    mouse = Point { 200, 300 };
    for (const Case& c : cases) {
        for (const auto& [key, value] : c.settings) {
            set(key, value);
        }
        // gather() is called here without an opening by step(), so the scope and the application
        // in front are given by hand for each row.
        switcher().setScope(Choice::Scope(c.scope));
        switcher().setFrontPid(a);
        EXPECT_EQ(titles(switcher().gather()), c.expected) << c.name;
        // Removed, so that the next row reads the defaults again. A swMinimized of 2 left behind
        // would take b1 out of the rows that follow.
        for (const auto& [key, value] : c.settings) {
            sim.defaults().remove(key);
        }
    }
}

// By recent use alone the list would be here, on 3, on 2, since far is used after near. The
// expected list has on 2 before on 3, so the desktop's number must decide before the stamp.
TEST_F(List, OrderByDesktopPutsTheDesktopInViewFirst)
{
    set(QStringLiteral("swDesktops"), 0);
    set(QStringLiteral("swOrder"), 3);
    sim.desktops().setDesktopCount(3);
    const qint32 a = app(QStringLiteral("Alpha"));
    const quint32 far = window(a, QStringLiteral("on 3"));
    const quint32 near = window(a, QStringLiteral("on 2"));
    const quint32 here = window(a, QStringLiteral("here"));
    use(near);
    use(far);
    use(here);
    sim.world().setWindowDesktop(far, 3);
    sim.world().setWindowDesktop(near, 2);
    switcher().step(false, 0, false);
    sim.scheduler().runPending(); // the scan of other desktops comes in
    EXPECT_EQ(titles(switcher().gather()), (QStringList { "here", "on 2", "on 3" }));
    EXPECT_EQ(switcher().items().size(), 3); // the open panel took the late windows in
}

TEST_F(List, SearchMatchesWordsInAnyOrderWithFullCaseFolding)
{
    const AppRef mail = sim.world().runningApp(app(QStringLiteral("Mail")));
    // Each word of the query must be found in the title or the application's name, and part of a
    // word is enough: box is in Inbox and MAI in Mail, but draft is in neither. A query of spaces
    // holds no word and matches. The last three rows need more than lower case: ß equals SS, é
    // equals e, and a final ς equals σ.
    struct Case {
        const char* title;
        const char* query;
        bool expected;
    } cases[] = {
        { "Inbox", "   ", true },
        { "Inbox", "box MAI", true },
        { "Inbox", "mail draft", false },
        { "Straße", "STRASSE", true },
        { "Résumé", "resume", true },
        { "ΣΊΣΥΦΟΣ", "σίσυφος", true },
    };
    for (const Case& c : cases) {
        WinItem item(AxElement {}, mail, QString::fromUtf8(c.title), false);
        EXPECT_EQ(Switcher::matches(item, QString::fromUtf8(c.query)), c.expected)
            << c.title << " / " << c.query;
    }
}

TEST_F(List, WindowWithoutNumberIsListedLastAndNeverStamped)
{
    const qint32 a = app(QStringLiteral("Alpha"));
    const quint32 a1 = window(a, QStringLiteral("a1"));
    const quint32 a2 = window(a, QStringLiteral("a2"));
    sim.accessibility().injectError(
        sim.world().windowElement(a2), SimAccessibility::kWindowNumber, AxError::Failure);
    use(a1);
    use(a2);
    // A window whose number can't be read has the number 0. A stamp under 0 would be shared by all
    // such windows.
    EXPECT_FALSE(switcher().used().contains(0));
    const auto rows = switcher().gather();
    ASSERT_EQ(titles(rows), (QStringList { "a1", "a2" }));
    EXPECT_EQ(rows[1].wid, 0u);
}
