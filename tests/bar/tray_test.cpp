/*
 * Runs the tray, its looks, the quick settings and the sound queue against a simulated desktop
 * with a clock the tests move. A test sets the machine's state, builds a tray, lets time pass or
 * pending work run, then reads the widgets and the commands the simulated devices recorded.
 * Answers to reads arrive through the scheduler, so a check made before it has run sees the old
 * state. The desktop must be installed before a tray is built and must outlive it. The last test
 * swaps the stepped queues for real threads, since it needs a command that blocks.
 */
#include "main/bar/tray/awake.h"
#include "main/bar/tray/quick_settings.h"
#include "main/bar/tray/sound_control.h"
#include "main/bar/tray/tray.h"
#include "main/bar/tray/tray_buttons.h"
#include "main/bar/tray/tray_look.h"
#include "main/bar/tray/tray_popover.h"
#include "main/core/notification_center.h"
#include "main/core/settings.h"
#include "platform/sim/sim_desktop.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

// Holds the desktop as a member and leaves the tray to each test as a local, so the tray is
// destroyed first, while the devices it watches still exist.
struct TrayTest : ::testing::Test {
    SimDesktop sim;
    TrayTest()
    {
        sim.install();
        // A fixed moment, Wednesday 5 March 2025 at 15:07:09, on which the calendar's heading, its
        // second time zone and the screenshot names depend.
        sim.scheduler().setDateTime(QDateTime(QDate(2025, 3, 5), QTime(15, 7, 9)));
    }
    ~TrayTest() override
    {
        // Awake keeps its state outside the tray, so it is released here or the next test would
        // start with it on. The deferred deletes run in the destructor's body because the desktop,
        // a member, is still alive there.
        Awake::off();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Runs the pending work before handing the tray over, so the first readings have been answered
    // and a test can check the buttons at once.
    std::unique_ptr<Tray> makeTray()
    {
        auto tray = std::make_unique<Tray>(TrayPorts::of(sim.platform()));
        sim.scheduler().runPending();
        return tray;
    }
    // Sends one wheel event with its angle on the vertical axis, where 120 is a full notch, and
    // then runs the pending work so that the command it causes has reached the sound output.
    void wheel(QWidget* w, int angle, bool inverted = false)
    {
        QWheelEvent event(QPointF(5, 5), w->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, angle),
            Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, inverted);
        QCoreApplication::sendEvent(w, &event);
        sim.scheduler().runPending();
    }
};

} // namespace

TEST(TrayLook, VolumeSymbolsAndTooltips)
{
    struct Row {
        VolumeState state;
        const char* symbol;
        const char* tip;
    };
    // The rows stand on both sides of each limit: 33 is the last level with one wave and 34 the
    // first with two, 66 the last with two and 67 the first with three. Mute wins over the level,
    // as 80 with mute shows, and a missing output wins over level 0.
    const Row rows[] = {
        { { 0, false }, "speaker.slash.fill", "Volume 0%" },
        { { 33, false }, "speaker.wave.1.fill", "Volume 33%" },
        { { 34, false }, "speaker.wave.2.fill", "Volume 34%" },
        { { 66, false }, "speaker.wave.2.fill", "Volume 66%" },
        { { 67, false }, "speaker.wave.3.fill", "Volume 67%" },
        { { 80, true }, "speaker.slash.fill", "Muted" },
        { { 0, false, false }, "speaker.slash", "No sound output" }, // no sound server
    };
    for (const Row& r : rows) {
        const TrayButtonLook look = TrayLook::volume(r.state);
        EXPECT_EQ(look.symbol, QString::fromLatin1(r.symbol)) << r.state.level;
        EXPECT_EQ(look.toolTip, QString::fromLatin1(r.tip)) << r.state.level;
    }
}

