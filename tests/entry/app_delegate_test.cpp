#include "main/app/app_delegate.h"

#include "main/bar/bar_manager.h"
#include "main/bar/taskbar.h"
#include "main/core/settings.h"
#include "main/input/key_layout.h"
#include "main/switch/switcher.h"
#include "platform/port/process_memory.h"
#include "platform/sim/sim_desktop.h"

#include <QPointer>
#include <QWidget>

#include <gtest/gtest.h>

#include <csignal>

namespace {

const QString kStopLine = QStringLiteral("Malvory: stop signal received, putting keys back");

class AppDelegateTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        sim.install();
        AppDelegate::stepObserver = [this](const QString& step) {
            steps << step;
            // What the simulated platform had seen when each step began.
            prompts << sim.accessibility().promptCount();
        };
        AppDelegate::exitProcess = [this](int status) {
            exits << status;
            flushesAtExit = sim.defaults().flushes();
        };
    }

    void TearDown() override
    {
        BarManager::shared().stop();
        AppDelegate::stepObserver = nullptr;
        AppDelegate::exitProcess = nullptr;
    }

    qint32 addCopy(const QString& identifier, bool ignoresTerminate = false)
    {
        return sim.world().addApp({ .name = QStringLiteral("Malvory"),
            .bundleIdentifier = identifier,
            .ignoresTerminate = ignoresTerminate });
    }

    bool terminated(qint32 pid) { return sim.world().app(pid)->terminated; }

    SimDesktop sim;
    QStringList steps;
    QList<int> prompts;
    QList<int> exits;
    int flushesAtExit = -1;
};

} // namespace

TEST_F(AppDelegateTest, FeaturesStartInTheFixedOrder)
{
    AppDelegate delegate;
    delegate.startFeatures();
    EXPECT_EQ(steps,
        QStringList({ "Settings.openAtLoginFirstRun", "AppDelegate.watchForKillSignals",
            "Accessibility.promptForTrust", "KeyRemap.apply", "BarManager.start", "Awake.restore",
            "Snapper.installHotKeys", "Snapper.installDragMonitor", "Accessibility.setMessagingTimeout",
            "WheelZoom.install", "ScreenshotCopier.start", "ClipHistory.start", "Weather.start",
            "AddressBar.start", "Switcher.start", "WheelZoom.watchPermission" }));
    // The steps reached the platform in that order.
    ASSERT_EQ(prompts.size(), steps.size());
    EXPECT_EQ(prompts[2], 0); // before the prompt step
    EXPECT_EQ(prompts[3], 1); // after it
    EXPECT_TRUE(sim.stopSignals().isWatching());
    EXPECT_TRUE(Settings::d().object(Settings::openAtLoginChosenKey).has_value());
    EXPECT_FALSE(BarManager::shared().bars().isEmpty());
    // The four snapping keys and, in the Windows layout a fresh domain reads on Linux, the four
    // Win+arrows as hot keys; Alt+Tab is the key dispatcher's alone, through the tap, which knows the
    // switcher's keys.
    EXPECT_EQ(sim.hotKeys().registeredCount(), 8);
    InputEvent altTab;
    altTab.flags = KeyFlag::option;
    altTab.keyCode = 48;
    EXPECT_EQ(sim.eventTap().deliver(altTab), SimEventTap::Outcome::Swallowed);
    sim.scheduler().runPending();
    EXPECT_FALSE(Switcher::shared().isOpen()); // nothing to switch to
    EXPECT_DOUBLE_EQ(sim.accessibility().messagingTimeout(sim.accessibility().systemWideElement()), 0.3);
}

TEST_F(AppDelegateTest, SecondStartDoesNothing)
{
    AppDelegate delegate;
    delegate.startFeatures();
    const int hotKeys = sim.hotKeys().registeredCount();
    steps.clear();
    delegate.startFeatures();
    EXPECT_TRUE(steps.isEmpty());
    EXPECT_EQ(sim.accessibility().promptCount(), 1);
    EXPECT_EQ(sim.stopSignals().watchCount(), 1);
    EXPECT_EQ(sim.hotKeys().registeredCount(), hotKeys);
}

TEST_F(AppDelegateTest, LaunchWithoutOtherCopiesStartsAtOnce)
{
    AppDelegate delegate;
    delegate.applicationDidFinishLaunching();
    EXPECT_TRUE(delegate.featuresStarted());
    EXPECT_TRUE(sim.otherCopies().requests().isEmpty());
}

