// What the task row shows: groups, pinned applications, the user's order, and when it rebuilds.
#include "bar_test_support.h"

#include "main/bar/pins.h"
#include "main/bar/tasks/render_plan.h"
#include "platform/port/app_catalogue.h"

#include <QTemporaryDir>

namespace {

// Feeds planRender directly, with no bar started. A test sets fields of `in`, calls plan() and
// compares the text it returns; `in` and the scan live through the whole test, so a second plan()
// builds on what the first one left.
struct RenderPlanTest : SimBarTest {
    // One scan serves every call in a test because it remembers the order in which windows were
    // first seen, and the expected rows depend on that order.
    WindowScan scan { WindowScan::Ports::of(sim.platform()) };
    RenderInputs in;

    RenderPlanTest() { in.barWidth = 1440; }

    // What the bar reads of the pinned applications at a rebuild.
    void readPins()
    {
        for (const QString& path : std::as_const(in.pinnedApps)) {
            // A path the catalogue does not know gets no identifier entry but still gets its order
            // key below, which is the state APinMatchesByBundlePathWhenItsIdentifierCannotBeRead
            // needs.
            if (auto app = sim.catalogue().application(path)) {
                in.pinIdentifiers.insert(path, app->bundleIdentifier);
            }
            in.pinOrderKeys.insert(path, pins().orderKey(path));
        }
    }

    QList<QList<WinItemRef>> groups(bool byApp) { return groupWindows(scan.list(true), byApp); }

    // One line per entry: "t:" and the window titles, or "p:" and the pinned path.
    QStringList plan(bool byApp = true)
    {
        // The same flag goes to planRender here and to groupWindows below; the two have to agree,
        // or the plan would be told of a grouping its groups do not have.
        in.groupByApp = byApp;
        readPins();
        QStringList out;
        for (const RenderEntry& e : planRender(groups(byApp), in)) {
            if (e.kind == RenderEntry::Kind::Pin) {
                out.append(QStringLiteral("p:") + e.pinPath);
            } else {
                QStringList t;
                for (const auto& item : e.items) {
                    t.append(item->title);
                }
                out.append(QStringLiteral("t:") + t.join(QLatin1Char('+')));
            }
        }
        return out;
    }