TEST(TrayLook, BatteryAndNetworkStates)
{
    struct Row {
        std::optional<BatteryInfo> info;
        bool shown;
        const char* symbol;
        const char* title;
        const char* tip;
        bool hidden;
    };
    // The symbol is the nearest quarter: 87 / 25 is 3.48 and gives 75, 88 / 25 is 3.52 and gives
    // 100; likewise 12 falls to 0 and 13 rises to 25. Charging overrides this, so 5% has the full
    // bolt symbol. With the setting off the look is still worked out but hidden; without a battery
    // it is empty and hidden.
    const Row rows[] = {
        { BatteryInfo { 87, false, false }, true, "battery.75percent", " 87%", "87%", false },
        { BatteryInfo { 88, false, false }, true, "battery.100percent", " 88%", "88%", false },
        { BatteryInfo { 12, false, false }, true, "battery.0percent", " 12%", "12%", false },
        { BatteryInfo { 13, false, true }, true, "battery.25percent", " 13%", "13%, plugged in", false },
        { BatteryInfo { 5, true, true }, true, "battery.100percent.bolt", " 5%", "5%, charging", false },
        { BatteryInfo { 50, false, false }, false, "battery.50percent", " 50%", "50%", true },
        { std::nullopt, true, "", "", "", true },
    };
    for (const Row& r : rows) {
        const TrayButtonLook look = TrayLook::battery(r.info, r.shown);
        EXPECT_EQ(look.symbol, QString::fromLatin1(r.symbol)) << r.tip;
        EXPECT_EQ(look.title, QString::fromLatin1(r.title)) << r.tip;
        EXPECT_EQ(look.toolTip, QString::fromLatin1(r.tip));
        EXPECT_EQ(look.hidden, r.hidden) << r.tip;
    }
    // The first flag says connected, the second over Wi-Fi. Without a connection the symbol is the
    // crossed-out Wi-Fi one.
    EXPECT_EQ(TrayLook::network({ true, true }).symbol, "wifi");
    EXPECT_EQ(TrayLook::network({ true, true }).toolTip, "Connected to Wi-Fi");
    EXPECT_EQ(TrayLook::network({ true, false }).symbol, "network");
    EXPECT_EQ(TrayLook::network({ true, false }).toolTip, "Connected (not Wi-Fi)");
    EXPECT_EQ(TrayLook::network({ false, false }).symbol, "wifi.slash");
    EXPECT_EQ(TrayLook::network({ false, false }).toolTip, "Not connected");
}

TEST_F(TrayTest, StripHoldsTheButtonsInOrderAndFollowsTheMachine)
{
    // Set before the tray is built, so the first readings already find a battery and a level of
    // 67, the lowest with three waves.
    sim.systemStatus().battery = BatteryInfo { 40, false, true };
    sim.soundOutput().setState({ 67, false });
    auto tray = makeTray();
    // The order on the strip, including buttons that are hidden at the moment: weather has its
    // place in the layout although it has no reading yet.
    const QList<QWidget*> expected = { tray->meters(), tray->awake(), tray->quick(), tray->clip(),
        tray->snip(), tray->wifi(), tray->volume(), tray->battery(), tray->weather() };
    QLayout* strip = tray->view()->layout();
    ASSERT_EQ(strip->count(), 9);
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(strip->itemAt(i)->widget(), expected[i]) << i;
    }
    // Until the network's first report: not connected.
    EXPECT_EQ(tray->wifi()->symbol(), "wifi.slash");
    EXPECT_EQ(tray->volume()->symbol(), "speaker.wave.3.fill");
    EXPECT_EQ(tray->battery()->symbol(), "battery.50percent");
    EXPECT_EQ(tray->battery()->toolTip(), "40%, plugged in");
    EXPECT_TRUE(tray->weather()->isHidden()) << "no reading yet";

    sim.network().setPath({ true, false });
    sim.systemStatus().battery.reset();
    sim.soundOutput().setState({ 20, true });
    // The removed battery is noticed by looking, which happens every 5 s, so the clock has to
    // reach the next look. Afterwards the battery button is hidden, not left with its last figure.
    sim.scheduler().advance(5);
    sim.scheduler().runPending();
    EXPECT_EQ(tray->wifi()->symbol(), "network");
    EXPECT_EQ(tray->volume()->toolTip(), "Muted");
    EXPECT_TRUE(tray->battery()->isHidden());
}

// What tells of its changes is not looked at: without a battery, and with a sound server that
// tells, a minute costs the tray no wake but the meters'.
TEST_F(TrayTest, OnlyABatteryOrAServerThatCannotTellIsLookedAtEvery5s)
{
    struct Row {
        bool battery;
        bool tells;
        bool polls;
        int batteryReads; // in the minute, at least
    };
    // One reason is enough to poll: a battery, or a server that cannot tell of changes. In the
    // last row the polling is for the sound alone, and the battery must not be read along with it.
    const Row rows[] = {
        { false, true, false, 0 },
        { true, true, true, 12 },
        { false, false, true, 0 },
    };
    for (const Row& r : rows) {
        sim.systemStatus().battery
            = r.battery ? std::optional<BatteryInfo>(BatteryInfo { 60, false, false }) : std::nullopt;
        sim.soundOutput().tellsChanges = r.tells;
        auto tray = makeTray();
        EXPECT_EQ(tray->polls(), r.polls) << r.battery << r.tells;
        EXPECT_EQ(tray->battery()->isHidden(), !r.battery) << r.battery << r.tells;
        // Taken after the tray is built, so its first reading is not counted. A minute with a look
        // every 5 s is 60 / 5 = 12 reads.
        const int reads = sim.systemStatus().batteryReads;
        sim.scheduler().advance(60);
        const int read = sim.systemStatus().batteryReads - reads;
        // With a battery more reads than 12 are accepted; without one a single read is already a
        // failure.
        EXPECT_TRUE(r.batteryReads ? read >= r.batteryReads : read == 0) << r.battery << r.tells << read;
        tray->teardown();
    }
}

