// The heartbeat, the rebuilds and the handing out of windows to the bars, on the virtual clock.
#include "bar_test_support.h"

#include "main/app/app_delegate.h"
#include "main/bar/tray/tray.h"
#include "main/bar/tray/tray_buttons.h"
#include "main/core/notification_center.h"
#include "main/snap/snapper.h"
#include "platform/port/ax_names.h"
#include "platform/port/badge_source.h"
#include "platform/sim/sim_accessibility.h"

#include <QLabel>
#include <QSignalSpy>

namespace {

ScreenInfo screenAt(const Rect& frame, quint32 number)
{
    ScreenInfo s;
    s.frame = frame;
    s.visibleFrame = frame;
    s.displayNumber = number;
    return s;
}

// The heartbeat alone, as on a desktop that cannot tell what changed.
struct HeartbeatTest : SimBarTest {
    qint32 front = 0;
    qint32 back = 0;

    void SetUp() override
    {
        sim.world().setReportsWindowChanges(false);
        Settings::setGroupByApp(false);
        front = appWith(QStringLiteral("Front"), QStringLiteral("f1"));
        back = appWith(QStringLiteral("Back"), QStringLiteral("b1"));
        sim.world().setFrontmost(front);
        startBars();
        sim.scheduler().advance(0.3); // past the first bar's refresh; the first beat comes at 0.7
        sim.accessibility().resetRequests();
    }
};

TEST_F(HeartbeatTest, BeatsOneAndTwoArePartialEveryThirdIsFull)
{
    const bool full[] = { false, false, true, false, false, true };
    double next = 0.7;
    for (int beat = 1; beat <= 6; ++beat) {
        sim.scheduler().advance(next - sim.scheduler().now());
        EXPECT_EQ(manager->beat(), beat);
        EXPECT_EQ(sim.accessibility().requests(back) > 0, full[beat - 1]) << "beat " << beat;
        EXPECT_GT(sim.accessibility().requests(front), 0u) << "beat " << beat;
        sim.accessibility().resetRequests();
        next += 0.7;
    }
}

TEST_F(HeartbeatTest, AWindowOfTheFrontApplicationAppearsAndGoesWithinOneBeat)
{
    Taskbar* bar = manager->primary();
    ASSERT_TRUE(bar);
    EXPECT_EQ(buttonTitles(bar), (QStringList { QStringLiteral("f1"), QStringLiteral("b1") }));
    const quint32 w = window(front, QStringLiteral("f2"));
    sim.scheduler().advance(0.4); // beat 1, partial
    EXPECT_EQ(buttonTitles(bar),
        (QStringList { QStringLiteral("f1"), QStringLiteral("b1"), QStringLiteral("f2") }));
    sim.world().closeWindow(w);
    sim.scheduler().advance(0.7); // beat 2, partial
    EXPECT_EQ(buttonTitles(bar), (QStringList { QStringLiteral("f1"), QStringLiteral("b1") }));
}

TEST_F(HeartbeatTest, ABackgroundWindowWaitsForTheNextFullBeat)
{
    Taskbar* bar = manager->primary();
    const quint32 w = window(back, QStringLiteral("b2"));
    sim.scheduler().advance(0.4 + 0.7); // beats 1 and 2
    EXPECT_FALSE(buttonTitles(bar).contains(QStringLiteral("b2")));
    sim.scheduler().advance(0.7); // beat 3
    EXPECT_TRUE(buttonTitles(bar).contains(QStringLiteral("b2")));
    sim.world().closeWindow(w);
    sim.scheduler().advance(2.1);
    EXPECT_FALSE(buttonTitles(bar).contains(QStringLiteral("b2")));
}

TEST_F(HeartbeatTest, ANewApplicationIsShownWithinOneBeat)
{
    appWith(QStringLiteral("Late"), QStringLiteral("l1"));
    sim.scheduler().advance(0.4);
    EXPECT_TRUE(buttonTitles(manager->primary()).contains(QStringLiteral("l1")));
}

TEST_F(HeartbeatTest, RenderingWithNothingChangedRebuildsNothing)
{
    Taskbar* bar = manager->primary();
    const int rebuilds = bar->rebuilds();
    const QList<TaskButton*> buttons = taskButtons(bar);
    sim.scheduler().advance(7.0); // ten beats, three of them full
    manager->refreshSoon();
    sim.scheduler().advance(0.2);
    EXPECT_EQ(bar->rebuilds(), rebuilds);
    EXPECT_EQ(taskButtons(bar), buttons);
}

TEST_F(HeartbeatTest, EveryRefreshRequestIsAFullTickOfItsOwn)
{
    // Between beats, so that only the requests tick.
    sim.scheduler().advance(0.45); // 0.75
    WindowScan probe(WindowScan::Ports::of(sim.platform()));
    sim.accessibility().resetRequests();
    probe.list(true);
    const quint64 perScan = sim.accessibility().requests(back);
    ASSERT_GT(perScan, 0u);
    sim.accessibility().resetRequests();
    manager->refreshSoon();
    manager->refreshSoon();
    manager->refreshSoon();
    sim.scheduler().advance(0.19);
    EXPECT_EQ(sim.accessibility().requests(back), 0u);
    sim.scheduler().advance(0.01);
    EXPECT_EQ(sim.accessibility().requests(back), 3 * perScan);
}

TEST_F(HeartbeatTest, AsleepTicksDoNothingAndWakingScansAtOnce)
{
    sim.world().notify(WorkspaceEvent::ScreensDidSleep);
    sim.scheduler().runPending();
    sim.accessibility().resetRequests();
    manager->refreshSoon();
    sim.scheduler().advance(2.1);
    EXPECT_EQ(sim.accessibility().requests(), 0u);
    EXPECT_TRUE(manager->asleep());
    sim.world().notify(WorkspaceEvent::ScreensDidWake);
    sim.scheduler().runPending();
    EXPECT_GT(sim.accessibility().requests(back), 0u);
}

TEST_F(HeartbeatTest, AHungApplicationShowsNoWindowsAndCostsItsTimeOut)
{
    sim.accessibility().setHung(back, true);
    const double before = sim.scheduler().now();
    manager->tick(true);
    EXPECT_LE(sim.scheduler().now() - before, scanTimeout + 1e-9);
    EXPECT_EQ(buttonTitles(manager->primary()), QStringList { QStringLiteral("f1") });
}

TEST_F(HeartbeatTest, WithoutPermissionTheHintTakesTheButtonsPlaceOnce)
{
    Taskbar* bar = manager->primary();
    sim.accessibility().setTrusted(false);
    sim.scheduler().advance(0.4);
    ASSERT_EQ(bar->arrangedTasks().size(), 1);
    auto* hint = qobject_cast<QLabel*>(bar->arrangedTasks().first());
    ASSERT_TRUE(hint);
    // On Linux only a lost display keeps the windows from being read: no setting to go to.
    EXPECT_EQ(hint->text(),
        QStringLiteral("Malvory cannot read this desktop's windows: its connection to the display was lost"));
    sim.scheduler().advance(1.4);
    EXPECT_EQ(bar->arrangedTasks().first(), hint);
    sim.accessibility().setTrusted(true);
    sim.scheduler().advance(0.7);
    EXPECT_EQ(buttonTitles(bar), (QStringList { QStringLiteral("f1"), QStringLiteral("b1") }));
}

TEST_F(HeartbeatTest, KeepsWindowsOffABottomBar)
{
    // The screen is 900 high and the bar 44: its top is at 856 in Accessibility coordinates.
    const quint32 tall = window(back, QStringLiteral("tall"), Rect(100, 100, 600, 790));
    sim.scheduler().advance(2.1);
    EXPECT_EQ(sim.world().window(tall)->frame, Rect(100, 100, 600, 756));
}

// A desktop that reports its window changes: the bar follows each report at once, and a beat
// after none looks at no window.
struct ReportedChangesTest : SimBarTest {
    qint32 front = 0;
    qint32 back = 0;
    quint32 backWindow = 0;