    void install(const QString& name)
    {
        // Adds a catalogue record without starting anything, so a pin on it stays a "p:" entry
        // until a test also opens the application. install("Notes") gives /Applications/Notes.app
        // and com.example.Notes, which the tests spell out by hand.
        sim.catalogue().add({ QStringLiteral("/Applications/") + name + QStringLiteral(".app"), name,
            QStringLiteral("com.example.") + name });
    }
};

TEST_F(RenderPlanTest, GroupingOnGivesOneButtonPerApplication)
{
    const qint32 a = appWith(QStringLiteral("A"), QStringLiteral("a1"));
    appWith(QStringLiteral("B"), QStringLiteral("b1"));
    // This look gives a1 and b1 their places before a2 and a3 exist. Without it all four windows
    // would be first seen together, and the order expected below would not hold.
    scan.list(true);
    window(a, QStringLiteral("a2"));
    window(a, QStringLiteral("a3")); // new windows are first seen front first: a3, then a2
    EXPECT_EQ(plan(true), (QStringList { QStringLiteral("t:a1+a3+a2"), QStringLiteral("t:b1") }));
    // Ungrouped, each window keeps its own first-seen place, so a3 and a2 come after b1 instead of
    // joining a1.
    EXPECT_EQ(plan(false),
        (QStringList { QStringLiteral("t:a1"), QStringLiteral("t:b1"), QStringLiteral("t:a3"),
            QStringLiteral("t:a2") }));
}

TEST_F(RenderPlanTest, UngroupedWindowsOfAnOrderedApplicationStayTogetherAtItsRank)
{
    const qint32 a = appWith(QStringLiteral("A"), QStringLiteral("a1"));
    appWith(QStringLiteral("B"), QStringLiteral("b1"));
    scan.list(true);
    window(a, QStringLiteral("a2"));
    // The first key belongs to no window and must leave no gap. A is then the one ranked
    // application, so a2 moves up beside a1 although b1 was seen before it.
    in.appOrder = { QStringLiteral("nothing.matches"), QStringLiteral("com.example.A") };
    EXPECT_EQ(plan(false),
        (QStringList { QStringLiteral("t:a1"), QStringLiteral("t:a2"), QStringLiteral("t:b1") }));
    in.appOrder = { QStringLiteral("com.example.B"), QStringLiteral("com.example.A") };
    EXPECT_EQ(plan(true), (QStringList { QStringLiteral("t:b1"), QStringLiteral("t:a1+a2") }));
}

TEST_F(RenderPlanTest, APinnedApplicationTakesItsPlaceRunningOrNot)
{
    install(QStringLiteral("Notes"));
    appWith(QStringLiteral("A"), QStringLiteral("a1"));
    const QString notes = QStringLiteral("/Applications/Notes.app");
    in.pinnedApps = { notes };
    EXPECT_EQ(plan(), (QStringList { QStringLiteral("p:") + notes, QStringLiteral("t:a1") }));

    // Notes is opened after a1, yet its button comes first: it inherits the pin's place, not the
    // place of a window seen last.
    appWith(QStringLiteral("Notes"), QStringLiteral("n1"));
    EXPECT_EQ(plan(), (QStringList { QStringLiteral("t:n1"), QStringLiteral("t:a1") }));

    // An explicit rank beats a pin's place: A is ranked and moves ahead, while Notes, pinned but
    // unranked, follows.
    in.appOrder = { QStringLiteral("com.example.A") };
    EXPECT_EQ(plan(), (QStringList { QStringLiteral("t:a1"), QStringLiteral("t:n1") }));
}

TEST_F(RenderPlanTest, APinMatchesByBundlePathWhenItsIdentifierCannotBeRead)
{
    appWith(QStringLiteral("A"), QStringLiteral("a1"));
    // With no identifier to compare, the path alone ties this pin to the running A. If that match
    // failed, a "p:" entry would show up as well as a1's button.
    in.pinnedApps = { QStringLiteral("/Applications/A.app") }; // not in the catalogue
    EXPECT_EQ(plan(), QStringList { QStringLiteral("t:a1") });
}

TEST_F(RenderPlanTest, TwoPinsOfOneRunningApplicationGiveOneButton)
{
    install(QStringLiteral("Notes"));
    const QString other = QStringLiteral("/Users/someone/Applications/Notes copy.app");
    sim.catalogue().add({ other, QStringLiteral("Notes copy"), QStringLiteral("com.example.Notes") });
    appWith(QStringLiteral("Notes"), QStringLiteral("n1"));
    // Two kinds of duplicate at once: another path with the same identifier, and the same path
    // listed twice. All three pins must collapse into the one running button.
    in.pinnedApps
        = { QStringLiteral("/Applications/Notes.app"), other, QStringLiteral("/Applications/Notes.app") };
    EXPECT_EQ(plan(), QStringList { QStringLiteral("t:n1") });
}

TEST_F(RenderPlanTest, EveryButtonGetsTheRowsWidth)
{
    for (int i = 0; i < 8; ++i) {
        window(app(QStringLiteral("App%1").arg(i)), QStringLiteral("w"));
    }
    in.showTitles = true;
    in.barWidth = 1920;
    // Neither application is in the catalogue or running, so both stay pins and take room in the
    // row beside the eight task buttons.
    in.pinnedApps = { QStringLiteral("/Applications/X.app"), QStringLiteral("/Applications/Y.app") };
    for (const RenderEntry& e : planRender(groups(true), in)) {
        if (e.kind == RenderEntry::Kind::Task) {
            EXPECT_EQ(e.width, 140); // n = 8 groups + 2 pinned applications
        }
    }
}

TEST_F(RenderPlanTest, TheSignatureChangesExactlyWithWhatIsShown)
{
    const qint32 a = appWith(QStringLiteral("A"), QStringLiteral("a1"));
    const qint32 b = appWith(QStringLiteral("B"), QStringLiteral("b1"));
    sim.world().setFrontmost(a);
    auto windows = scan.list(true);
    // Captures by reference, so each call reads `windows` and `in` as they stand at that moment;
    // the steps below change those and simply call it again.
    auto signature = [&] { return renderSignature(windows, groupWindows(windows, true), in); };
    const QString base = signature();
    EXPECT_EQ(signature(), base);
    windows = scan.list(true);
    EXPECT_EQ(signature(), base); // new items, same windows and states

    sim.world().setFrontmost(b);
    windows = scan.list(true);
    const QString refocused = signature();
    EXPECT_NE(refocused, base);

    in.pins = { QStringLiteral("/tmp") };
    EXPECT_NE(signature(), refocused);
    // Each input is cleared before the next is set, so every comparison with `refocused` differs
    // in one field and a field left out of the signature cannot hide behind another.
    in.pins.clear();
    in.appOrder = { QStringLiteral("x") };
    EXPECT_NE(signature(), refocused);
    in.appOrder.clear();
    // Badges are keyed by bundle path, whereas the flashing set below holds bundle identifiers.
    in.badges = { { QStringLiteral("/Applications/A.app"), QStringLiteral("3") } };
    EXPECT_NE(signature(), refocused);
    in.badges.clear();
    in.flashing = { QStringLiteral("com.example.A") };
    EXPECT_NE(signature(), refocused);
}

TEST(RankOrder, StableAfterTheRankedKeys)
{
    const QStringList keys { QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"),
        QStringLiteral("d") };
    // The result holds positions in `keys`, not the keys: c is 2 and a is 0, "zzz" is skipped,
    // then the unranked b (1) and d (3) follow in their own order.
    EXPECT_EQ(rankOrder(keys, { QStringLiteral("c"), QStringLiteral("zzz"), QStringLiteral("a") }),
        (QList<qsizetype> { 2, 0, 1, 3 }));
    EXPECT_EQ(rankOrder(keys, {}), (QList<qsizetype> { 0, 1, 2, 3 }));
}

// Runs real bars on the simulated desktop, where a test changes the world, advances the scheduler
// and then reads the row's widgets.
struct BarRenderTest : SimBarTest {
    qint32 a = 0;
    qint32 b = 0;