TEST_F(TrayTest, VolumeIsNotReadWhenItsButtonIsOff)
{
    // Must come before the tray is built, since the test expects no read and no observer from the
    // very start.
    Settings::setTrayVolume(false);
    sim.soundOutput().setState({ 80, false });
    auto tray = makeTray();
    EXPECT_EQ(sim.soundOutput().observers(), 0) << "nobody listens to the server either";
    sim.scheduler().advance(20);
    EXPECT_EQ(sim.soundOutput().reads(), 0);
    // The look of a level of 0, not of the machine's 80: the button was never given a reading.
    EXPECT_EQ(tray->volume()->symbol(), "speaker.slash.fill");
    EXPECT_TRUE(tray->volume()->isHidden());
}

// A minute with one change of volume from elsewhere, 7 s in: where the server tells of it, the
// button reads it then and at no other time; where it cannot, every 5 s; where nothing can answer
// (no sound program), never, and the button shows no sound output.
TEST_F(TrayTest, VolumeIsReadOnTheServersChangesWhereItTellsOfThem)
{
    struct Row {
        bool tells;
        int reads;
        const char* shownAt7s; // just after the change
        bool missing = false;
        const char* shownFirst = "Volume 40%";
        const char* shownLast = "Muted";
    };
    // A server that tells costs one read at the start and one at the change. One that cannot tell
    // costs one at the start and 60 / 5 = 12 more, and the change at 7 s shows at the look at 10
    // s, so the old volume still stands just after it.
    const Row rows[] = {
        { true, 2, "Muted" },
        { false, 13, "Volume 40%" }, // at start and at 5, 10, ..., 60 s
        { false, 0, "No sound output", true, "No sound output", "No sound output" },
    };
    for (const Row& r : rows) {
        sim.soundOutput().tellsChanges = r.tells;
        sim.soundOutput().missing = r.missing;
        sim.soundOutput().setState({ 40, false });
        sim.scheduler().runPending();
        // The counter runs on over the rows, so each row counts from here. The pending work is run
        // first so that the change made just above is not mixed into this row's reads.
        const int before = sim.soundOutput().reads();
        auto tray = makeTray();
        EXPECT_EQ(tray->volume()->toolTip(), r.shownFirst) << r.tells;
        sim.scheduler().advance(7);
        sim.soundOutput().setState({ 20, true });
        sim.scheduler().runPending();
        EXPECT_EQ(tray->volume()->toolTip(), r.shownAt7s) << r.tells;
        // 7 + 53 is 60 s, so the look due at the full minute is included.
        sim.scheduler().advance(53);
        EXPECT_EQ(tray->volume()->toolTip(), r.shownLast) << r.tells;
        EXPECT_EQ(sim.soundOutput().reads() - before, r.reads) << r.tells;
        tray->teardown();
        EXPECT_EQ(sim.soundOutput().observers(), 0) << r.tells;
    }
}

TEST_F(TrayTest, AChangeToldWhileAReadIsOutIsReadAfterIt)
{
    sim.soundOutput().setState({ 40, false });
    auto tray = makeTray();
    ASSERT_EQ(tray->volume()->toolTip(), "Volume 40%");
    // The server changes again between a read and its answer: the answer is old when it comes.
    sim.soundOutput().afterRead = [&] {
        sim.soundOutput().afterRead = nullptr;
        sim.soundOutput().setState({ 70, false });
    };
    sim.soundOutput().setState({ 50, false });
    sim.scheduler().runPending();
    EXPECT_EQ(tray->volume()->toolTip(), "Volume 70%");
    // One read at the start for 40, one for the change to 50, and one more because 70 was told
    // while the second was still out. Without the third the button would stay at 50 although the
    // server is at 70.
    EXPECT_EQ(sim.soundOutput().reads(), 3);
}