    void SetUp() override
    {
        Settings::setGroupByApp(false);
        front = appWith(QStringLiteral("Front"), QStringLiteral("f1"));
        back = app(QStringLiteral("Back"));
        backWindow = window(back, QStringLiteral("b1"));
        sim.world().setFrontmost(front);
        startBars();
        sim.scheduler().advance(0.3);
        ASSERT_TRUE(manager->changesReported());
        ASSERT_EQ(
            buttonTitles(manager->primary()), (QStringList { QStringLiteral("f1"), QStringLiteral("b1") }));
    }
};

TEST_F(ReportedChangesTest, ABackgroundChangeIsShownBeforeAnyTimePasses)
{
    // One after the other, on the same desktop.
    struct Step {
        const char* what;
        std::function<void(ReportedChangesTest&)> change;
        QStringList shown;
    };
    const QString title = QStringLiteral("AXTitle");
    const Step steps[] = {
        { "new window", [](ReportedChangesTest& t) { t.window(t.back, QStringLiteral("b2")); },
            { QStringLiteral("f1"), QStringLiteral("b1"), QStringLiteral("b2") } },
        { "new title",
            [title](ReportedChangesTest& t) {
                t.sim.world().setAttribute(t.backWindow, title, AxValue::text(QStringLiteral("b1*")));
            },
            { QStringLiteral("f1"), QStringLiteral("b1*"), QStringLiteral("b2") } },
        { "closed window", [](ReportedChangesTest& t) { t.sim.world().closeWindow(t.backWindow); },
            { QStringLiteral("f1"), QStringLiteral("b2") } },
        { "new application",
            [](ReportedChangesTest& t) { t.appWith(QStringLiteral("Late"), QStringLiteral("l1")); },
            { QStringLiteral("f1"), QStringLiteral("b2"), QStringLiteral("l1") } },
        { "application quit", [](ReportedChangesTest& t) { t.sim.world().quitApp(t.back); },
            { QStringLiteral("f1"), QStringLiteral("l1") } },
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        const double before = sim.scheduler().now();
        step.change(*this);
        sim.scheduler().runPending();
        EXPECT_EQ(sim.scheduler().now(), before);
        EXPECT_EQ(buttonTitles(manager->primary()), step.shown);
    }
}

TEST_F(ReportedChangesTest, ABurstOfChangesIsOneTick)
{
    const int ticks = manager->ticks();
    for (int i = 0; i < 10; ++i) {
        sim.world().setAttribute(
            backWindow, QStringLiteral("AXTitle"), AxValue::text(QStringLiteral("b%1").arg(i)));
    }
    window(front, QStringLiteral("f2"));
    sim.scheduler().runPending();
    EXPECT_EQ(manager->ticks(), ticks + 1);
    EXPECT_EQ(buttonTitles(manager->primary()),
        (QStringList { QStringLiteral("f1"), QStringLiteral("b9"), QStringLiteral("f2") }));
}

TEST_F(ReportedChangesTest, BeatsWithoutAReportAskNoApplicationAndRenderNothing)
{
    // Many windows, so that work per window would show.
    for (int i = 0; i < 50; ++i) {
        window(back, QStringLiteral("w%1").arg(i));
    }
    sim.scheduler().runPending();
    const int ticks = manager->ticks();
    const int rebuilds = manager->primary()->rebuilds();
    sim.accessibility().resetRequests();
    sim.scheduler().advance(7.0); // ten beats' time, three of them would be full
    EXPECT_EQ(sim.accessibility().requests(), 0u);
    EXPECT_EQ(manager->ticks(), ticks);
    EXPECT_EQ(manager->primary()->rebuilds(), rebuilds);
    // The next report is seen at once again.
    sim.world().closeWindow(backWindow);
    sim.scheduler().runPending();
    EXPECT_FALSE(buttonTitles(manager->primary()).contains(QStringLiteral("b1")));
}

// With every change reported, an idle desktop wakes the shell for what the bar shows of time
// alone: the beat rests until the clock's minute changes, and any report starts it again.
TEST_F(ReportedChangesTest, AnIdleBarsBeatRestsUntilTheClocksNextMinute)
{
    // Half a minute before a minute's change.
    sim.scheduler().setDateTime(
        QDateTime(QDate(2026, 3, 2), QTime(9, 41, 30)).addMSecs(qint64(-sim.scheduler().now() * 1000)));
    sim.scheduler().advance(1.0);
    const QString before = manager->primary()->clock()->text();
    ASSERT_TRUE(manager->beatResting());
    const int beats = manager->beat();
    const int ticks = manager->ticks();
    sim.scheduler().advance(25.0);
    // No beat within the minute: not 35 beats, nor a look every few seconds.
    EXPECT_EQ(manager->beat(), beats);
    EXPECT_EQ(manager->primary()->clock()->text(), before);
    // The minute changes: the beat due then shows it at once.
    sim.scheduler().advance(4.0 + 0.1);
    const QString turned = manager->primary()->clock()->text();
    EXPECT_NE(turned, before);
    EXPECT_TRUE(manager->beatResting());
    EXPECT_EQ(manager->ticks(), ticks);
    // The wall clock is set (the user, the network's time, a wake from sleep): shown at once, and
    // the beat rests again until the new minute's end.
    sim.scheduler().setDateTime(
        QDateTime(QDate(2026, 3, 2), QTime(17, 5, 10)).addMSecs(qint64(-sim.scheduler().now() * 1000)));
    sim.scheduler().runPending();
    EXPECT_NE(manager->primary()->clock()->text(), turned);
    EXPECT_TRUE(manager->beatResting());
    const int afterSet = manager->beat();
    sim.scheduler().advance(49.0);
    EXPECT_EQ(manager->beat(), afterSet);
    // A report is shown at once, and the beat goes on until one finds nothing to do.
    window(front, QStringLiteral("f2"));
    sim.scheduler().runPending();
    EXPECT_TRUE(buttonTitles(manager->primary()).contains(QStringLiteral("f2")));
    EXPECT_FALSE(manager->beatResting());
    sim.scheduler().advance(1.5);
    EXPECT_TRUE(manager->beatResting());
}

// A focused window in full screen over the whole bar hides it: its meters are neither read nor
// drawn and its clock does not turn until the bar shows again, when both catch up at once.
TEST_F(ReportedChangesTest, ABarCoveredByAFullScreenWindowDoesNoWork)
{
    sim.scheduler().setDateTime(
        QDateTime(QDate(2026, 3, 2), QTime(9, 41, 30)).addMSecs(qint64(-sim.scheduler().now() * 1000)));
    sim.scheduler().advance(1.0);
    Taskbar* bar = manager->primary();
    ASSERT_TRUE(bar->tray()->metersRunning());
    const QString clockBefore = bar->clock()->text();
    SimWindowSpec spec;
    spec.title = QStringLiteral("film");
    spec.frame = bar->axScreenRect();
    spec.fullScreen = true;
    const quint32 film = sim.world().addWindow(front, spec);
    sim.scheduler().runPending();
    ASSERT_TRUE(bar->covered());
    EXPECT_FALSE(bar->tray()->metersRunning());
    const int reads = sim.systemStatus().cpuReads;
    const QString metersBefore = bar->tray()->meters()->text();
    sim.systemStatus().ticks = CpuTicks { 5000, 10000 };
    sim.scheduler().advance(90.0);
    EXPECT_EQ(sim.systemStatus().cpuReads, reads);
    EXPECT_EQ(bar->tray()->meters()->text(), metersBefore);
    EXPECT_EQ(bar->clock()->text(), clockBefore) << "two minutes later, nobody could see it";
    // The window leaves full screen: the bar shows the time and the meters' figures at once.
    sim.world().setAttribute(film, AxName::fullScreen, AxValue::boolean(false));
    sim.scheduler().runPending();
    EXPECT_FALSE(bar->covered());
    EXPECT_EQ(sim.systemStatus().cpuReads, reads + 1);
    EXPECT_NE(bar->tray()->meters()->text(), metersBefore);
    EXPECT_NE(bar->clock()->text(), clockBefore);
    EXPECT_TRUE(bar->tray()->metersRunning());
}

// A badge source that tells of its changes lets the beat rest; a badge that comes wakes it, and
// the next beat reads it. One that cannot tell keeps the beat going.
TEST_F(ReportedChangesTest, TheBeatRestsOnlyWhereTheBadgesTellOfTheirChanges)
{
    struct TellingSource final : BadgeSource {
        std::optional<QHash<QString, QString>> badges() override { return current; }
        std::optional<ObserverId> observeChanges(std::function<void()> changed) override
        {
            if (!tells) {
                return std::nullopt;
            }
            told = std::move(changed);
            return 1;
        }
        void removeObserver(ObserverId) override { told = nullptr; }
        bool tells = true;
        QHash<QString, QString> current;
        std::function<void()> told;
    };
    for (const bool tells : { true, false }) {
        manager->stop();
        TellingSource source;
        source.tells = tells;
        sim.platform().badgeSource = &source;
        manager->start();
        sim.scheduler().advance(3.0);
        EXPECT_EQ(manager->beatResting(), tells) << tells;
        if (tells) {
            ASSERT_TRUE(source.told);
            source.current.insert(QStringLiteral("name:Back"), QStringLiteral("3"));
            source.told();
            EXPECT_FALSE(manager->beatResting());
            sim.scheduler().advance(0.8);
            EXPECT_EQ(manager->badges().value(QStringLiteral("name:Back")), QStringLiteral("3"));
        }
        manager->stop();
        sim.platform().badgeSource = nullptr;
    }
    manager->start();
}

// Losing the access is told as a change of every application, as a desktop that is lost is.
TEST_F(ReportedChangesTest, ALostPermissionIsSeenAtOnceAndARegainedOneToo)
{
    Taskbar* bar = manager->primary();
    sim.accessibility().setTrusted(false);
    sim.scheduler().advance(0.7);
    ASSERT_EQ(bar->arrangedTasks().size(), 1);
    EXPECT_TRUE(qobject_cast<QLabel*>(bar->arrangedTasks().first()));
    sim.accessibility().setTrusted(true);
    sim.scheduler().advance(0.7);
    EXPECT_EQ(buttonTitles(bar), (QStringList { QStringLiteral("f1"), QStringLiteral("b1") }));
}

TEST_F(ReportedChangesTest, AStoppedManagerNoLongerFollowsReports)
{
    const int ticks = manager->ticks();
    manager->stop();
    window(back, QStringLiteral("b2"));
    sim.scheduler().advance(2.1);
    EXPECT_EQ(manager->ticks(), ticks);
}

// Many windows with their titles shown: a new title is one button's news.
struct RetitleTest : ReportedChangesTest {
    // As many as the row shows side by side with their titles.
    static constexpr int count = 8;
    static constexpr int buttons = count + 2;
    QList<quint32> many;

