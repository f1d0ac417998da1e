// Show the desktop and put it back: the second toggle brings back exactly what the first took.
#include "main/core/ax.h"
#include "main/snap/desktop_toggle.h"
#include "platform/port/platform.h"
#include "platform/sim/sim_desktop.h"

#include <gtest/gtest.h>

namespace {

// Test fixture whose parameter is the bundle identifier given to the file manager. SetUp starts
// five applications that differ in how a toggle may treat them. The file manager itself joins only
// when a test calls startFinder, so the derived suite can run the same world without one.
class DesktopToggleTest : public testing::TestWithParam<const char*> {
protected:
    void SetUp() override
    {
        sim.install();
        mail = sim.world().addApp(
            { .name = QStringLiteral("Mail"), .bundleIdentifier = QStringLiteral("com.apple.mail") });
        notes = sim.world().addApp({ .name = QStringLiteral("Notes") }); // no bundle identifier
        // An accessory application: the expected lists keep it visible through both toggles.
        helper = sim.world().addApp(
            { .name = QStringLiteral("Helper"), .activationPolicy = ActivationPolicy::Accessory });
        own = sim.world().addApp({ .name = QStringLiteral("Malvory"), .pid = sim.workspace().ownPid() });
        // Hidden before the first toggle, so it reads true in each expected list. A second toggle
        // that simply unhid everything would fail on it.
        before = sim.world().addApp({ .name = QStringLiteral("Music"), .hidden = true });
        sim.world().addWindow(mail, { .title = QStringLiteral("Inbox"), .frame = Rect(10, 40, 400, 300) });
        sim.world().addWindow(notes, { .title = QStringLiteral("Todo"), .frame = Rect(40, 40, 400, 300) });
        sim.world().setFrontmost(mail);
    }
    // Adds two ordinary windows, one already minimised and one dialog, so one toggle meets each
    // kind. Mail is put in front again at the end, so that the file manager coming forward is a
    // visible effect of the toggle.
    void startFinder()
    {
        finder = sim.world().addApp(
            { .name = QStringLiteral("Files"), .bundleIdentifier = QString::fromLatin1(GetParam()) });
        home = sim.world().addWindow(
            finder, { .title = QStringLiteral("Home"), .frame = Rect(60, 60, 500, 400) });
        docs = sim.world().addWindow(
            finder, { .title = QStringLiteral("Docs"), .frame = Rect(80, 80, 500, 400) });
        old = sim.world().addWindow(
            finder, { .title = QStringLiteral("Old"), .frame = Rect(90, 90, 500, 400), .minimized = true });
        copying = sim.world().addWindow(finder,
            { .title = QStringLiteral("Copy"),
                .frame = Rect(90, 90, 300, 100),
                .subrole = QStringLiteral("AXDialog") });
        sim.world().setFrontmost(mail);
    }
    // The pid must belong to an application still running in the simulated world, since the result
    // is dereferenced unchecked. That is why the test that quits Mail asks about Notes alone.
    bool hidden(qint32 pid) { return sim.world().app(pid)->hidden; }
    bool minimized(quint32 wid) { return sim.world().window(wid)->minimized; }
    // What the user sees of the applications: which are hidden, in launch order.
    QList<bool> hiddenState()
    {
        // The file manager is left out because not every test starts it; tests that need it ask
        // hidden(finder) separately.
        return { hidden(mail), hidden(notes), hidden(helper), hidden(own), hidden(before) };
    }