// Ticks from the machine, one per 2 s meter tick, and what the meter then shows.
TEST_F(TrayTest, MetersSkipFailedAndBackwardReadings)
{
    struct Step {
        std::optional<CpuTicks> ticks;
        const char* shown;
    };
    // The pair is busy ticks and total ticks, both counted up since some start. This first reading
    // is just the base for the next, since a percentage needs two.
    sim.systemStatus().ticks = CpuTicks { 1000, 4000 };
    auto tray = makeTray();
    // Load is busy over total since the last good reading: 50 of 100 ticks is 50%. A failed read
    // leaves both figure and base alone, so the next step measures 1075 - 1050 = 25 of 100.
    // Backward counters leave the figure but become the new base, so the last step is 40 - 10 = 30
    // of 100.
    const Step steps[] = {
        { CpuTicks { 1050, 4100 }, "CPU 50%\nMEM 40%" },
        { CpuTicks { 1050, 4100 }, "CPU 0%\nMEM 40%" }, // no tick elapsed
        { std::nullopt, "CPU 0%\nMEM 40%" }, // a failed read is no 100 %
        { CpuTicks { 1075, 4200 }, "CPU 25%\nMEM 40%" },
        { CpuTicks { 10, 100 }, "CPU 25%\nMEM 40%" }, // counters reset: skipped
        { CpuTicks { 40, 200 }, "CPU 30%\nMEM 40%" }, // measured from the reset
    };
    for (const Step& s : steps) {
        sim.systemStatus().ticks = s.ticks;
        // The meters tick every 2 s, so each step gets exactly one reading.
        sim.scheduler().advance(2);
        EXPECT_EQ(tray->meters()->text(), QString::fromUtf8(s.shown)) << (&s - steps);
    }
    EXPECT_EQ(tray->meters()->toolTip(),
        QString::fromUtf8("CPU 30% · Memory 40% used\nClick to open the system monitor (Task Manager)"));
    // Unchanged percentages are not drawn again.
    tray->meters()->setText(QStringLiteral("untouched"));
    sim.systemStatus().ticks = CpuTicks { 70, 300 };
    // 70 - 40 = 30 of 300 - 200 = 100 ticks is 30% again. The planted text survives, which shows
    // that the tray compares the percentages and does not set the text again.
    sim.scheduler().advance(2);
    EXPECT_EQ(tray->meters()->text(), "untouched");
}

// A reading is drawn only where the figures shown change: one that rounds to the same whole
// percentages paints nothing.
TEST_F(TrayTest, AMeterIsDrawnOnlyWhenItsFiguresChange)
{
    struct PaintCounter : QObject {
        int paints = 0;
        bool eventFilter(QObject*, QEvent* event) override
        {
            // Counts the paint events on their way to the meter. Returning false passes them on,
            // so the widget is still painted as usual.
            paints += event->type() == QEvent::Paint ? 1 : 0;
            return false;
        }
    } counter;
    struct Step {
        CpuTicks ticks;
        bool drawn;
        const char* shown;
    };
    // The differences are 500, 501, 499 and 300 of 1000 ticks. The middle two, 50.1% and 49.9%,
    // both round to the 50% already shown, so just the first and last steps may paint.
    const Step steps[] = {
        { { 1500, 5000 }, true, "CPU 50%\nMEM 40%" }, // 500 of 1000 ticks busy
        { { 2001, 6000 }, false, "CPU 50%\nMEM 40%" }, // 50.1 %
        { { 2500, 7000 }, false, "CPU 50%\nMEM 40%" }, // 49.9 %
        { { 2800, 8000 }, true, "CPU 30%\nMEM 40%" },
    };
    sim.systemStatus().ticks = CpuTicks { 1000, 4000 };
    auto tray = makeTray();
    tray->view()->show();
    // Qt sends no paint events to a window that is not exposed, so without this wait the steps
    // that should paint would count none.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(tray->view()));
    tray->meters()->installEventFilter(&counter);
    for (const Step& s : steps) {
        // Works off paints left from showing the window or from the step before, so that the count
        // set to zero below belongs to this step.
        QCoreApplication::processEvents();
        counter.paints = 0;
        sim.systemStatus().ticks = s.ticks;
        sim.scheduler().advance(2);
        // A widget asks for a repaint by posting an event, so the paint arrives here and not
        // during advance().
        QCoreApplication::processEvents();
        EXPECT_EQ(counter.paints > 0, s.drawn) << (&s - steps);
        EXPECT_EQ(tray->meters()->text(), QString::fromUtf8(s.shown)) << (&s - steps);
    }
}

