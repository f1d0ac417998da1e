// The bar as a window under the offscreen platform: its place, its views in order, the Start menu.
#include "bar_test_support.h"

#include "main/bar/bar_layout.h"
#include "main/bar/pins.h"
#include "main/bar/tray/clock_view.h"
#include "main/bar/tray/tray.h"
#include "main/core/bar_helpers.h"
#include "main/start/start_controller.h"

#include <QAbstractButton>
#include <QDeadlineTimer>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QTest>
#include <QToolTip>

namespace {

struct BarWidgetTest : SimBarTest {
    // The views left to right, as the user reads them.
    static QList<QWidget*> views(Taskbar* bar)
    {
        return { bar->startButton(), bar->searchBox()->parentWidget(), bar->pins(), bar->tasks(),
            bar->tray()->view(), bar->clock(), bar->showDesktopStrip() };
    }
};

TEST_F(BarWidgetTest, ABottomBarIsScreenWideAndBarHeightHighOnTheBottomEdge)
{
    startBars();
    Taskbar* bar = manager->primary();
    EXPECT_EQ(bar->panel()->frame(), Rect(0, 0, 1440, 44));
    EXPECT_EQ(bar->panel()->geometry(), QRect(0, 856, 1440, 44)); // Qt's y runs down from the top
    EXPECT_TRUE(bar->panel()->isVisible());
    EXPECT_TRUE(bar->panel()->testAttribute(Qt::WA_ShowWithoutActivating));
    EXPECT_TRUE(bar->panel()->windowFlags() & Qt::WindowDoesNotAcceptFocus);
    EXPECT_TRUE(bar->panel()->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(bar->panel()->content()->size(), QSize(1440, 44));
    // The window system was told it is a bar.
    ASSERT_EQ(sim.shellWindows().bars().size(), 1);
    EXPECT_EQ(sim.shellWindows().bars()[0].barFrame, Rect(0, 0, 1440, 44));
    EXPECT_FALSE(sim.shellWindows().bars()[0].top);
    // Before the window was shown: the window manager takes it on as a bar once, with nothing to wait for.
    EXPECT_FALSE(sim.shellWindows().bars()[0].shownBefore);
    EXPECT_NE(sim.shellWindows().bars()[0].nativeWindow, 0u);
}

// The bar's colour lies over its dark background however often the bar is laid out again (each
// time the clock's minute changes), and a new layout with nothing moved draws nothing.
TEST_F(BarWidgetTest, TheTintStaysOverTheBackgroundThroughLayouts)
{
    Settings::setBarColor(QColor(255, 0, 0));
    Settings::setColorStrength(0.5);
    startBars();
    Taskbar* bar = manager->primary();
    QWidget* content = bar->panel()->content();
    const auto colourAt = [&] { return content->grab().toImage().pixelColor(content->width() / 2, 2); };
    const QColor first = colourAt();
    EXPECT_GT(first.red(), first.blue() + 40) << "the tint shows";
    for (int layout = 0; layout < 3; ++layout) {
        bar->relayout();
        EXPECT_EQ(colourAt(), first) << layout;
    }
    QCoreApplication::processEvents();
    int painted = 0;
    struct PaintCounter : QObject {
        int* count;
        bool eventFilter(QObject*, QEvent* e) override
        {
            *count += e->type() == QEvent::Paint;
            return false;
        }
    } counter;
    counter.count = &painted;
    for (QWidget* view : content->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        view->installEventFilter(&counter);
    }
    bar->relayout();
    QCoreApplication::processEvents();
    EXPECT_EQ(painted, 0);
}

TEST_F(BarWidgetTest, ATopBarHangsUnderTheMenuBarAndASmallBarIs32High)
{
    Settings::setBarTop(true);
    Settings::setSmallBar(true);
    startBars();
    Taskbar* bar = manager->primary();
    EXPECT_EQ(bar->panel()->frame(), Rect(0, 843, 1440, 32));
    EXPECT_EQ(bar->panel()->geometry(), QRect(0, 25, 1440, 32));
    EXPECT_TRUE(sim.shellWindows().bars()[0].top);
}

TEST_F(BarWidgetTest, ViewsStandLeftToRightInTheirOrder)
{
    Settings::setSearchBox(true);
    Settings::setTaskView(true);
    QTemporaryDir home;
    QDir().mkpath(home.filePath(QStringLiteral("Documents")));
    pins().add({ home.filePath(QStringLiteral("Documents")) });
    window(app(QStringLiteral("Mail")), QStringLiteral("Inbox"));
    startBars();
    Taskbar* bar = manager->primary();
    const QList<QWidget*> order = views(bar);
    for (qsizetype i = 0; i + 1 < order.size(); ++i) {
        const QRect a = order[i]->geometry();
        const QRect b = order[i + 1]->geometry();
        EXPECT_LE(a.x() + a.width(), b.x()) << "view " << i << " before view " << i + 1;
    }
    EXPECT_EQ(bar->startButton()->x(), 10);
    EXPECT_EQ(bar->startButton()->width(), 24 + 4); // the square logo: round(0.66 * 36) = 24 high and wide
    EXPECT_EQ(bar->searchBox()->width(), 170);
    EXPECT_EQ(bar->searchBox()->height(), 30);
    EXPECT_EQ(bar->taskViewButton()->width(), 32);
    for (QWidget* pin : bar->arrangedPins()) {
        EXPECT_TRUE(pin->isVisibleTo(bar->panel()));
    }
    EXPECT_EQ(bar->pins()->width(), 40 + 2 + 1); // a folder pin, the spacing, the separator
    for (QWidget* task : bar->arrangedTasks()) {
        EXPECT_TRUE(task->isVisibleTo(bar->panel()));
    }
    EXPECT_EQ(bar->tasks()->x(), bar->pins()->geometry().right() + 1 + 10);
    const QRect strip = bar->showDesktopStrip()->geometry();
    EXPECT_EQ(strip, QRect(1430, 0, 10, 44));
    EXPECT_EQ(bar->clock()->geometry().right() + 1, 1430 - 6);
    EXPECT_EQ(bar->clock()->text().count(QLatin1Char('\n')), 1); // time, then date
}

TEST_F(BarWidgetTest, WithoutTheLogoTheStartButtonIs80WideAndSaysStart)
{
    Settings::setMalvorLogo(false);
    startBars();
    auto* start = qobject_cast<QPushButton*>(manager->primary()->startButton());
    ASSERT_TRUE(start);
    EXPECT_EQ(start->width(), 80);
    EXPECT_EQ(start->text(), QStringLiteral(" Start"));
}

TEST_F(BarWidgetTest, HiddenPartsStayOutOfTheWay)
{
    Settings::setShowDesktop(false);
    startBars();
    Taskbar* bar = manager->primary();
    EXPECT_FALSE(bar->searchBox()->isVisibleTo(bar->panel()));
    EXPECT_FALSE(bar->taskViewButton()->isVisibleTo(bar->panel()));
    EXPECT_FALSE(bar->showDesktopStrip()->isVisibleTo(bar->panel()));
    // The strip keeps its place in the layout when hidden.
    EXPECT_EQ(bar->clock()->geometry().right() + 1, 1430 - 6);
}

TEST_F(BarWidgetTest, CentredIconsSitInTheMiddleOfTheBar)
{
    Settings::setCenterIcons(true);
    window(app(QStringLiteral("Mail")), QStringLiteral("Inbox"));
    startBars();
    const QRect tasks = manager->primary()->tasks()->geometry();
    EXPECT_NEAR(tasks.center().x(), 720, 1);
}

TEST_F(BarWidgetTest, TheBarNeverTakesTheKeyboardFocus)
{
    window(app(QStringLiteral("Mail")), QStringLiteral("Inbox"));
    startBars();
    Taskbar* bar = manager->primary();
    for (QWidget* view : bar->panel()->findChildren<QWidget*>()) {
        if (qobject_cast<QAbstractButton*>(view) || qobject_cast<BarButton*>(view)) {
            EXPECT_EQ(view->focusPolicy(), Qt::NoFocus) << view->metaObject()->className();
        }
    }
}

TEST_F(BarWidgetTest, StartOpensAboveTheBarAndAClickThatClosedItDoesNotReopenIt)
{
    startBars();
    Taskbar* bar = manager->primary();
    StartController* start = bar->startCtl();
    EXPECT_FALSE(start->panel()->isVisible());
    EXPECT_EQ(start->panel()->pinButton()->text(), QStringLiteral("Pin a folder or app…"));
    start->panel()->searchField()->setText(QStringLiteral("old"));
    bar->openStart();
    ASSERT_TRUE(start->panel()->isVisible());
    EXPECT_TRUE(start->panel()->searchField()->text().isEmpty());
    const Rect frame = fromQtRect(start->panel()->geometry());
    EXPECT_EQ(frame.minX(), 8);
    EXPECT_EQ(frame.minY(), 44 + 6);

    bar->openStart(); // closes
    EXPECT_FALSE(start->panel()->isVisible());
    sim.scheduler().advance(0.2);
    bar->openStart();
    EXPECT_FALSE(start->panel()->isVisible());
    sim.scheduler().advance(0.1);
    bar->openStart();
    EXPECT_TRUE(start->panel()->isVisible());
    start->close();
    EXPECT_FALSE(start->panel()->isVisible());
}

TEST_F(BarWidgetTest, TheStartButtonAndTheSearchBoxBothOpenStart)
{
    Settings::setSearchBox(true);
    startBars();
    Taskbar* bar = manager->primary();
    QTest::mouseClick(bar->startButton(), Qt::LeftButton);
    EXPECT_TRUE(bar->startCtl()->panel()->isVisible());
    QTest::mouseClick(bar->startButton(), Qt::LeftButton);
    EXPECT_FALSE(bar->startCtl()->panel()->isVisible());
    sim.scheduler().advance(0.3);
    QTest::mouseClick(static_cast<QPushButton*>(bar->searchBox()), Qt::LeftButton);
    EXPECT_TRUE(bar->startCtl()->panel()->isVisible());
}

TEST(StartPlacement, UnderATopBar)
{
    EXPECT_EQ(
        StartController::placement(Rect(0, 0, 1440, 900), Rect(0, 831, 1440, 44), true, Size { 640, 560 }),
        Rect(8, 831 - 6 - 560, 640, 560));
    EXPECT_EQ(StartController::placement(
                  Rect(1440, 0, 1920, 1080), Rect(1440, 0, 1920, 44), false, Size { 640, 560 }),
        Rect(1448, 50, 640, 560));
}

// A 1280×800 monitor at a ratio of two is 640 × 400 points: the panel gets what the bar leaves of it.
TEST(StartPlacement, OnAScreenTooSmallForItThePanelFitsBetweenTheBarAndTheFarEdge)
{
    EXPECT_EQ(StartController::placement(
                  Rect(1280, 0, 640, 400), Rect(1280, 0, 640, 44), false, StartController::panelSize),
        Rect(1288, 50, 440, 400 - 6 - 50));
    EXPECT_EQ(StartController::placement(
                  Rect(0, 0, 640, 400), Rect(0, 356, 640, 44), true, StartController::panelSize),
        Rect(8, 6, 440, 356 - 6 - 6));
    EXPECT_EQ(StartController::placement(Rect(0, 0, 400, 700), Rect(0, 0, 400, 44), false, Size { 440, 560 }),
        Rect(8, 50, 400 - 16, 560));
}

TEST_F(BarWidgetTest, ARebuildClosesTheOldBarsStartMenu)
{
    startBars();
    StartController* start = manager->primary()->startCtl();
    manager->primary()->openStart();
    ASSERT_TRUE(start->panel()->isVisible());
    manager->rebuildBars();
    EXPECT_FALSE(start->panel()->isVisible());
}

TEST_F(BarWidgetTest, AutoHideHidesTheBarAndTheScreenEdgeBringsItBack)
{
    Settings::setAutoHide(true);
    startBars();
    Taskbar* bar = manager->primary();
    QCursor::setPos(700, 400); // far above the bar
    sim.scheduler().advance(1.0);
    EXPECT_TRUE(bar->autoHidden);
    EXPECT_FALSE(bar->panel()->isVisible());
    QCursor::setPos(700, 899); // 1 point above the bottom edge
    sim.scheduler().advance(0.15);
    EXPECT_FALSE(bar->autoHidden);
    EXPECT_TRUE(bar->panel()->isVisible());
}

TEST_F(BarWidgetTest, ABarWindowOrderedOutByAnythingElseComesBackAtTheNextTick)
{
    startBars();
    Taskbar* bar = manager->primary();
    bar->panel()->hide();
    sim.scheduler().advance(0.7);
    EXPECT_TRUE(bar->panel()->isVisible());
}

TEST_F(BarWidgetTest, SecondTimeZoneOnTheClock)
{
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    sim.scheduler().setDateTime(QDateTime(QDate(2024, 6, 1), QTime(12, 0), QTimeZone::utc()));
    Settings::setClockSecondZone(true);
    Settings::setSecondZone(QStringLiteral("Pacific/Honolulu"));
    startBars();
    const QString text = manager->primary()->clock()->text();
    EXPECT_TRUE(text.split(QLatin1Char('\n')).first().endsWith(QStringLiteral("   HI 2:00 AM")))
        << text.toStdString();
    Settings::setSecondZone(QStringLiteral("Not/AZone"));
    manager->primary()->updateClock();
    EXPECT_FALSE(manager->primary()->clock()->text().contains(QStringLiteral("   ")));
}

// The clock turns with the minute, on the beat that crosses it, and not before.
TEST_F(BarWidgetTest, TheClockTurnsWithTheMinute)
{
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    sim.scheduler().setDateTime(QDateTime(QDate(2024, 6, 1), QTime(12, 0, 58), QTimeZone::utc()));
    Settings::setSmallBar(true);
    startBars();
    const auto shown = [&] { return manager->primary()->clock()->text(); };
    EXPECT_EQ(shown(), QStringLiteral("12:00 PM"));
    sim.scheduler().advance(1.4);
    EXPECT_EQ(shown(), QStringLiteral("12:00 PM"));
    sim.scheduler().advance(0.7);
    EXPECT_EQ(shown(), QStringLiteral("12:01 PM"));
    // The wall clock set back (the user, or the network time): shown at once, though an idle bar's
    // beat rests until the next minute.
    sim.scheduler().setDateTime(QDateTime(QDate(2024, 6, 1), QTime(9, 30, 10), QTimeZone::utc()));
    sim.scheduler().advance(0.7);
    EXPECT_EQ(shown(), QStringLiteral("9:30 AM"));
}

// The simulated clock, counting the local times made from it (each reads the time zone).
class LocalTimeCounter final : public Scheduler {
public:
    explicit LocalTimeCounter(Scheduler& inner)
        : m_inner(inner)
    {
    }
    void post(std::function<void()> block) override { m_inner.post(std::move(block)); }
    TimerId after(double seconds, std::function<void()> block, TimerMode mode) override
    {
        return m_inner.after(seconds, std::move(block), mode);
    }
    TimerId every(double interval, double tolerance, std::function<void()> block, TimerMode mode) override
    {
        return m_inner.every(interval, tolerance, std::move(block), mode);
    }
    void cancel(TimerId id) override { m_inner.cancel(id); }
    void beginTracking() override { m_inner.beginTracking(); }
    void endTracking() override { m_inner.endTracking(); }
    double now() const override { return m_inner.now(); }
    QDateTime currentDateTime() const override
    {
        ++localTimes;
        return m_inner.currentDateTime();
    }
    qint64 currentMSecsSinceEpoch() const override { return m_inner.currentMSecsSinceEpoch(); }
    std::shared_ptr<WorkQueue> serialQueue(const QString& label, Priority priority) override
    {
        return m_inner.serialQueue(label, priority);
    }
    mutable int localTimes = 0;

private:
    Scheduler& m_inner;
};

// The beat within a minute reads no time zone; a new minute, or a new zone, makes one local time.
TEST_F(BarWidgetTest, TheBeatReadsTheTimeZoneOnlyWhenTheMinuteOrTheZoneChanges)
{
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    sim.scheduler().setDateTime(QDateTime(QDate(2024, 6, 1), QTime(12, 0, 2), QTimeZone::utc()));
    Settings::setSmallBar(true);
    QTemporaryDir zones;
    ASSERT_TRUE(zones.isValid());
    const QString zoneFile = zones.filePath(QStringLiteral("localtime"));
    // Put in place as a new file, as a new zone is.
    const auto writeZone = [&](const QByteArray& body) {
        QSaveFile f(zoneFile);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(body);
        ASSERT_TRUE(f.commit());
    };
    writeZone("TZif one");
    ClockView::watchZoneFile(zoneFile);
    LocalTimeCounter counter(sim.scheduler());
    // The bars hold the clock they started with: they end before it does.
    struct Restore {
        ~Restore()
        {
            test->manager.reset();
            flushDeletes();
            platform().scheduler = scheduler;
            ClockView::watchZoneFile();
        }
        SimBarTest* test;
        Scheduler* scheduler;
    } restore { this, platform().scheduler };
    platform().scheduler = &counter;
    startBars();
    const auto shown = [&] { return manager->primary()->clock()->text(); };
    EXPECT_EQ(shown(), QStringLiteral("12:00 PM"));
    const int atStart = counter.localTimes;
    sim.scheduler().advance(0.7 * 70); // to 12:00:51
    EXPECT_EQ(counter.localTimes, atStart);
    sim.scheduler().advance(0.7 * 14); // past 12:01
    EXPECT_EQ(shown(), QStringLiteral("12:01 PM"));
    EXPECT_EQ(counter.localTimes, atStart + 1);
    // A new zone is put in place: the next beat makes the local time again. While the watch
    // takes its real time to tell, the wall clock stays within this minute.
    const auto stayAt = [&](QTime time) {
        sim.scheduler().setDateTime(QDateTime(QDate(2024, 6, 1), time, QTimeZone::utc())
                                        .addMSecs(-qint64(sim.scheduler().now() * 1000)));
    };
    stayAt(QTime(12, 1, 10));
    sim.scheduler().advance(0.7);
    const int beforeZone = counter.localTimes;
    writeZone("TZif the other zone");
    QDeadlineTimer noticed(10000);
    while (counter.localTimes == beforeZone && !noticed.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        stayAt(QTime(12, 1, 10));
        sim.scheduler().advance(0.7);
    }
    EXPECT_EQ(counter.localTimes, beforeZone + 1);
    sim.scheduler().advance(0.7 * 5);
    EXPECT_EQ(counter.localTimes, beforeZone + 1);
}

// A picture of the bar on the demo world; saved where MALVORY_BAR_SCREENSHOT says.
TEST_F(BarWidgetTest, Screenshot)
{
    QString error;
    ASSERT_TRUE(sim.loadWorld(QStringLiteral(MALVORY_SOURCE_RESOURCES "/demo-world.json"), &error))
        << error.toStdString();
    Settings::setSearchBox(true);
    Settings::setTaskView(true);
    QTemporaryDir home;
    QDir().mkpath(home.filePath(QStringLiteral("Projects")));
    pins().add({ home.filePath(QStringLiteral("Projects")) });
    sim.world().setFrontmost(sim.world().apps().value(1));
    startBars();
    sim.scheduler().advance(0.7);
    const QImage shot = manager->primary()->panel()->grab().toImage();
    EXPECT_EQ(shot.width(), 1440 * int(manager->primary()->panel()->devicePixelRatio()));
    EXPECT_GE(taskButtons(manager->primary()).size(), 4);
    const QString path = qEnvironmentVariable("MALVORY_BAR_SCREENSHOT");
    if (!path.isEmpty()) {
        EXPECT_TRUE(shot.save(path));
    }
}

} // namespace

// The bar never becomes the active window; its tips show on hover all the same.
TEST_F(BarWidgetTest, TipsShowOnHoverOverTheBarWhichIsNeverActive)
{
    startBars();
    Taskbar* bar = manager->primary();
    // Another program's window is the active one, as on a desktop.
    QWidget other;
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    ASSERT_FALSE(bar->panel()->isActiveWindow());
    for (QWidget* target :
        { static_cast<QWidget*>(bar->startButton()), static_cast<QWidget*>(bar->clock()) }) {
        QToolTip::hideText();
        QTest::mouseMove(target, target->rect().center());
        QTest::mouseMove(target, target->rect().center() + QPoint(1, 0));
        // Qt's own tip delay runs on real time: a bounded wait.
        QDeadlineTimer deadline(10000);
        while (!(QToolTip::isVisible() && QToolTip::text() == target->toolTip()) && !deadline.hasExpired()) {
            QTest::qWait(20);
        }
        EXPECT_TRUE(QToolTip::isVisible()) << target->toolTip().toStdString();
        EXPECT_EQ(QToolTip::text(), target->toolTip());
    }
    QToolTip::hideText();
}