    SimDesktop sim;
    qint32 mail = 0, notes = 0, helper = 0, own = 0, before = 0, finder = 0;
    quint32 home = 0, docs = 0, old = 0, copying = 0;
};

TEST_P(DesktopToggleTest, ShowsTheDesktopAndBringsBackExactlyWhatItTook)
{
    startFinder();
    DesktopToggle toggle(sim.workspace(), *platform().accessibility);
    toggle.toggle();
    // Runs what the toggle has queued on the virtual scheduler, so the checks see the settled
    // state.
    sim.scheduler().runPending();
    // Mail and Notes were hidden by the toggle, Helper and the own application were spared, and
    // Music was hidden already.
    EXPECT_EQ(hiddenState(), (QList<bool> { true, true, false, false, true }));
    EXPECT_FALSE(hidden(finder));
    EXPECT_EQ(sim.world().frontmost(), finder);
    EXPECT_TRUE(minimized(home));
    EXPECT_TRUE(minimized(docs));
    EXPECT_FALSE(minimized(copying)); // a dialog stays open

    toggle.toggle();
    sim.scheduler().runPending();
    EXPECT_EQ(hiddenState(), (QList<bool> { false, false, false, false, true }));
    EXPECT_FALSE(minimized(home));
    EXPECT_FALSE(minimized(docs));
    EXPECT_TRUE(minimized(old)); // minimised before: not ours to bring back
    // Both lists must be empty after the restore; leftovers would be taken for something still to
    // bring back.
    EXPECT_TRUE(toggle.hiddenApps().isEmpty());
    EXPECT_TRUE(toggle.minimizedFileManager().isEmpty());
}

TEST_P(DesktopToggleTest, PuttingTheDesktopBackMakesTheWindowActiveBeforeActiveAgain)
{
    startFinder();
    // A second Mail window, so that bringing back Mail with the wrong window focused can be told
    // from the right result.
    const quint32 draft
        = sim.world().addWindow(mail, { .title = QStringLiteral("Draft"), .frame = Rect(20, 50, 400, 300) });
    sim.world().setFrontmost(notes);
    sim.world().setFrontmost(mail);
    const AxElement focused = sim.world().windowElement(draft);
    // Checks the starting point: without Draft focused here, the last expectation would prove
    // nothing.
    ASSERT_EQ(Ax::focusedWindow(*platform().accessibility, sim.world().appElement(mail)), focused);
    DesktopToggle toggle(sim.workspace(), *platform().accessibility);
    toggle.toggle();
    sim.scheduler().runPending();
    ASSERT_EQ(sim.world().frontmost(), finder);
    toggle.toggle();
    sim.scheduler().runPending();
    EXPECT_EQ(sim.world().frontmost(), mail);
    EXPECT_EQ(Ax::focusedWindow(*platform().accessibility, sim.world().appElement(mail)), focused);
}

TEST_P(DesktopToggleTest, WhatTheUserBroughtBackOrClosedMeanwhileIsLeftAsItIs)
{
    startFinder();
    DesktopToggle toggle(sim.workspace(), *platform().accessibility);
    toggle.toggle();
    // Notes is back and Docs is gone, but Mail is still hidden and Home still minimised, so the
    // second toggle has something to restore and does not show the desktop anew.
    sim.world().unhideApp(notes);
    sim.world().closeWindow(docs);
    sim.world().setFrontmost(notes);
    sim.world().hideApp(mail); // already hidden: no change
    toggle.toggle();
    sim.scheduler().runPending();
    EXPECT_EQ(hiddenState(), (QList<bool> { false, false, false, false, true }));
    EXPECT_FALSE(minimized(home));
    // Asks for the window itself, because minimized(docs) would dereference an empty optional.
    EXPECT_FALSE(sim.world().window(docs).has_value());
    // The next toggle shows the desktop again.
    toggle.toggle();
    EXPECT_TRUE(hidden(mail));
}

TEST_P(DesktopToggleTest, AllUnhiddenByHandOnlyTheFileManagerWindowsComeBack)
{
    startFinder();
    DesktopToggle toggle(sim.workspace(), *platform().accessibility);
    toggle.toggle();
    sim.world().unhideApp(mail);
    sim.world().unhideApp(notes);
    toggle.toggle();
    // With both applications back by hand, the minimised Home alone is enough to make this toggle
    // a restore.
    EXPECT_FALSE(minimized(home));
    EXPECT_FALSE(hidden(mail));
    EXPECT_TRUE(toggle.hiddenApps().isEmpty());
    EXPECT_TRUE(toggle.minimizedFileManager().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(FileManagers, DesktopToggleTest, testing::Values("com.apple.finder", "thunar"));

// A type of its own, so that its tests get their own instantiation and do not run once per file
// manager.
class DesktopToggleWithoutFinder : public DesktopToggleTest { };

TEST_P(DesktopToggleWithoutFinder, HidesTheOthersAndBringsThemBack)
{
    DesktopToggle toggle(sim.workspace(), *platform().accessibility);
    toggle.toggle();
    EXPECT_EQ(hiddenState(), (QList<bool> { true, true, false, false, true }));
    toggle.toggle();
    EXPECT_EQ(hiddenState(), (QList<bool> { false, false, false, false, true }));
}

TEST_P(DesktopToggleWithoutFinder, AnApplicationThatQuitIsSkipped)
{
    DesktopToggle toggle(sim.workspace(), *platform().accessibility);
    toggle.toggle();
    sim.world().quitApp(mail);
    toggle.toggle();
    // The quit Mail must not stop the loop over the remaining applications, nor stay behind in the
    // list.
    EXPECT_FALSE(hidden(notes));
    EXPECT_TRUE(toggle.hiddenApps().isEmpty());
}

TEST_P(DesktopToggleWithoutFinder, AllUnhiddenByHandTheNextToggleShowsTheDesktopAgain)
{
    DesktopToggle toggle(sim.workspace(), *platform().accessibility);
    toggle.toggle();
    sim.world().unhideApp(mail);
    sim.world().unhideApp(notes);
    toggle.toggle();
    // Unlike the case with a file manager, nothing is left to bring back here, so the second
    // toggle hides both again.
    EXPECT_TRUE(hidden(mail));
    EXPECT_TRUE(hidden(notes));
}

// TEST_P needs at least one value; this one is not read, as these tests never call startFinder.
INSTANTIATE_TEST_SUITE_P(NoFileManager, DesktopToggleWithoutFinder, testing::Values("none"));

} // namespace