// A strip that is hidden (its bar auto-hidden) shows no meter: nothing is read or drawn, and no
// timer of the meters wakes the shell, until it shows again, with a fresh reading at once.
TEST_F(TrayTest, AHiddenStripReadsNoMeters)
{
    sim.systemStatus().ticks = CpuTicks { 1000, 4000 };
    auto tray = makeTray();
    tray->view()->show();
    // The ticks do not change in these 4 s, so the meter stands at 0% when the strip is hidden.
    // That makes the 50% after showing it a new figure.
    sim.scheduler().advance(4);
    ASSERT_TRUE(tray->metersRunning());
    tray->view()->hide();
    const int reads = sim.systemStatus().cpuReads;
    sim.systemStatus().ticks = CpuTicks { 1050, 4100 };
    sim.scheduler().advance(60);
    EXPECT_EQ(sim.systemStatus().cpuReads, reads);
    EXPECT_FALSE(tray->metersRunning());
    EXPECT_EQ(tray->meters()->text(), QString::fromUtf8("CPU 0%\nMEM 40%"));
    tray->view()->show();
    // No time passes between show() and this check: the reading is made while the strip is being
    // shown, not at the next timer tick. It is measured against the last one before hiding, 50 of
    // 100 ticks.
    EXPECT_EQ(sim.systemStatus().cpuReads, reads + 1);
    EXPECT_EQ(tray->meters()->text(), QString::fromUtf8("CPU 50%\nMEM 40%"));
    EXPECT_TRUE(tray->metersRunning());
    // Time for the tick at 2 s but not for the one at 4 s. One more read also shows that showing
    // the strip started a single timer and not a second one beside the first.
    sim.scheduler().advance(2.7);
    EXPECT_EQ(sim.systemStatus().cpuReads, reads + 2);
}

TEST_F(TrayTest, TeardownStopsTimersObserversAndTheNetworkWatch)
{
    auto tray = makeTray();
    const int reads = sim.systemStatus().cpuReads;
    EXPECT_EQ(sim.network().watchers(), 1);
    // Opens a pop-over so that teardown has one to close. Its anchor belongs to the tray.
    tray->showCalendar(tray->view());
    ASSERT_NE(tray->popover(), nullptr);
    EXPECT_EQ(sim.soundOutput().observers(), 1);
    tray->teardown();
    EXPECT_EQ(sim.network().watchers(), 0);
    EXPECT_EQ(sim.soundOutput().observers(), 0);
    EXPECT_EQ(tray->popover(), nullptr);
    sim.scheduler().advance(60);
    EXPECT_EQ(sim.systemStatus().cpuReads, reads);
    Awake::toggle(); // the observer is gone: nothing reaches the tray
    // Awake is on now, yet the button keeps the empty cup, because the tray no longer hears of the
    // change.
    EXPECT_EQ(tray->awake()->symbol(), "cup.and.saucer");
    Awake::toggle();
}

TEST_F(TrayTest, VolumeSliderMuteAndWheelSendTheirCommands)
{
    sim.soundOutput().setState({ 98, false });
    auto tray = makeTray();
    tray->view()->show();
    tray->volumeClicked();
    // The slider gets its level from a read, and the answer arrives with the pending work. Until
    // then its value would not be the machine's 98.
    sim.scheduler().runPending();
    ASSERT_NE(tray->popover(), nullptr);
    auto* slider = tray->popover()->findChild<QSlider*>(QStringLiteral("volumeSlider"));
    auto* mute = tray->popover()->findChild<QCheckBox*>(QStringLiteral("mute"));
    ASSERT_TRUE(slider && mute);
    EXPECT_EQ(slider->value(), 98);
    EXPECT_FALSE(mute->isChecked());
    // Moving the slider and ticking the box from code sends the same signals as a user's hand, so
    // each of the three changes should become one command.
    slider->setValue(49);
    mute->setChecked(true);
    mute->setChecked(false);
    sim.scheduler().runPending();
    tray->closePopover();
    wheel(tray->volume(), 120); // up: unmutes, clamped at 100
    // Level 2 and muted, to test the lower end: a notch is 4, so one step down would be -2 and has
    // to stop at 0. The step before went from 49 to 53.
    sim.soundOutput().setState({ 2, true });
    wheel(tray->volume(), 120, true); // inverted: down
    wheel(tray->volume(), 30); // a quarter notch: nothing
    EXPECT_EQ(sim.soundOutput().commands(),
        QStringList({ "level 49", "mute on", "mute off", "level 53", "level 0" }));
    EXPECT_EQ(tray->volume()->symbol(), "speaker.slash.fill");

    Settings::setVolumeScroll(false);
    wheel(tray->volume(), 120);
    // Still the five commands from above: with the setting off a full notch sends nothing.
    EXPECT_EQ(sim.soundOutput().commands().size(), 5);
}