    void SetUp() override
    {
        a = appWith(QStringLiteral("A"), QStringLiteral("a1"));
        b = appWith(QStringLiteral("B"), QStringLiteral("b1"));
        // A has the focus before the bars start, so the first row drawn already shows a1 focused
        // and later focus changes have a known starting point.
        sim.world().setFrontmost(a);
        startBars();
        sim.scheduler().advance(0.2);
    }
};

TEST_F(BarRenderTest, AFocusChangeReplacesOnlyTheButtonsWhoseStateChanged)
{
    Taskbar* bar = manager->primary();
    const QList<TaskButton*> before = taskButtons(bar);
    ASSERT_EQ(before.size(), 2);
    const qint32 c = appWith(QStringLiteral("C"), QStringLiteral("c1"));
    sim.world().setFrontmost(b);
    sim.scheduler().advance(0.7);
    const QList<TaskButton*> after = taskButtons(bar);
    ASSERT_EQ(after.size(), 3);
    EXPECT_NE(after[0], before[0]); // a lost the focus
    EXPECT_NE(after[1], before[1]); // b gained it
    EXPECT_TRUE(after[1]->isFocusedLook());
    EXPECT_FALSE(after[0]->isFocusedLook());

    // The focus passes from b to c, so b's button has to be replaced while a, unfocused before and
    // after, must keep the very same widget.
    sim.world().setFrontmost(c);
    sim.scheduler().advance(0.7);
    const QList<TaskButton*> third = taskButtons(bar);
    EXPECT_EQ(third[0], after[0]); // a's state did not change
    EXPECT_NE(third[1], after[1]);
}

TEST_F(BarRenderTest, PinningAnApplicationShowsItsButtonAndTheTaskRowFollowsTheNextRefresh)
{
    const QString notes = QStringLiteral("/Applications/Notes.app");
    sim.catalogue().add({ notes, QStringLiteral("Notes"), QStringLiteral("com.example.Notes") });
    pins().add({ notes });
    Taskbar* bar = manager->primary();
    bar->reloadPins();
    // Reloading the pins leaves the task row alone; the new pin's button arrives with the refresh
    // that the next advance lets run.
    EXPECT_EQ(bar->arrangedTasks().size(), 2);
    sim.scheduler().advance(0.2);
    ASSERT_EQ(bar->arrangedTasks().size(), 3);
    // The row mixes task buttons and pin buttons, hence the cast. An unranked pin comes ahead of
    // the running applications, so it is the first.
    auto* pin = qobject_cast<PinButton*>(bar->arrangedTasks().first());
    ASSERT_TRUE(pin);
    EXPECT_EQ(pin->url(), notes);
    // Once it runs, its task button takes the pin's place.
    window(app(QStringLiteral("Notes")), QStringLiteral("n1"));
    sim.scheduler().advance(0.7);
    EXPECT_EQ(buttonTitles(bar),
        (QStringList { QStringLiteral("n1"), QStringLiteral("a1"), QStringLiteral("b1") }));
    // Still three: n1 replaced the pin's button. A fourth entry would mean that Notes was shown
    // twice.
    EXPECT_EQ(bar->arrangedTasks().size(), 3);
}

TEST_F(BarRenderTest, RedrawIconsRebuildsAtOnce)
{
    Taskbar* bar = manager->primary();
    const int rebuilds = bar->rebuilds();
    Settings::setAppOrder({ QStringLiteral("com.example.B") });
    manager->redrawIcons();
    // The scheduler is not advanced between the call and this check, so the rebuild must happen
    // inside redrawIcons, and exactly once even though the order setting changed just before.
    EXPECT_EQ(bar->rebuilds(), rebuilds + 1);
    EXPECT_EQ(buttonTitles(bar), (QStringList { QStringLiteral("b1"), QStringLiteral("a1") }));
}

} // namespace