TEST_F(AppDelegateTest, WhatStartUpFreedGoesBackToTheSystemOnceStartUpIsOver)
{
    struct CountingMemory final : ProcessMemory {
        void releaseFree() override { ++releases; }
        int releases = 0;
    } memory;
    platform().processMemory = &memory;
    AppDelegate delegate;
    delegate.applicationDidFinishLaunching();
    sim.scheduler().advance(AppDelegate::kReleaseAfterStart - 0.1);
    EXPECT_EQ(memory.releases, 0) << "released while start-up still runs";
    sim.scheduler().advance(0.2);
    EXPECT_EQ(memory.releases, 1);
    delegate.startFeatures();
    sim.scheduler().advance(AppDelegate::kReleaseAfterStart * 2);
    EXPECT_EQ(memory.releases, 1);
    platform().processMemory = nullptr;
}

TEST_F(AppDelegateTest, OtherCopiesQuitBeforeTheFeaturesStart)
{
    const qint32 own = addCopy(QStringLiteral("local.malvory"));
    const qint32 old = addCopy(QStringLiteral("local.brindlecap"));
    const qint32 release = addCopy(QStringLiteral("org.malvory.Malvory"));
    const qint32 mail = sim.world().addApp(
        { .name = QStringLiteral("Mail"), .bundleIdentifier = QStringLiteral("com.example.mail") });
    const qint32 noIdentifier = sim.world().addApp({ .name = QStringLiteral("Tool") });
    AppDelegate delegate;
    delegate.applicationDidFinishLaunching();
    EXPECT_TRUE(terminated(own));
    EXPECT_TRUE(terminated(old));
    EXPECT_TRUE(terminated(release));
    EXPECT_FALSE(terminated(mail));
    EXPECT_FALSE(terminated(noIdentifier));
    // The copies went at once: the first look after asking finds them gone, nobody is forced.
    EXPECT_TRUE(delegate.featuresStarted());
    for (const auto& [pid, request] : sim.otherCopies().requests()) {
        EXPECT_EQ(request, QStringLiteral("terminate")) << pid;
    }
}

// The copy that quits saves its last changes as it goes, after this copy read its settings: they
// are read again once it has gone, so that this copy neither shows nor writes back the older ones.
TEST_F(AppDelegateTest, SettingsTheQuittingCopySavedAreReadAfterItHasGone)
{
    addCopy(QStringLiteral("local.malvory"));
    ASSERT_FALSE(Settings::barTop());
    plist::Dict saved = sim.defaults().dictionary();
    saved.insert(QStringLiteral("barTop"), true);
    sim.defaults().storeFromElsewhere(saved);
    AppDelegate delegate;
    delegate.applicationDidFinishLaunching();
    ASSERT_TRUE(delegate.featuresStarted());
    EXPECT_TRUE(Settings::barTop());
}

TEST_F(AppDelegateTest, CopyThatIgnoresTheRequestIsForcedAfterThreeSeconds)
{
    const qint32 stubborn = addCopy(QStringLiteral("local.malvory"), true);
    AppDelegate delegate;
    delegate.applicationDidFinishLaunching();
    sim.scheduler().advance(2.85);
    EXPECT_FALSE(terminated(stubborn));
    EXPECT_FALSE(delegate.featuresStarted()); // the launch waits, while the main queue runs
    sim.scheduler().advance(0.3);
    EXPECT_TRUE(terminated(stubborn));
    EXPECT_TRUE(delegate.featuresStarted());
    using Request = QPair<qint32, QString>;
    EXPECT_EQ(sim.otherCopies().requests(),
        QList<Request>(
            { { stubborn, QStringLiteral("terminate") }, { stubborn, QStringLiteral("forceTerminate") } }));
}

TEST_F(AppDelegateTest, CopyThatQuitsLateIsNotForced)
{
    const qint32 slow = addCopy(QStringLiteral("local.malvory"), true);
    AppDelegate delegate;
    delegate.applicationDidFinishLaunching();
    sim.scheduler().advance(1.0);
    sim.world().quitApp(slow); // it quits on its own after a second
    sim.scheduler().advance(0.1);
    EXPECT_TRUE(delegate.featuresStarted());
    EXPECT_EQ(sim.otherCopies().requests().size(), 1);
}

TEST_F(AppDelegateTest, WithoutIdentifiersNobodyIsAskedToQuit)
{
    sim.appInfo().setBundleIdentifier(std::nullopt);
    const qint32 noIdentifier = sim.world().addApp({ .name = QStringLiteral("Tool") });
    // The program itself, listed among the running applications, is never its own other copy.
    sim.world().addApp({ .name = QStringLiteral("Malvory"),
        .bundleIdentifier = QStringLiteral("org.malvory.Malvory"),
        .pid = sim.appInfo().pid() });
    AppDelegate delegate;
    delegate.applicationDidFinishLaunching();
    EXPECT_FALSE(terminated(noIdentifier));
    EXPECT_FALSE(terminated(sim.appInfo().pid()));
    EXPECT_TRUE(sim.otherCopies().requests().isEmpty());
}