TEST_F(TrayTest, OnePopoverPerTrayOpeningOnTheBarsSide)
{
    auto tray = makeTray();
    QWidget anchor;
    anchor.setGeometry(600, 400, 60, 20);
    anchor.show();
    tray->volumeClicked();
    // The tray gives up its pop-over when another opens, so the test holds on with a QPointer to
    // see whether the first one is really deleted.
    QPointer<Popover> volume = tray->popover();
    ASSERT_TRUE(volume);
    EXPECT_LT(volume->geometry().bottom(), anchor.geometry().top()) << "bar at the bottom: above";
    tray->showCalendar(&anchor);
    // The closed pop-over is deleted later by the event loop. Without this line the pointer would
    // still be set and the check below would fail.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(volume) << "the volume pop-over closes first";
    ASSERT_TRUE(tray->popover());
    EXPECT_EQ(tray->popover()->findChild<QLabel*>(QStringLiteral("heading"))->text(), "Wednesday, March 5");

    Settings::setBarTop(true);
    // The side is taken from the setting each time a pop-over opens, so the same anchor now has
    // the calendar below it.
    tray->showCalendar(&anchor);
    EXPECT_GT(tray->popover()->geometry().top(), anchor.geometry().bottom()) << "bar at the top: below";
    // A pop-over hidden by a click elsewhere is forgotten.
    tray->popover()->hide();
    // Hiding is enough to make the tray let go of it, so the next click on a button starts from no
    // pop-over.
    EXPECT_EQ(tray->popover(), nullptr);
}

TEST_F(TrayTest, CalendarSecondZoneLine)
{
    struct Row {
        const char* zone;
        const char* line; // empty: no line
    };
    // 15:07:09 local time; the zones' times follow from it.
    const QDateTime now = sim.scheduler().currentDateTime();
    // The label is normally the city from the zone's name, with its underscore as a space;
    // Honolulu is shown as Hawaii instead. A name that is no time zone gives no line at all, not
    // an empty or wrong one.
    const Row rows[] = {
        { "America/New_York", "New York:  " },
        { "Pacific/Honolulu", "Hawaii:  " },
        { "UTC", "UTC:  " },
        { "", "" },
        { "Not/AZone", "" },
    };
    auto tray = makeTray();
    for (const Row& r : rows) {
        Settings::setSecondZone(QString::fromLatin1(r.zone));
        // The setting is read when the calendar is built, so each row opens it again.
        tray->showCalendar(tray->view());
        auto* line = tray->popover()->findChild<QLabel*>(QStringLiteral("secondZone"));
        if (!*r.line) {
            EXPECT_EQ(line, nullptr) << r.zone;
            continue;
        }
        ASSERT_NE(line, nullptr) << r.zone;
        const QTimeZone zone(r.zone);
        // The expected time is worked out from the scheduler's clock with the same format, so the
        // test does not depend on the time zone of the machine it runs on or on daylight saving.
        const QString time = QLocale().toString(now.toTimeZone(zone), QStringLiteral("h:mm AP, ddd MMM d"));
        EXPECT_EQ(line->text(), QString::fromLatin1(r.line) + time);
    }
}

TEST_F(TrayTest, ScreenshotsGoToTheFolderUnderNamesThatNeverClash)
{
    QTemporaryDir folder;
    // A temporary folder that is removed with the test, so the names start with none taken.
    sim.screenCapture().folder = folder.path();
    auto tray = makeTray();
    // The clock stands still, so all four shots fall in the same second and would have the same
    // name without a number.
    tray->snipClicked();
    tray->snipWindow();
    tray->snipScreen();
    tray->snipMarkup();
    // A reference to the simulated capture's own list, so the fifth shot taken below can be read
    // through it as well.
    const auto& shots = sim.screenCapture().shots;
    ASSERT_EQ(shots.size(), 4);
    const QString stem = folder.path() + QStringLiteral("/Screenshot 2025-03-05 at 3.07.09 PM");
    EXPECT_EQ(shots[0].path, stem + ".png");
    EXPECT_EQ(shots[1].path, stem + " (2).png");
    EXPECT_EQ(shots[2].path, stem + " (3).png");
    EXPECT_EQ(shots[0].kind, CaptureKind::Area);
    EXPECT_EQ(shots[1].kind, CaptureKind::Window);
    EXPECT_EQ(shots[2].kind, CaptureKind::FullScreen);
    EXPECT_EQ(shots[3].kind, CaptureKind::AreaThenMarkUp);
    // A file already there keeps its name too.
    QFile existing(stem + " (5).png");
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.close();
    // The four shots used the plain name and the numbers up to 4, and the file made by hand has 5,
    // so the first free number is 6.
    Tray::capture({ "-i" });
    EXPECT_EQ(shots.last().path, stem + " (6).png");
}