namespace {

// Counts what the bar asks about installed applications, answering as the simulated desktop does.
struct CountingCatalogue final : AppCatalogue {
    // Not owned, and it must be set before the first call, since each method forwards to it
    // unchecked.
    AppCatalogue* inner = nullptr;
    // Counts isApplication and application; the other calls are passed on uncounted.
    int asked = 0;

    QList<InstalledApp> installedApplications() override { return inner->installedApplications(); }
    bool isApplication(const QString& path) override
    {
        ++asked;
        return inner->isApplication(path);
    }
    std::optional<InstalledApp> application(const QString& path) override
    {
        ++asked;
        return inner->application(path);
    }
    QImage icon(const QString& path) override { return inner->icon(path); }
    bool launch(const QString& path) override { return inner->launch(path); }
};

TEST_F(BarRenderTest, AHeartbeatThatChangesNothingAsksNothingAboutThePins)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    pins().add({ folder.path() });
    Taskbar* bar = manager->primary();
    bar->reloadPins();
    // Lets the work started by the reload finish first, so that its questions and rebuilds are not
    // counted against the quiet stretch measured below.
    sim.scheduler().advance(0.7);

    CountingCatalogue counting;
    counting.inner = sim.platform().appCatalogue;
    sim.platform().appCatalogue = &counting;
    const int rebuilds = bar->rebuilds();
    sim.scheduler().advance(2.1);
    // The real catalogue has to be back before the test body ends: `counting` is a local, while
    // the fixture's bars outlive it and would otherwise be left with a dangling pointer.
    sim.platform().appCatalogue = counting.inner;

    EXPECT_EQ(bar->rebuilds(), rebuilds);
    EXPECT_EQ(counting.asked, 0);
}

} // namespace