    void SetUp() override
    {
        Settings::setShowTitles(true);
        ReportedChangesTest::SetUp();
        for (int i = 0; i < count; ++i) {
            many.append(window(i % 2 ? back : front, QStringLiteral("w%1").arg(i)));
        }
        sim.scheduler().runPending();
        flushDeletes();
        ASSERT_EQ(taskButtons(manager->primary()).size(), buttons);
    }

    // What the user reads on each button, in row order.
    QStringList shownTitles() const
    {
        QStringList out;
        for (TaskButton* button : taskButtons(manager->primary())) {
            out.append(button->title().trimmed());
        }
        return out;
    }

    // Task buttons in existence, shown or not: a button made anew adds one until the old one goes.
    int buttonsMade() const
    {
        flushDeletes();
        return int(manager->primary()->tasks()->findChildren<TaskButton*>().size());
    }
};

TEST_F(RetitleTest, ANewTitleIsDrawnOnItsOwnButtonAndNoOtherIsMadeOrAsked)
{
    Taskbar* bar = manager->primary();
    const QList<TaskButton*> shown = taskButtons(bar);
    QStringList expected = shownTitles();
    const int rebuilds = bar->rebuilds();
    const int ticks = manager->ticks();
    TaskButton* target = windowButton(bar, QStringLiteral("w7"));
    ASSERT_TRUE(target);
    sim.accessibility().resetRequests();

    sim.world().setAttribute(many[7], AxName::title, AxValue::text(QStringLiteral("renamed")));
    sim.scheduler().runPending();

    expected[shown.indexOf(target)] = QStringLiteral("renamed");
    EXPECT_EQ(shownTitles(), expected);
    EXPECT_EQ(taskButtons(bar), shown);
    EXPECT_EQ(buttonsMade(), buttons);
    EXPECT_EQ(bar->rebuilds(), rebuilds);
    EXPECT_EQ(manager->ticks(), ticks);
    // The one window was asked, no other application.
    EXPECT_EQ(sim.accessibility().requests(front), 0u);
    EXPECT_GT(sim.accessibility().requests(back), 0u);
    EXPECT_LE(sim.accessibility().requests(back), 2u);
    EXPECT_TRUE(target->toolTip().contains(QStringLiteral("renamed")));
}

TEST_F(RetitleTest, AScanAfterANewTitleKeepsTheButtonsItFinds)
{
    Taskbar* bar = manager->primary();
    const QList<TaskButton*> shown = taskButtons(bar);
    TaskButton* target = windowButton(bar, QStringLiteral("w4"));
    ASSERT_TRUE(target);
    sim.world().setAttribute(many[4], AxName::title, AxValue::text(QStringLiteral("renamed")));
    sim.scheduler().runPending();
    // The net under the reports: a full scan of everything, which reads the new title itself.
    manager->refreshSoon();
    sim.scheduler().advance(0.2);
    EXPECT_EQ(taskButtons(bar), shown);
    EXPECT_EQ(buttonsMade(), buttons);
    EXPECT_EQ(windowButton(bar, QStringLiteral("renamed")), target);
    EXPECT_EQ(target->title().trimmed(), QStringLiteral("renamed"));
}

TEST_F(RetitleTest, ATitleTheRowCannotPlaceAloneGoesThroughAScanOfItsApplication)
{
    // One after the other, on the same desktop.
    struct Step {
        const char* what;
        std::function<void(RetitleTest&)> change;
        std::function<bool(const QStringList&)> shown;
    };
    const Step steps[] = {
        { "a title taken away: the window is left off beside its titled ones",
            [](RetitleTest& t) {
                t.sim.world().setAttribute(t.many[5], AxName::title, AxValue::text(QString()));
            },
            [](const QStringList& shown) {
                return shown.size() == buttons - 1 && !shown.contains(QStringLiteral("w5"));
            } },
        { "a title given back: the window comes back",
            [](RetitleTest& t) {
                t.sim.world().setAttribute(t.many[5], AxName::title, AxValue::text(QStringLiteral("back")));
            },
            [](const QStringList& shown) {
                return shown.size() == buttons && shown.contains(QStringLiteral("back"));
            } },
        { "a title and a move at once",
            [](RetitleTest& t) {
                t.sim.world().setAttribute(t.many[3], AxName::title, AxValue::text(QStringLiteral("moved")));
                t.sim.world().setAttribute(t.many[3], AxName::position, AxValue::point(Point { 50, 50 }));
            },
            [](const QStringList& shown) {
                return shown.size() == buttons && shown.contains(QStringLiteral("moved"));
            } },
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        const int ticks = manager->ticks();
        step.change(*this);
        sim.scheduler().runPending();
        EXPECT_EQ(manager->ticks(), ticks + 1);
        EXPECT_TRUE(step.shown(shownTitles())) << shownTitles().join(QLatin1Char(',')).toStdString();
    }
}

TEST_F(RetitleTest, ANewIconIsReadAgainForItsApplicationAlone)
{
    sim.scheduler().runPending();
    const qsizetype reads = sim.world().iconReaders().size();
    const int ticks = manager->ticks();
    sim.world().changeWindowIcon(many[1]);
    sim.scheduler().runPending();
    EXPECT_EQ(sim.world().iconReaders().size(), reads + 1);
    EXPECT_EQ(manager->ticks(), ticks);
    EXPECT_EQ(buttonsMade(), buttons);
}

struct RebuildTest : SimBarTest { };

TEST_F(RebuildTest, ABurstOfSettingsChangesRebuildsEveryBarOnce015SecondsAfterTheFirst)
{
    sim.world().setScreens({ screenAt(Rect(0, 0, 1440, 900), 1), screenAt(Rect(1440, 0, 1920, 1080), 2) });
    startBars();
    const QList<Taskbar*> before = manager->bars();
    ASSERT_EQ(before.size(), 2);
    QSignalSpy rebuilt(manager.get(), &BarManager::barsRebuilt);
    for (int i = 0; i < 10; ++i) {
        NotificationCenter::shared().post(Settings::changed);
        sim.scheduler().advance(0.01);
    }
    sim.scheduler().advance(0.14 - 0.1);
    EXPECT_EQ(manager->bars(), before);
    EXPECT_EQ(rebuilt.count(), 0);
    sim.scheduler().advance(0.011);
    EXPECT_EQ(rebuilt.count(), 1);
    ASSERT_EQ(manager->bars().size(), 2);
    EXPECT_FALSE(before.contains(manager->bars()[0]));
    EXPECT_FALSE(before.contains(manager->bars()[1]));
    sim.scheduler().advance(1.0);
    EXPECT_EQ(rebuilt.count(), 1);
}

TEST_F(RebuildTest, AScreenChangeRebuildsTheBarsForTheNewScreens)
{
    startBars();
    ASSERT_EQ(manager->bars().size(), 1);
    sim.world().setScreens({ screenAt(Rect(0, 0, 1440, 900), 1), screenAt(Rect(-1920, 0, 1920, 1080), 2) });
    sim.scheduler().advance(0.2);
    ASSERT_EQ(manager->bars().size(), 2);
    EXPECT_EQ(manager->bars()[1]->screenFrame(), Rect(-1920, 0, 1920, 1080));
}

TEST_F(RebuildTest, TwoScreensWithAllMonitorsOnAndOff)
{
    sim.world().setScreens({ screenAt(Rect(0, 0, 1440, 900), 1), screenAt(Rect(1440, 0, 1920, 1080), 2) });
    Settings::setGroupByApp(false);
    const qint32 a = app(QStringLiteral("A"));
    window(a, QStringLiteral("left"), Rect(100, 100, 600, 400));
    window(a, QStringLiteral("right"), Rect(1600, 100, 600, 400)); // Accessibility coordinates
    startBars();
    ASSERT_EQ(manager->bars().size(), 2);
    EXPECT_EQ(buttonTitles(manager->bars()[0]), QStringList { QStringLiteral("left") });
    EXPECT_EQ(buttonTitles(manager->bars()[1]), QStringList { QStringLiteral("right") });

    Settings::setAllMonitors(false);
    NotificationCenter::shared().post(Settings::changed);
    sim.scheduler().advance(0.15);
    ASSERT_EQ(manager->bars().size(), 1);
    EXPECT_EQ(buttonTitles(manager->bars()[0]).size(), 2);
}

TEST_F(RebuildTest, SnappingFollowsTheFirstBar)
{
    // The application hands the bars over before it starts them.
    manager = std::make_unique<BarManager>(sim.platform());
    handBarsToSnapping(*manager);
    manager->start();
    sim.scheduler().runPending();
    EXPECT_EQ(Snapper::shared().bar, manager->primary());
    manager->rebuildBars();
    EXPECT_EQ(Snapper::shared().bar, manager->primary());
    sim.world().setScreens({});
    manager->rebuildBars();
    EXPECT_FALSE(manager->primary());
    EXPECT_FALSE(Snapper::shared().bar);
}

TEST_F(RebuildTest, OldBarsAreClosedAndDeletedOnlyLater)
{
    startBars();
    QPointer<Taskbar> old = manager->primary();
    QPointer<QWidget> oldPanel = old->panel();
    manager->rebuildBars();
    ASSERT_TRUE(old);
    EXPECT_FALSE(oldPanel->isVisible());
    flushDeletes();
    EXPECT_FALSE(old);
    EXPECT_FALSE(oldPanel);
}

TEST(WindowsForBars, MidpointsDecide)
{
    // Two screens side by side, Accessibility coordinates.
    const QList<Rect> screens { Rect(0, 0, 1440, 900), Rect(1440, 0, 1920, 1080) };
    auto item = [](std::optional<Rect> frame) {
        auto w = std::make_shared<WinItem>(AxElement {}, nullptr, QString(), false);
        w->frame = frame;
        return w;
    };
    const auto onEdge = item(Rect(1340, 100, 200, 200)); // midpoint x 1440: the second screen's left edge
    const auto nowhere = item(Rect(5000, 5000, 200, 200));
    const auto frameless = item(std::nullopt);
    const auto left = item(Rect(0, 0, 100, 100));
    const auto shares = windowsForBars({ onEdge, nowhere, frameless, left }, screens);
    ASSERT_EQ(shares.size(), 2);
    EXPECT_EQ(shares[0], (QList<WinItemRef> { nowhere, frameless, left }));
    EXPECT_EQ(shares[1], QList<WinItemRef> { onEdge });
    EXPECT_TRUE(windowsForBars({ left }, {}).isEmpty());
}

} // namespace