TEST_F(TrayTest, AlwaysOnHoldsReleasesAndRemembers)
{
    auto tray = makeTray();
    int changes = 0;
    // The observer counts into a local variable, so it has to be removed before the test ends or a
    // later change would write to a dead one.
    const ObserverId id = NotificationCenter::shared().observe(Awake::changed, [&] { ++changes; });
    Awake::toggle();
    EXPECT_TRUE(sim.idleInhibitor().held());
    EXPECT_EQ(tray->awake()->symbol(), "cup.and.saucer.fill");
    Awake::on(); // already on: nothing
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(sim.idleInhibitor().taken, 1);
    Awake::off(); // quitting: released, the choice stays
    // off() releases the hold but leaves the stored choice at true, which is what lets restore()
    // switch it on again. toggle() is the call that changes the stored choice too.
    EXPECT_FALSE(sim.idleInhibitor().held());
    EXPECT_EQ(sim.defaults().object("alwaysOn")->asBool(), true);
    Awake::restore();
    EXPECT_TRUE(Awake::isOn());
    Awake::toggle();
    EXPECT_EQ(sim.defaults().object("alwaysOn")->asBool(), false);
    EXPECT_EQ(tray->awake()->symbol(), "cup.and.saucer");
    // The toggle, off(), restore() and the second toggle make four; on() while already on is not
    // announced. The refused toggle below makes the fifth.
    EXPECT_EQ(changes, 4);
    sim.idleInhibitor().refuse = true;
    Awake::toggle();
    EXPECT_FALSE(Awake::isOn());
    EXPECT_EQ(changes, 5) << "a refusal is announced as well";
    NotificationCenter::shared().removeObserver(id);
}

TEST_F(TrayTest, WithoutASoundServerTheVolumeSaysSoAndItsSliderIsOff)
{
    // The third value says that there is no sound output, which is different from an output at
    // level 0: the tooltip says so and the slider cannot be moved.
    sim.soundOutput().setState({ 0, false, false });
    const auto tray = makeTray();
    EXPECT_EQ(tray->volume()->toolTip(), "No sound output");
    // content() makes a new view that the caller owns. The slider is checked after the pending
    // work, since the state of the sound output comes from a read.
    std::unique_ptr<QWidget> view(QuickSettings::shared().content());
    sim.scheduler().runPending();
    auto* slider = view->findChild<QSlider*>(QStringLiteral("volume"));
    EXPECT_FALSE(slider->isEnabled());
    // The server comes back: the button shows its volume again.
    sim.soundOutput().setState({ 40, false });
    sim.scheduler().advance(5);
    EXPECT_EQ(tray->volume()->toolTip(), "Volume 40%");
}

// Without NetworkManager's tools the network button says why nothing opens; with them it opens them.
TEST_F(TrayTest, TheNetworkButtonSaysWhyWithoutNetworkSettings)
{
    const auto tray = makeTray();
    // Takes the network settings away, so the click has nothing to open. The tray must then show a
    // note in a pop-over and ask the system to open nothing.
    sim.systemLinks().missing = { int(SystemLink::NetworkSettings) };
    tray->wifi()->click();
    EXPECT_TRUE(sim.systemLinks().opened.isEmpty());
    ASSERT_NE(tray->popover(), nullptr);
    const auto* note = tray->popover()->findChild<QLabel*>(QStringLiteral("networkNote"));
    ASSERT_NE(note, nullptr);
    EXPECT_TRUE(note->text().contains(QLatin1String("NetworkManager"))) << note->text().toStdString();
    // Hiding makes the tray forget the note, so the null check after the second click shows that
    // no new one was opened.
    tray->popover()->hide();

    sim.systemLinks().missing.clear();
    tray->wifi()->click();
    EXPECT_EQ(sim.systemLinks().opened, QList<SystemLink>({ SystemLink::NetworkSettings }));
    EXPECT_EQ(tray->popover(), nullptr);
}

TEST_F(TrayTest, QuickSettingsRowsFollowTheMachine)
{
    sim.soundOutput().setState({ 30, false });
    struct Row {
        std::optional<double> backlight;
        std::optional<bool> wifi;
        bool brightnessRow;
        bool checked;
    };
    // The first machine has a backlight and Wi-Fi switched on, the second has neither. A missing
    // backlight removes its row, while the Wi-Fi box stays and is unchecked.
    const Row rows[] = { { 0.5, true, true, true }, { std::nullopt, std::nullopt, false, false } };
    for (const Row& r : rows) {
        sim.backlight().value = r.backlight;
        sim.network().setWifi(r.wifi);
        // Built anew for each row, since which controls exist is settled while the view is made.
        std::unique_ptr<QWidget> view(QuickSettings::shared().content());
        sim.scheduler().runPending();
        auto* brightness = view->findChild<QSlider*>(QStringLiteral("brightness"));
        EXPECT_EQ(brightness != nullptr, r.brightnessRow);
        EXPECT_EQ(view->findChild<QCheckBox*>(QStringLiteral("wifi"))->isChecked(), r.checked);
        EXPECT_EQ(view->findChild<QSlider*>(QStringLiteral("volume"))->value(), 30);
        EXPECT_TRUE(view->findChild<QSlider*>(QStringLiteral("volume"))->isEnabled());
        if (brightness) {
            brightness->setValue(250);
            // The slider counts in thousandths, so 250 becomes 0.25. It is the single entry in the
            // list, which shows that setting the slider to the machine's 0.5 while building did
            // not send a command back.
            EXPECT_EQ(sim.backlight().sets, QList<double>({ 0.25 }));
        }
        view->findChild<QCheckBox*>(QStringLiteral("wifi"))->setChecked(false);
        // Without Wi-Fi the box is already unchecked, so unchecking it changes nothing and the
        // state stays unknown instead of becoming false.
        EXPECT_EQ(sim.network().wifiEnabled(), r.wifi ? std::optional<bool>(false) : std::nullopt);
    }
    sim.systemLinks().missing = { int(SystemLink::Focus) };
    std::unique_ptr<QWidget> view(QuickSettings::shared().content());
    QStringList links;
    for (auto* b : view->findChildren<QPushButton*>()) {
        links << b->text();
    }
    // A link the system cannot open gets no button, so Focus is absent and the other two keep
    // their order.
    EXPECT_EQ(links, QStringList({ "Bluetooth", "Night Shift" }));
    view->findChildren<QPushButton*>().first()->click();
    EXPECT_EQ(sim.systemLinks().opened, QList<SystemLink>({ SystemLink::Bluetooth }));
}