TEST_F(AppDelegateTest, StopSignalLogsFlushesAndExitsZero)
{
    AppDelegate delegate;
    delegate.startFeatures();
    const int flushesBefore = sim.defaults().flushes();
    Settings::setBarTop(true); // a change made just before the signal
    ASSERT_TRUE(sim.stopSignals().deliver(SIGTERM));
    EXPECT_TRUE(exits.isEmpty()); // handled on the main queue, not in signal context
    sim.scheduler().runPending();
    EXPECT_EQ(exits, QList<int>({ 0 }));
    EXPECT_GT(flushesAtExit, flushesBefore);
    EXPECT_TRUE(sim.log().lines().contains(kStopLine));
}

TEST_F(AppDelegateTest, QuitFlushesTheSettings)
{
    AppDelegate delegate;
    delegate.startFeatures();
    const int flushesBefore = sim.defaults().flushes();
    delegate.applicationWillTerminate();
    EXPECT_GT(sim.defaults().flushes(), flushesBefore);
    EXPECT_FALSE(sim.log().lines().contains(kStopLine));
}

TEST_F(AppDelegateTest, ReopenBringsEveryBarForwardAndRedrawsIt)
{
    const qint32 pid = sim.world().addApp(
        { .name = QStringLiteral("Mail"), .bundleIdentifier = QStringLiteral("com.example.mail") });
    sim.world().addWindow(pid, { .title = QStringLiteral("Inbox"), .frame = Rect(100, 100, 600, 400) });
    AppDelegate delegate;
    delegate.startFeatures();
    sim.scheduler().advance(1.0);
    ASSERT_FALSE(BarManager::shared().bars().isEmpty());
    Taskbar* bar = BarManager::shared().bars().first();
    BarManager::shared().tick(true);
    const int rebuilds = bar->rebuilds();
    BarManager::shared().tick(true);
    ASSERT_EQ(bar->rebuilds(), rebuilds); // nothing changed: nothing redrawn
    bar->panel()->hide();

    EXPECT_FALSE(delegate.applicationShouldHandleReopen(false));
    EXPECT_TRUE(bar->panel()->isVisible());
    EXPECT_EQ(bar->rebuilds(), rebuilds + 1);
}

struct PolicyCase {
    const char* name;
    ActivationPolicy policy;
    Qt::WindowType type;
};

class ActivationPolicyTest : public ::testing::TestWithParam<PolicyCase> { };

TEST_P(ActivationPolicyTest, DecidesWhetherOurWindowsAreToolWindows)
{
    setActivationPolicy(GetParam().policy);
    EXPECT_EQ(activationPolicy(), GetParam().policy);
    QWidget window;
    window.show();
    EXPECT_EQ(window.windowType(), GetParam().type);
    setActivationPolicy(ActivationPolicy::Regular);
}

INSTANTIATE_TEST_SUITE_P(AppDelegate, ActivationPolicyTest,
    ::testing::Values(PolicyCase { "AccessoryHasNoTaskListEntries", ActivationPolicy::Accessory, Qt::Tool },
        PolicyCase { "RegularInFilmMode", ActivationPolicy::Regular, Qt::Window }),
    [](const auto& info) { return std::string(info.param.name); });

// The keys are the user's own again after a stop signal and after a normal quit; the tap and what
// it took are given back.
TEST_F(AppDelegateTest, StopAndQuitPutTheKeysBack)
{
    for (const bool signal : { true, false }) {
        SimDesktop own;
        own.install();
        Settings::setKeyLayout(2);
        AppDelegate delegate;
        delegate.startFeatures();
        ASSERT_FALSE(own.modifierMapping().current().isEmpty());
        EXPECT_TRUE(own.eventTap().installed());
        if (signal) {
            ASSERT_TRUE(own.stopSignals().deliver(SIGTERM));
            own.scheduler().runPending();
        } else {
            delegate.applicationWillTerminate();
        }
        EXPECT_TRUE(own.modifierMapping().current().isEmpty()) << signal;
        EXPECT_FALSE(own.eventTap().installed()) << signal;
        EXPECT_EQ(own.eventTap().takenCount(), 0);
        BarManager::shared().stop();
    }
    sim.install();
}