TEST_F(ReportedChangesTest, ABurstOfLaunchesCostsAFewTicksNotOneEach)
{
    const int ticks = manager->ticks();
    for (int i = 0; i < 30; ++i) {
        appWith(QStringLiteral("App%1").arg(i), QStringLiteral("a%1").arg(i));
    }
    sim.scheduler().advance(1.0);
    EXPECT_LE(manager->ticks() - ticks, 3);
    // More windows than fit: the newest is then listed behind the row's More button.
    const QStringList titles = reachableTitles(manager->primary());
    EXPECT_EQ(titles.size(), 32);
    EXPECT_TRUE(titles.contains(QStringLiteral("a29")));
}

TEST_F(ReportedChangesTest, AReportAsksOnlyTheApplicationsItNamesAndTheFrontmost)
{
    const qint32 other = appWith(QStringLiteral("Other"), QStringLiteral("o1"));
    sim.scheduler().advance(1.0);
    sim.accessibility().resetRequests();
    // Moved as well: a new title alone goes to its button without a scan (RetitleTest).
    sim.world().setAttribute(backWindow, QStringLiteral("AXTitle"), AxValue::text(QStringLiteral("b1*")));
    sim.world().setAttribute(backWindow, AxName::position, AxValue::point(Point { 120, 110 }));
    sim.scheduler().runPending();
    EXPECT_EQ(buttonTitles(manager->primary()),
        (QStringList { QStringLiteral("f1"), QStringLiteral("b1*"), QStringLiteral("o1") }));
    EXPECT_GT(sim.accessibility().requests(back), 0u);
    EXPECT_GT(sim.accessibility().requests(front), 0u);
    EXPECT_EQ(sim.accessibility().requests(other), 0u);
    // Until the other one reports a change of its own.
    const quint32 otherWindow = sim.world().windowsOf(other).first();
    sim.world().setAttribute(otherWindow, QStringLiteral("AXTitle"), AxValue::text(QStringLiteral("o1*")));
    sim.world().setAttribute(otherWindow, AxName::position, AxValue::point(Point { 120, 110 }));
    sim.scheduler().runPending();
    EXPECT_EQ(buttonTitles(manager->primary()).last(), QStringLiteral("o1*"));
}