namespace {

// A sound server that answers a change only when the test lets it, as pactl does under load.
class SlowSoundOutput final : public SoundOutput {
public:
    VolumeState volume() override { return { level, muted }; }
    // Reports that it has been entered before it waits, so the test can tell when the first
    // command is held. The wait gives up the lock, which lets open() in, and once opened later
    // calls go straight through. Setting a level also takes the mute off.
    void setLevel(int l) override
    {
        entered = true;
        std::unique_lock lock(m_lock);
        m_open.wait(lock, [this] { return m_opened; });
        commands << QStringLiteral("level %1").arg(l);
        level = l;
        muted = false;
    }
    // Takes the lock but does not wait for open(). In the test it is still held up, because it is
    // queued behind the level that waits.
    void setMuted(bool m) override
    {
        std::lock_guard lock(m_lock);
        commands << QStringLiteral("mute %1").arg(m ? "on" : "off");
        muted = m;
    }
    void open()
    {
        // The flag is set under the lock, so a waiting thread cannot check it, miss the change and
        // then sleep through the notification.
        std::lock_guard lock(m_lock);
        m_opened = true;
        m_open.notify_all();
    }
    QStringList commands;
    int level = 50;
    bool muted = false;
    // Atomic because the worker thread sets it while the test's thread keeps reading it without
    // the lock.
    std::atomic<bool> entered { false };

private:
    std::mutex m_lock;
    std::condition_variable m_open;
    bool m_opened = false;
};

} // namespace

// A slider dragged across while the server is slow: the server gets the first level and then the
// last, not every step; a level asked after a mute still comes after it.
TEST(SoundControlTest, LevelsAskedWhileOneWaitsAreFoldedIntoTheLatest)
{
    SimDesktop sim;
    sim.install();
    // Real worker threads are needed: the first command blocks inside the server, and on a queue
    // run by the test's own thread it would stop the test.
    sim.scheduler().setQueueMode(SimScheduler::QueueMode::Threads);
    SlowSoundOutput server;
    SoundControl control(&sim.scheduler(), &server);
    int done = 0;
    control.setLevel(1, [&done] { ++done; });
    // Waits until the server holds level 1. If the next levels came earlier, level 1 could still
    // be waiting and be folded into them, and the list of commands would differ from run to run.
    while (!server.entered) {
        std::this_thread::yield();
    }
    // These 47 levels all wait behind level 1, and each replaces the one before it, so 48 alone is
    // sent.
    for (int level = 2; level <= 48; ++level) {
        control.setLevel(level, [&done] { ++done; });
    }
    // The mute closes the group: level 30 may not be folded into the waiting 48, or it would reach
    // the server before the mute and the sound would end up off.
    control.setMuted(true);
    control.setLevel(30);
    server.open();
    // First the worker finishes its commands, then runPending() runs the callbacks it handed back.
    // The other way round, callbacks could still be missing from the count.
    sim.scheduler().waitForQueues();
    sim.scheduler().runPending();
    EXPECT_EQ(server.commands, (QStringList { "level 1", "level 48", "mute on", "level 30" }));
    // One for level 1 and 47 for levels 2 to 48, although 46 of those were never sent. Level 30
    // was asked without a callback.
    EXPECT_EQ(done, 48) << "every caller hears back";
    EXPECT_FALSE(control.busy());
    // Stops the workers while the server and the control, both locals of this test, still exist.
    sim.scheduler().stopQueues();
}