TEST_F(AppDelegateTest, TearDownEndsTheInstancesTheApplicationMadeAndWhatTheyHeldOfTheDesktop)
{
    AppDelegate delegate;
    delegate.makeInstances(sim.platform());
    delegate.startFeatures();
    ASSERT_EQ(sim.hotKeys().registeredCount(), 8); // the snapping keys and the Win+arrows
    ASSERT_GT(sim.eventTap().pointerObserverCount(), 0);
    ASSERT_FALSE(BarManager::shared().bars().isEmpty());
    QPointer<QWidget> panel = BarManager::shared().bars().first()->panel();

    delegate.tearDown();
    EXPECT_FALSE(panel);
    // Snapping's keys and the pointer watches go with the instances that held them.
    EXPECT_EQ(sim.hotKeys().registeredCount(), 0);
    EXPECT_EQ(sim.eventTap().pointerObserverCount(), 0);
    EXPECT_FALSE(sim.eventTap().installed());
}

// The first run's login entry is written on a background queue, after the step that asks for it:
// the bar does not wait for the disk, and the entry is there all the same.
TEST_F(AppDelegateTest, FirstRunWritesTheLoginEntryInTheBackground)
{
    AppDelegate delegate;
    delegate.startFeatures();
    EXPECT_EQ(sim.loginItems().calls(), 0); // queued, not written on the main thread
    EXPECT_TRUE(Settings::d().object(Settings::openAtLoginChosenKey).has_value());
    EXPECT_FALSE(BarManager::shared().bars().isEmpty());
    sim.scheduler().runPending();
    EXPECT_EQ(sim.loginItems().calls(), 1);
    EXPECT_EQ(sim.loginItems().status(), LoginItems::Status::Enabled);
    EXPECT_TRUE(sim.log().lines().isEmpty());
    delegate.applicationWillTerminate();
    EXPECT_EQ(sim.loginItems().calls(), 1);
}

TEST_F(AppDelegateTest, ALoginEntryNotYetWrittenIsWrittenBeforeTheShellQuits)
{
    for (const auto mode : { SimScheduler::QueueMode::Inline, SimScheduler::QueueMode::Threads }) {
        SimDesktop own;
        own.install();
        own.scheduler().setQueueMode(mode);
        own.loginItems().setFailure(QStringLiteral("Read-only file system"));
        AppDelegate delegate;
        delegate.startFeatures();
        delegate.applicationWillTerminate(); // at once, before the main loop ran again
        EXPECT_EQ(own.loginItems().calls(), 1) << int(mode);
        EXPECT_EQ(own.log().lines(),
            QStringList {
                QStringLiteral("Malvory: open at login could not be changed: Read-only file system") })
            << int(mode);
        // The queue's late report says nothing twice.
        own.scheduler().waitForQueues();
        own.scheduler().runPending();
        EXPECT_EQ(own.log().lines().size(), 1) << int(mode);
        EXPECT_EQ(own.loginItems().calls(), 1) << int(mode);
        BarManager::shared().stop();
        own.scheduler().stopQueues();
    }
    sim.install();
}

TEST_F(AppDelegateTest, AFailedBackgroundWriteIsLoggedOnTheMainThread)
{
    sim.scheduler().setQueueMode(SimScheduler::QueueMode::Threads);
    sim.loginItems().setFailure(QStringLiteral("Operation not permitted"));
    AppDelegate delegate;
    delegate.startFeatures();
    sim.scheduler().waitForQueues();
    EXPECT_EQ(sim.loginItems().calls(), 1);
    EXPECT_TRUE(sim.log().lines().isEmpty()); // not from the worker
    sim.scheduler().runPending();
    EXPECT_EQ(sim.log().lines(),
        QStringList {
            QStringLiteral("Malvory: open at login could not be changed: Operation not permitted") });
    EXPECT_EQ(sim.loginItems().status(), LoginItems::Status::NotRegistered);
    sim.scheduler().stopQueues();
}

// The user turns opening at login off while the first run's write still waits: the user's choice stands.
TEST_F(AppDelegateTest, TheUsersChoiceIsNotOvertakenByTheFirstRunsWrite)
{
    AppDelegate delegate;
    delegate.startFeatures();
    Settings::setOpenAtLogin(false);
    sim.scheduler().runPending();
    EXPECT_EQ(sim.loginItems().status(), LoginItems::Status::NotRegistered);
    EXPECT_FALSE(Settings::openAtLogin());
    EXPECT_EQ(sim.loginItems().calls(), 2); // the first run's write, then the user's change
}
