/*
 * Exercises a simulated desktop, in which applications, windows, screens and the clock exist only
 * in memory. Most tests stage a scene through SimWorld, act through one of the platform ports and
 * read the outcome back from the other side, so the two views have to agree. Time is virtual:
 * workspace events and window reports wait in the scheduler until runPending(), and a hung
 * application moves the clock on instead of blocking the test. Tests on the fixture each start
 * with a new desktop, while the plain TESTs build their own because they check what remains after
 * it is destroyed.
 */
#include "platform/sim/sim_desktop.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

const QString kWindows = QStringLiteral("AXWindows");

// Turns a list of window elements into their ids, which can be compared with the numbers
// addWindow() returned, in the order given. A value that is not a list yields an empty result, but
// every entry of a list must hold an element because toElement() is dereferenced directly.
QList<quint32> windowNumbers(const AxValue& list)
{
    QList<quint32> out;
    for (const AxValue& v : list.toArray().value_or(QList<AxValue>())) {
        out.append(quint32(v.toElement()->id));
    }
    return out;
}

class SimDesktopTest : public ::testing::Test {
protected:
    // Must stay the first member: world and ax below are references obtained from it, and members
    // are initialised in the order they are declared.
    SimDesktop sim;
    SimWorld& world = sim.world();
    SimAccessibility& ax = sim.accessibility();
};

} // namespace

TEST_F(SimDesktopTest, StartsWithOneScreenAndNothingRunning)
{
    ASSERT_EQ(sim.screens().screens().size(), 1);
    EXPECT_EQ(sim.screens().screens()[0].frame, Rect(0, 0, 1440, 900));
    // 25 points shorter than the full frame (900 - 875). The origin stays at 0 here, whereas a
    // zoomed window gets y = 25 in WindowButtonsActWhenPressed; the two match when screens count y
    // from the bottom edge and windows from the top.
    EXPECT_EQ(sim.screens().screens()[0].visibleFrame, Rect(0, 0, 1440, 875));
    EXPECT_TRUE(sim.workspace().runningApplications().isEmpty());
    EXPECT_EQ(sim.workspace().frontmostApplication(), nullptr);
    EXPECT_TRUE(ax.isProcessTrusted());
    EXPECT_EQ(sim.scheduler().now(), 0);
    // The ports are pointers to different types, so they are cast to void* to fit in one braced
    // list that the loop can walk.
    for (void* port : { (void*)sim.platform().accessibility, (void*)sim.platform().workspace,
             (void*)sim.platform().screens, (void*)sim.platform().scheduler, (void*)sim.platform().defaults,
             (void*)sim.platform().loginItems, (void*)sim.platform().log, (void*)sim.platform().appInfo,
             (void*)sim.platform().hotKeys, (void*)sim.platform().appCatalogue }) {
        EXPECT_NE(port, nullptr);
    }
}

TEST(SimDesktop, InstallsItselfAndUninstallsWhenGone)
{
    {
        // The inner block ends the desktop's life before the test does, so that its destructor has
        // run by the time hasPlatform() is asked again.
        SimDesktop sim;
        sim.install();
        ASSERT_TRUE(hasPlatform());
        // Compares addresses, since platform() has to hand out this desktop's own object and not
        // another one with equal contents.
        EXPECT_EQ(&platform(), &sim.platform());
    }
    EXPECT_FALSE(hasPlatform());
}

TEST_F(SimDesktopTest, ApplicationsGetPidsFromAThousandAndKeepLaunchOrder)
{
    const qint32 mail = world.addApp({ .name = "Mail", .bundleIdentifier = "com.apple.mail" });
    const qint32 notes = world.addApp({ .name = "Notes" });
    EXPECT_EQ(mail, 1000);
    EXPECT_EQ(notes, 1001);
    const QList<AppRef> apps = sim.workspace().runningApplications();
    ASSERT_EQ(apps.size(), 2);
    EXPECT_EQ(apps[0]->localizedName(), "Mail");
    EXPECT_EQ(apps[0]->bundleIdentifier(), "com.apple.mail");
    // An identifier that was never given reads as nullopt, which callers must tell apart from an
    // empty string.
    EXPECT_EQ(apps[1]->bundleIdentifier(), std::nullopt);
    EXPECT_EQ(sim.workspace().applicationWithPid(notes), apps[1]);
    // The simulated program has a pid of its own, which must differ from the staged one or code
    // that skips its own process would skip Mail as well.
    EXPECT_NE(sim.workspace().ownPid(), mail);
    EXPECT_EQ(sim.workspace().ownPid(), sim.appInfo().pid());
}

TEST_F(SimDesktopTest, WindowsListFrontToBackOnTheDesktopInView)
{
    const qint32 pid = world.addApp({ .name = "Notes" });
    const quint32 back = world.addWindow(pid, { .title = "Back", .frame = Rect(0, 25, 400, 300) });
    // Lies on a desktop that is not in view. The other two windows name no desktop and land on the
    // one shown at the start.
    const quint32 elsewhere
        = world.addWindow(pid, { .title = "Elsewhere", .frame = Rect(0, 25, 400, 300), .desktop = 2 });
    const quint32 front = world.addWindow(pid, { .title = "Front", .frame = Rect(50, 75, 400, 300) });
    AxValue list;
    ASSERT_EQ(ax.copyAttribute(ax.applicationElement(pid), kWindows, &list), AxError::Success);
    EXPECT_EQ(windowNumbers(list), QList<quint32>({ front, back }));
    // Each new window goes on top, so the stack reads in reverse order of creation. It spans all
    // desktops, whereas the AXWindows list above left out the window on desktop 2.
    EXPECT_EQ(world.frontToBack(), QList<quint32>({ front, elsewhere, back }));

    world.setCurrentDesktop(2);
    ASSERT_EQ(ax.copyAttribute(ax.applicationElement(pid), kWindows, &list), AxError::Success);
    EXPECT_EQ(windowNumbers(list), QList<quint32>({ elsewhere }));
}

TEST_F(SimDesktopTest, FocusMovesAsWindowsAreMinimisedClosedAndRestored)
{
    const qint32 pid = world.addApp({ .name = "Mail" });
    const quint32 a = world.addWindow(pid, { .title = "A", .frame = Rect(0, 25, 400, 300) });
    const quint32 b = world.addWindow(pid, { .title = "B", .frame = Rect(0, 25, 400, 300) });
    const AxElement app = ax.applicationElement(pid);
    // Gives the focused window's number, or 0 when the read fails for whatever reason. The lambda
    // asks afresh at each call, so it follows the changes made between the checks.
    auto focused = [&] {
        AxValue v;
        return ax.copyAttribute(app, "AXFocusedWindow", &v) == AxError::Success ? quint32(v.toElement()->id)
                                                                                : 0u;
    };
    EXPECT_EQ(focused(), b);
    ASSERT_EQ(
        ax.setAttribute(world.windowElement(b), "AXMinimized", AxValue::boolean(true)), AxError::Success);
    // Minimising the focused window hands focus to the application's next window instead of
    // leaving it with none.
    EXPECT_EQ(focused(), a);
    ASSERT_EQ(
        ax.setAttribute(world.windowElement(b), "AXMinimized", AxValue::boolean(false)), AxError::Success);
    EXPECT_EQ(focused(), b);
    // Restoring does more than return focus: the window also goes to the top of the stack, above
    // a.
    EXPECT_EQ(world.frontToBack().first(), b);
    ASSERT_EQ(ax.performAction(world.windowElement(a), "AXRaise"), AxError::Success);
    EXPECT_EQ(focused(), a);
    world.closeWindow(a);
    EXPECT_EQ(focused(), b);
    world.closeWindow(b);
    AxValue none;
    // The application still runs but has no window left, so the attribute is known and merely
    // empty. After quitApp() the answer would be InvalidElement instead, as
    // QuittingKillsTheApplicationsElementsButNotItsObject shows.
    EXPECT_EQ(ax.copyAttribute(app, "AXFocusedWindow", &none), AxError::NoValue);
}

TEST_F(SimDesktopTest, PortWritesChangeTheWindowWithinItsLimits)
{
    const qint32 pid = world.addApp({ .name = "Notes" });
    const quint32 wid = world.addWindow(
        pid, { .title = "N", .frame = Rect(10, 40, 500, 400), .minimumSize = Size { 300, 200 } });
    const AxElement el = world.windowElement(wid);
    EXPECT_EQ(ax.setAttribute(el, "AXPosition", AxValue::point({ 100, 60 })), AxError::Success);
    // The width of 100 is below the minimum of 300 and is raised to it, yet the call reports
    // success, so a caller has to read the size back to learn what it got. The height of 900 is
    // kept although the window then ends at 60 + 900 = 960, below the screen's 900.
    EXPECT_EQ(ax.setAttribute(el, "AXSize", AxValue::size({ 100, 900 })), AxError::Success);
    EXPECT_EQ(world.window(wid)->frame, Rect(100, 60, 300, 900));

    struct Case {
        const char* attribute;
        AxValue value;
        AxError expected;
    };
    // Writes that must be turned down: a value of the wrong kind, a coordinate that is not finite,
    // a number where a boolean is due, and an attribute the window does not have. The last one has
    // its own error, so callers can tell a bad value from a bad name.
    const Case refused[] = {
        { "AXPosition", AxValue::size({ 1, 1 }), AxError::IllegalArgument },
        { "AXPosition", AxValue::point({ qInf(), 0 }), AxError::IllegalArgument },
        { "AXSize", AxValue::text("big"), AxError::IllegalArgument },
        { "AXMinimized", AxValue::number(1), AxError::IllegalArgument },
        { "AXNoSuchThing", AxValue::boolean(true), AxError::AttributeUnsupported },
    };
    for (const Case& c : refused) {
        EXPECT_EQ(ax.setAttribute(el, c.attribute, c.value), c.expected) << c.attribute;
    }
    // Same frame as before the loop, so a refused write leaves no partial change behind.
    EXPECT_EQ(world.window(wid)->frame, Rect(100, 60, 300, 900));
}

TEST_F(SimDesktopTest, FullScreenFillsTheScreenAndLeavingPutsTheFrameBack)
{
    const qint32 pid = world.addApp({ .name = "Safari" });
    const quint32 wid = world.addWindow(pid, { .title = "S", .frame = Rect(100, 100, 800, 600) });
    const AxElement el = world.windowElement(wid);
    ASSERT_EQ(ax.setAttribute(el, "AXFullScreen", AxValue::boolean(true)), AxError::Success);
    // Full screen takes the whole 1440 x 900 frame and not just the visible 875 points that
    // zooming is limited to.
    EXPECT_EQ(world.window(wid)->frame, Rect(0, 0, 1440, 900));
    EXPECT_TRUE(world.window(wid)->fullScreen);
    ASSERT_EQ(ax.setAttribute(el, "AXFullScreen", AxValue::boolean(false)), AxError::Success);
    // The frame from before full screen was remembered, since the write that leaves it carries
    // only a boolean and no geometry.
    EXPECT_EQ(world.window(wid)->frame, Rect(100, 100, 800, 600));
}

TEST_F(SimDesktopTest, WindowButtonsActWhenPressed)
{
    const qint32 pid = world.addApp({ .name = "Notes" });
    const quint32 wid = world.addWindow(pid, { .title = "N", .frame = Rect(100, 100, 400, 300) });
    AxValue zoom;
    ASSERT_EQ(ax.copyAttribute(world.windowElement(wid), "AXZoomButton", &zoom), AxError::Success);
    // The button is an element in its own right, read from the window as an attribute and then
    // pressed. Zoom is a toggle: the first press fills the visible area, the second returns to the
    // frame held before.
    EXPECT_EQ(ax.performAction(*zoom.toElement(), "AXPress"), AxError::Success);
    EXPECT_EQ(world.window(wid)->frame, Rect(0, 25, 1440, 875));
    EXPECT_EQ(ax.performAction(*zoom.toElement(), "AXPress"), AxError::Success);
    EXPECT_EQ(world.window(wid)->frame, Rect(100, 100, 400, 300));

    EXPECT_EQ(ax.performAction(world.buttonElement(wid, "AXMinimizeButton"), "AXPress"), AxError::Success);
    EXPECT_TRUE(world.window(wid)->minimized);
    EXPECT_EQ(ax.performAction(world.buttonElement(wid, "AXCloseButton"), "AXPress"), AxError::Success);
    EXPECT_FALSE(world.window(wid).has_value());
    // The button element was fetched while the window was open. An element does not keep its
    // window alive, so once the window is closed a press on it fails as invalid.
    EXPECT_EQ(ax.performAction(*zoom.toElement(), "AXPress"), AxError::InvalidElement);
}

TEST_F(SimDesktopTest, HungApplicationCostsItsTimeOutOnTheVirtualClock)
{
    const qint32 pid = world.addApp({ .name = "Busy" });
    const quint32 wid = world.addWindow(pid, { .title = "B", .frame = Rect(0, 25, 400, 300) });
    const AxElement app = ax.applicationElement(pid);
    ax.setHung(pid, true);

    struct Case {
        const char* what;
        std::function<void()> setUp;
        AxElement el;
        double cost;
    };
    // The rows depend on their order, as timeouts set by one remain for the next. With nothing set
    // a request costs 6.0 seconds; the second row lowers that to 0.3 for the process; the third
    // gives the application element 0.25 of its own. The last row sets nothing and still costs
    // 0.3, which shows that a window does not inherit its application's timeout.
    const Case cases[] = {
        { "system default", [] {}, app, 6.0 },
        { "process-wide", [&] { ax.setMessagingTimeout(ax.systemWideElement(), 0.3); }, app, 0.3 },
        { "element's own", [&] { ax.setMessagingTimeout(app, 0.25); }, app, 0.25 },
        { "window keeps the process-wide", [] {}, world.windowElement(wid), 0.3 },
    };
    for (const Case& c : cases) {
        c.setUp();
        // The cost is the difference between two readings because the virtual clock keeps running
        // on from row to row.
        const double before = sim.scheduler().now();
        AxValue v;
        EXPECT_EQ(ax.copyAttribute(c.el, "AXTitle", &v), AxError::CannotComplete) << c.what;
        EXPECT_DOUBLE_EQ(sim.scheduler().now() - before, c.cost) << c.what;
    }
    QList<AxValue> values;
    const double before = sim.scheduler().now();
    // Two attributes in one request cost a single timeout, 0.3 and not 0.6, which is what makes a
    // batched read cheaper against a slow application.
    EXPECT_EQ(ax.copyAttributes(world.windowElement(wid), { "AXTitle", "AXSize" }, &values),
        AxError::CannotComplete);
    EXPECT_DOUBLE_EQ(sim.scheduler().now() - before, 0.3);

    ax.setHung(pid, false);
    AxValue title;
    EXPECT_EQ(ax.copyAttribute(app, "AXTitle", &title), AxError::Success);
    EXPECT_EQ(title.toText(), "Busy");
}

TEST_F(SimDesktopTest, InjectedFaultsAnswerInPlaceOfTheWorld)
{
    const qint32 pid = world.addApp({ .name = "Odd" });
    const quint32 wid = world.addWindow(pid, { .title = "O", .frame = Rect(0, 25, 400, 300) });
    const AxElement el = world.windowElement(wid);
    AxValue v;
    QList<AxValue> values;

    // The fault is bound to one attribute of one element, so the AXSize read below still gets its
    // real answer.
    ax.injectError(el, "AXTitle", AxError::CannotComplete);
    EXPECT_EQ(ax.copyAttribute(el, "AXTitle", &v), AxError::CannotComplete);
    EXPECT_EQ(ax.copyAttribute(el, "AXSize", &v), AxError::Success);
    // A batch succeeds as a whole even when one attribute fails. The error takes that attribute's
    // place in the list, here index 1, so the values stay lined up with the names asked for.
    ASSERT_EQ(ax.copyAttributes(el, { "AXSize", "AXTitle" }, &values), AxError::Success);
    EXPECT_EQ(values[1], AxValue::error(AxError::CannotComplete));

    // Fails the entire batch call, in contrast to the fault above that showed up as a single
    // entry.
    ax.failCopyAttributes(el, AxError::Failure);
    EXPECT_EQ(ax.copyAttributes(el, { "AXSize" }, &values), AxError::Failure);
    ax.clearFaults();
    // Cuts the answer to one value for two names while still reporting success, so code that reads
    // a batch has to check the size before it indexes.
    ax.shortenCopyAttributes(el, 1);
    ASSERT_EQ(ax.copyAttributes(el, { "AXSize", "AXTitle" }, &values), AxError::Success);
    EXPECT_EQ(values.size(), 1);
    ax.clearFaults();

    // Reading the window number is a call of its own with no attribute name, so this constant
    // serves as the key under which its fault is filed.
    ax.injectError(el, SimAccessibility::kWindowNumber, AxError::Failure);
    quint32 number = 0;
    EXPECT_EQ(ax.windowNumber(el, &number), AxError::Failure);
    ax.injectError(el, QString(), AxError::InvalidElement);
    EXPECT_EQ(ax.copyAttribute(el, "AXSize", &v), AxError::InvalidElement);

    // Two ways of lacking a value with two different answers: a removed attribute is unsupported,
    // while one that exists but holds an empty value reports NoValue.
    world.removeAttribute(wid, "AXSubrole");
    world.setAttribute(wid, "AXDocument", AxValue());
    // Faults are answered ahead of the world, so they have to go before the changes just made can
    // be seen through the port.
    ax.clearFaults();
    EXPECT_EQ(ax.copyAttribute(el, "AXSubrole", &v), AxError::AttributeUnsupported);
    EXPECT_EQ(ax.copyAttribute(el, "AXDocument", &v), AxError::NoValue);
    EXPECT_EQ(ax.windowNumber(el, &number), AxError::Success);
    EXPECT_EQ(number, wid);
}

TEST_F(SimDesktopTest, UntrustedProcessGetsApiDisabledEverywhere)
{
    const qint32 pid = world.addApp({ .name = "Mail" });
    const quint32 wid = world.addWindow(pid, { .title = "M", .frame = Rect(0, 25, 400, 300) });
    // Trust is withdrawn only after staging. SimWorld goes on working without it, which is why the
    // test can still obtain elements and inspect the window.
    ax.setTrusted(false);
    AxValue v;
    QList<AxValue> values;
    quint32 number;
    AxElement hit;
    EXPECT_FALSE(ax.isProcessTrusted());
    EXPECT_EQ(ax.copyAttribute(world.windowElement(wid), "AXTitle", &v), AxError::ApiDisabled);
    EXPECT_EQ(ax.copyAttributes(world.windowElement(wid), { "AXTitle" }, &values), AxError::ApiDisabled);
    EXPECT_EQ(ax.setAttribute(world.windowElement(wid), "AXMinimized", AxValue::boolean(true)),
        AxError::ApiDisabled);
    EXPECT_EQ(ax.performAction(world.windowElement(wid), "AXRaise"), AxError::ApiDisabled);
    EXPECT_EQ(ax.windowNumber(world.windowElement(wid), &number), AxError::ApiDisabled);
    EXPECT_EQ(ax.elementAtPosition(ax.systemWideElement(), { 10, 30 }, &hit), AxError::ApiDisabled);
    // The refused write did not reach the window behind the caller's back.
    EXPECT_FALSE(world.window(wid)->minimized);
    ax.promptForTrust();
    EXPECT_EQ(ax.promptCount(), 1);
}

TEST_F(SimDesktopTest, EveryRequestCountsOnceAndPerApplication)
{
    const qint32 a = world.addApp({ .name = "A" });
    const qint32 b = world.addApp({ .name = "B" });
    const quint32 wa = world.addWindow(a, { .title = "a", .frame = Rect(0, 25, 400, 300) });
    const quint32 wb = world.addWindow(b, { .title = "b", .frame = Rect(500, 25, 400, 300) });
    AxValue v;
    QList<AxValue> values;
    quint32 number;
    qint32 pid;
    AxElement hit;
    // Application a is charged 2 requests: this read and the batch below, which counts once
    // despite its three attributes. Application b is charged 3: the write, the action and the
    // window number. Asking for a pid and setting a timeout add nothing, which leaves a total of
    // 5.
    ax.copyAttribute(world.windowElement(wa), "AXTitle", &v);
    ax.copyAttributes(world.windowElement(wa), { "AXTitle", "AXSize", "AXPosition" }, &values);
    ax.setAttribute(world.windowElement(wb), "AXPosition", AxValue::point({ 0, 0 }));
    ax.performAction(world.windowElement(wb), "AXRaise");
    ax.windowNumber(world.windowElement(wb), &number);
    ax.pid(world.windowElement(wb), &pid);
    ax.setMessagingTimeout(ax.applicationElement(a), 0.25);
    EXPECT_EQ(ax.requests(), 5u);
    EXPECT_EQ(ax.requests(a), 2u);
    EXPECT_EQ(ax.requests(b), 3u);
    ax.elementAtPosition(ax.systemWideElement(), { 10, 30 }, &hit);
    EXPECT_EQ(ax.requests(), 6u);
    ax.resetRequests();
    EXPECT_EQ(ax.requests(), 0u);
}

TEST_F(SimDesktopTest, ElementAtPositionFindsTheFrontVisibleWindow)
{
    const qint32 a = world.addApp({ .name = "A" });
    const quint32 under = world.addWindow(a, { .title = "under", .frame = Rect(0, 25, 400, 300) });
    const quint32 over = world.addWindow(a, { .title = "over", .frame = Rect(200, 25, 400, 300) });
    AxElement hit;
    // The point lies in both windows, as x = 250 falls within 0 to 400 and within 200 to 600. The
    // one added last is in front and wins.
    ASSERT_EQ(ax.elementAtPosition(ax.systemWideElement(), { 250, 100 }, &hit), AxError::Success);
    EXPECT_EQ(hit, world.windowElement(over));
    // A minimised window no longer catches the point, so the search goes on to the window beneath.
    world.setAttribute(over, "AXMinimized", AxValue::boolean(true));
    ASSERT_EQ(ax.elementAtPosition(ax.systemWideElement(), { 250, 100 }, &hit), AxError::Success);
    EXPECT_EQ(hit, world.windowElement(under));
    EXPECT_EQ(ax.elementAtPosition(ax.systemWideElement(), { 1000, 800 }, &hit), AxError::NoValue);
}

TEST_F(SimDesktopTest, NotificationsArriveOnTheMainQueueForThoseWhoListened)
{
    QStringList seen;
    // Subscribes to one event and notes it as "name:application", with "-" when no application
    // comes with it. The inner lambda holds its own copy of name, because the caller's temporary
    // string is gone by the time the event is delivered.
    auto listen = [&](WorkspaceEvent e, const QString& name) {
        return sim.workspace().observe(e, [&seen, name](const AppRef& app) {
            seen.append(name + ":" + (app ? app->localizedName().value_or("?") : QString("-")));
        });
    };
    // Launched before anybody listens, so no "launch:Early" may turn up later: earlier events are
    // not replayed to new observers.
    const qint32 early = world.addApp({ .name = "Early" });
    listen(WorkspaceEvent::DidLaunchApplication, "launch");
    listen(WorkspaceEvent::DidActivateApplication, "activate");
    listen(WorkspaceEvent::DidTerminateApplication, "terminate");
    const ObserverId hides = listen(WorkspaceEvent::DidHideApplication, "hide");
    sim.screens().observeChanges([&] { seen.append("screens"); });

    const qint32 mail = world.addApp({ .name = "Mail" });
    world.setFrontmost(mail);
    world.setFrontmost(mail); // already in front: nothing more
    // Taken away before the application is hidden, so the expected list has no "hide" entry.
    sim.workspace().removeObserver(hides);
    world.hideApp(early);
    world.setScreens({ ScreenInfo { Rect(0, 0, 1000, 700), Rect(0, 0, 1000, 675), 1, "Small", 1 } });
    world.quitApp(mail);
    // World changes only queue their notifications. Code under test must not count on hearing of a
    // change before the call that made it returns.
    EXPECT_TRUE(seen.isEmpty());
    sim.scheduler().runPending();
    // One order holds across both ports: the screen change sits between the workspace events just
    // where it happened. Mail's name can still be read in its terminate event, although it had
    // quit before delivery.
    EXPECT_EQ(seen, QStringList({ "launch:Mail", "activate:Mail", "screens", "terminate:Mail" }));
}

TEST_F(SimDesktopTest, QuittingKillsTheApplicationsElementsButNotItsObject)
{
    const qint32 pid = world.addApp({ .name = "Mail", .bundleIdentifier = "com.apple.mail" });
    const quint32 wid = world.addWindow(pid, { .title = "Inbox", .frame = Rect(0, 25, 400, 300) });
    // Held across the quit on purpose. The object survives with its name and reports itself
    // terminated, while accessibility elements of the same application turn invalid and a lookup
    // by pid finds nothing.
    const AppRef app = sim.workspace().applicationWithPid(pid);
    world.setFrontmost(pid);
    ASSERT_TRUE(app->isActive());
    world.quitApp(pid);
    AxValue v;
    EXPECT_EQ(ax.copyAttribute(world.windowElement(wid), "AXTitle", &v), AxError::InvalidElement);
    EXPECT_EQ(ax.copyAttribute(ax.applicationElement(pid), "AXWindows", &v), AxError::InvalidElement);
    EXPECT_TRUE(app->isTerminated());
    EXPECT_FALSE(app->isActive());
    EXPECT_EQ(app->localizedName(), "Mail");
    EXPECT_EQ(sim.workspace().applicationWithPid(pid), nullptr);
    EXPECT_EQ(sim.workspace().frontmostApplication(), nullptr);
}

TEST_F(SimDesktopTest, RunningApplicationActionsChangeTheWorld)
{
    const qint32 mail = world.addApp({ .name = "Mail" });
    const qint32 stubborn = world.addApp({ .name = "Stubborn", .ignoresTerminate = true });
    world.addWindow(mail, { .title = "Inbox", .frame = Rect(0, 25, 400, 300) });
    const AppRef m = world.runningApp(mail);
    const AppRef s = world.runningApp(stubborn);
    EXPECT_TRUE(m->activate());
    EXPECT_EQ(sim.workspace().frontmostApplication(), m);
    EXPECT_TRUE(m->hide());
    EXPECT_TRUE(m->isHidden());
    // Hiding the front application leaves nobody in front. Stubborn is still running but is not
    // promoted in its place.
    EXPECT_EQ(sim.workspace().frontmostApplication(), nullptr);
    EXPECT_TRUE(m->unhide());
    EXPECT_FALSE(m->isHidden());
    // True means that the request was delivered, not that the application has quit. One that
    // ignores it keeps running until forceTerminate(), so callers need to check isTerminated().
    EXPECT_TRUE(s->terminate());
    EXPECT_FALSE(s->isTerminated());
    EXPECT_TRUE(s->forceTerminate());
    EXPECT_TRUE(s->isTerminated());
    EXPECT_FALSE(s->activate());
}

TEST(SimDesktop, ApplicationObjectsOutliveTheDesktop)
{
    AppRef kept;
    {
        SimDesktop sim;
        // The reference is carried out of the block that destroys the desktop. Its name must
        // remain readable, and activate() must report failure, having no world left to act on.
        kept = sim.world().runningApp(sim.world().addApp({ .name = "Mail" }));
    }
    EXPECT_EQ(kept->localizedName(), "Mail");
    EXPECT_FALSE(kept->activate());
}

TEST_F(SimDesktopTest, HotKeysRunTheirHandlerUnlessAnotherProgramOwnsTheChord)
{
    SimHotKeys& keys = sim.hotKeys();
    int left = 0;
    const quint64 controlOption = 0x40000 | 0x80000;
    const HotKeyId id = keys.registerHotKey(123, controlOption, [&] { ++left; });
    EXPECT_NE(id, 0u);
    EXPECT_TRUE(keys.press(123, controlOption));
    // Only one of the two modifier bits is held. The chord has to match in full, so no handler
    // runs and the count stays at 1.
    EXPECT_FALSE(keys.press(123, 0x40000));
    EXPECT_EQ(left, 1);

    keys.takeChord(124, controlOption);
    QString error;
    // A chord owned by another program yields 0 in place of an id, with the reason put into error.
    // Since 0 means failure, a successful registration must never return it, as checked above.
    EXPECT_EQ(keys.registerHotKey(
                  124, controlOption, [] {}, &error),
        0u);
    EXPECT_FALSE(error.isEmpty());
    keys.unregisterHotKey(id);
    EXPECT_FALSE(keys.press(123, controlOption));
    EXPECT_EQ(left, 1);
}

TEST_F(SimDesktopTest, CatalogueSortsByNameAndLaunchesIntoTheWorld)
{
    SimAppCatalogue& cat = sim.catalogue();
    cat.add({ "/Applications/zoom.app", "zoom", "us.zoom" });
    cat.add({ "/Applications/Maps.app", "Maps", "com.apple.Maps" });
    // Shares its bundle identifier with the entry before it. Four entries go in and three come
    // out, the copy added first being the one listed.
    cat.add({ "/System/Applications/Maps.app", "Maps (system)", "com.apple.Maps" });
    cat.add({ "/Applications/Calendar.app", "Calendar", "com.apple.iCal" });
    QStringList names;
    for (const InstalledApp& a : cat.installedApplications()) {
        names.append(a.name);
    }
    EXPECT_EQ(names, QStringList({ "Calendar", "Maps", "zoom" }));

    EXPECT_TRUE(cat.isApplication("/Applications/Maps.app"));
    EXPECT_FALSE(cat.isApplication("/Applications/Nothing.app"));
    EXPECT_FALSE(cat.isApplication("/Applications"));
    QTemporaryDir dir;
    // A folder on disk ending in .app counts as an application without having been added to the
    // catalogue. Its name is taken from the folder, without the suffix.
    ASSERT_TRUE(QDir(dir.path()).mkdir("Tool.app"));
    EXPECT_TRUE(cat.isApplication(dir.filePath("Tool.app")));
    EXPECT_EQ(cat.application(dir.filePath("Tool.app"))->name, "Tool");

    ASSERT_TRUE(cat.launch("/Applications/Maps.app"));
    const AppRef maps = sim.workspace().frontmostApplication();
    ASSERT_NE(maps, nullptr);
    EXPECT_EQ(maps->bundlePath(), "/Applications/Maps.app");
    // Launching an application that already runs starts no second copy, so the running list stays
    // at one.
    ASSERT_TRUE(cat.launch("/Applications/Maps.app"));
    EXPECT_EQ(sim.workspace().runningApplications().size(), 1);

    cat.setLaunchFails("/Applications/zoom.app");
    EXPECT_FALSE(cat.launch("/Applications/zoom.app"));
    EXPECT_FALSE(cat.launch("/Applications/Nothing.app"));
    EXPECT_EQ(sim.workspace().runningApplications().size(), 1);
}

TEST_F(SimDesktopTest, LoginItemsAndLogKeepWhatTheyWereTold)
{
    QString error;
    EXPECT_EQ(sim.loginItems().status(), LoginItems::Status::NotRegistered);
    EXPECT_TRUE(sim.loginItems().registerMainApp(&error));
    EXPECT_EQ(sim.loginItems().status(), LoginItems::Status::Enabled);
    // From here on the change is refused with this text. The status must stay Enabled, since a
    // failed call may not alter what was registered.
    sim.loginItems().setFailure(QStringLiteral("Operation not permitted"));
    EXPECT_FALSE(sim.loginItems().unregisterMainApp(&error));
    EXPECT_EQ(error, "Operation not permitted");
    EXPECT_EQ(sim.loginItems().status(), LoginItems::Status::Enabled);

    sim.log().log("first");
    sim.log().log("second");
    EXPECT_EQ(sim.log().lines(), QStringList({ "first", "second" }));
}

TEST_F(SimDesktopTest, DemoWorldLoads)
{
    QString error;
    ASSERT_TRUE(sim.loadWorld(sim.appInfo().resourceFolder() + "/demo-world.json", &error))
        << error.toStdString();
    const QList<AppRef> apps = sim.workspace().runningApplications();
    // The counts here and at the end are lower limits, so the demo file can gain applications and
    // windows without breaking the test.
    ASSERT_GE(apps.size(), 3);
    ASSERT_NE(sim.workspace().frontmostApplication(), nullptr);
    EXPECT_FALSE(sim.catalogue().installedApplications().isEmpty());
    int windows = 0;
    for (const AppRef& app : apps) {
        windows += int(world.windowsOf(app->processIdentifier()).size());
    }
    EXPECT_GE(windows, 5);
}

TEST_F(SimDesktopTest, WorldFileOrdersWindowsAsWritten)
{
    QTemporaryDir dir;
    QFile f(dir.filePath("w.json"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(R"({
      "screens": [ { "frame": [0, 0, 1000, 700] }, { "frame": [1000, 0, 800, 600], "visibleFrame": [1000, 0, 800, 580] } ],
      "apps": [
        { "name": "Front", "bundlePath": "/Applications/Front.app", "icon": "#ff8000",
          "windows": [ { "title": "F1", "frame": [0, 25, 300, 200] }, { "title": "F2", "frame": [10, 25, 300, 200], "minimized": true } ] },
        { "name": "Back", "policy": "accessory", "windows": [ { "title": "B1", "frame": [0, 25, 300, 200], "subrole": null } ] }
      ],
      "frontmost": "Front"
    })");
    // Closing writes out buffered data, without which loadWorld() could read an incomplete file.
    f.close();
    QString error;
    ASSERT_TRUE(sim.loadWorld(f.fileName(), &error)) << error.toStdString();
    const QList<ScreenInfo> screens = sim.screens().screens();
    ASSERT_EQ(screens.size(), 2);
    // The file gives no visible frame for this screen, so 25 points are taken off its height: 700
    // - 25 = 675. The second screen states its own, 580, which is used as written.
    EXPECT_EQ(screens[0].visibleFrame, Rect(0, 0, 1000, 675));
    EXPECT_EQ(screens[1].visibleFrame, Rect(1000, 0, 800, 580));
    QStringList titles;
    for (quint32 wid : world.frontToBack()) {
        titles.append(world.window(wid)->title);
    }
    // The file lists windows from front to back, the reverse of repeated addWindow() calls, where
    // the latest ends up on top. The minimised F2 keeps its place in the stack.
    EXPECT_EQ(titles, QStringList({ "F1", "F2", "B1" }));
    const AppRef front = sim.workspace().frontmostApplication();
    ASSERT_NE(front, nullptr);
    EXPECT_EQ(front->localizedName(), "Front");
    EXPECT_FALSE(front->icon().isNull());
    // A null in the file takes the attribute away, whereas leaving the key out would not say so.
    EXPECT_EQ(world.window(world.frontToBack().last())->subrole, std::nullopt);
    EXPECT_EQ(sim.workspace().runningApplications()[1]->activationPolicy(), ActivationPolicy::Accessory);
    // An application with a bundle path in the world file is entered in the catalogue too, so it
    // can be found there without a separate add().
    EXPECT_TRUE(sim.catalogue().isApplication("/Applications/Front.app"));
}

TEST_F(SimDesktopTest, BadWorldFilesAreRefusedAndChangeNothing)
{
    struct Case {
        const char* content;
        // Text that the error must contain. In most rows it includes the path to the bad value,
        // such as apps[1].name for the second application, so whoever wrote the file can find the
        // spot.
        const char* complaint;
    };
    const Case cases[] = {
        { "{ \"apps\": [ ", "not JSON" },
        { "[1, 2]", "object expected" },
        { R"({ "apps": [ { "name": "A" }, { "windows": [] } ] })", "apps[1].name: missing" },
        { R"({ "apps": [ { "name": "A", "windows": [ { "title": "t", "frame": [0, 0, 10] } ] } ] })",
            "apps[0].windows[0].frame" },
        { R"({ "apps": [ { "name": "A", "policy": "sometimes" } ] })", "apps[0].policy" },
        { R"({ "apps": [ { "name": "A", "hidden": "yes" } ] })", "apps[0].hidden" },
        { R"({ "apps": [ { "name": "A", "icon": "#nonsense" } ] })", "apps[0].icon" },
        { R"({ "screens": [ { "frame": [0, 0, "wide", 10] } ] })", "screens[0].frame" },
        { R"({ "apps": [ { "name": "A" } ], "frontmost": "B" })", "frontmost" },
        // Numbers no desktop or display can have: refused, never converted out of range.
        { R"({ "desktop": 1e300 })", "desktop.desktop: whole number" },
        { R"({ "desktop": 2.5 })", "desktop.desktop: whole number" },
        { R"({ "apps": [ { "name": "A", "windows": [ { "frame": [0, 0, 9, 9], "desktop": -1e20 } ] } ] })",
            "apps[0].windows[0].desktop: whole number" },
        { R"({ "screens": [ { "frame": [0, 0, 9, 9], "displayNumber": -1 } ] })",
            "screens[0].displayNumber: whole number" },
    };
    QTemporaryDir dir;
    for (const Case& c : cases) {
        QFile f(dir.filePath("bad.json"));
        // Every row reuses the same file, so it is truncated or the tail of a longer earlier row
        // would spoil a shorter one.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(c.content);
        f.close();
        QString error;
        EXPECT_FALSE(sim.loadWorld(f.fileName(), &error)) << c.content;
        EXPECT_TRUE(error.contains(c.complaint)) << error.toStdString() << " / " << c.complaint;
    }
    // Several rows hold a valid application "A" ahead of the mistake, and still none was added.
    // Loading therefore has to check the whole file before it touches the world.
    EXPECT_TRUE(sim.workspace().runningApplications().isEmpty());
    EXPECT_EQ(sim.screens().screens().size(), 1);
    QString error;
    EXPECT_FALSE(sim.loadWorld(dir.filePath("missing.json"), &error));
    EXPECT_FALSE(error.isEmpty());
}

// What a peer that shows windows is told: each window once per burst with everything that
// changed of it, and what concerns an application as a whole by application.
TEST_F(SimDesktopTest, WindowChangesAreReportedWindowByWindowOncePerBurst)
{
    const qint32 mail = world.addApp({ .name = "Mail" });
    const qint32 notes = world.addApp({ .name = "Notes" });
    const quint32 a = world.addWindow(mail, { .title = "a", .frame = Rect(0, 0, 400, 300) });
    const quint32 b = world.addWindow(mail, { .title = "b", .frame = Rect(0, 0, 400, 300) });
    const quint32 n = world.addWindow(notes, { .title = "n", .frame = Rect(0, 0, 400, 300) });
    QList<WindowReport> reports;
    const auto id = sim.workspace().observeWindowReports([&](const WindowReport& r) { reports.append(r); });
    ASSERT_TRUE(id);
    // Delivers anything the staging above left queued, so that the first step sees only its own
    // change.
    sim.scheduler().runPending();
    reports.clear();
    // Fetched up front because b is closed in one of the steps, and its element is still needed as
    // the key under which the loss is reported.
    const AxElement ea = world.windowElement(a), eb = world.windowElement(b), en = world.windowElement(n);

    struct Step {
        const char* what;
        std::function<void()> change;
        QHash<AxElement, WindowChanges> windows;
        QList<qint32> applications;
    };
    // The steps build on one another in a single world. In the second, three changes to two
    // windows make one report, with the title and the move of a joined in one entry. Hiding an
    // application names only the application and none of its windows.
    const Step steps[] = {
        { "a new title", [&] { world.setAttribute(a, AxName::title, AxValue::text("a2")); },
            { { ea, WindowChange::Title } }, {} },
        { "a title and a move of one window, a minimise of another",
            [&] {
                world.setAttribute(a, AxName::title, AxValue::text("a3"));
                world.setAttribute(a, AxName::position, AxValue::point(Point { 5, 5 }));
                ax.setAttribute(en, AxName::minimized, AxValue::boolean(true));
            },
            { { ea, WindowChange::Title | WindowChange::Geometry }, { en, WindowChange::State } }, {} },
        { "a window closed", [&] { world.closeWindow(b); }, { { eb, WindowChange::Gone } }, {} },
        { "an application hidden", [&] { world.hideApp(notes); }, {}, { notes } },
        { "a new icon", [&] { world.changeWindowIcon(a); }, { { ea, WindowChange::Icon } }, {} },
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.change();
        EXPECT_TRUE(reports.isEmpty());
        sim.scheduler().runPending();
        // Must be an ASSERT, as first() below needs an entry. The whole hash is then compared, so
        // a report about an unrelated window fails the step too.
        ASSERT_EQ(reports.size(), 1);
        EXPECT_EQ(reports.first().windows, step.windows);
        EXPECT_EQ(reports.first().applications, step.applications);
        reports.clear();
    }
    // Opened in an application that was hidden two steps earlier, and reported all the same. Only
    // this window's entry is looked up; a missing one would give empty flags and fail the
    // comparison.
    const quint32 opened = world.addWindow(notes, { .title = "o", .frame = Rect(0, 0, 400, 300) });
    sim.scheduler().runPending();
    ASSERT_EQ(reports.size(), 1);
    EXPECT_EQ(
        reports.first().windows.value(world.windowElement(opened)), WindowChanges(WindowChange::Opened));

    // Once removed, the observer hears nothing more.
    reports.clear();
    sim.workspace().removeObserver(*id);
    world.setAttribute(a, AxName::title, AxValue::text("a4"));
    sim.scheduler().runPending();
    EXPECT_TRUE(reports.isEmpty());
}

// A window that asks for attention, or stops, is told with what it does now; asking again what it
// asks already is no news.
TEST_F(SimDesktopTest, AttentionIsReportedWithWhetherTheWindowAsksNow)
{
    const qint32 mail = world.addApp({ .name = "Mail" });
    const quint32 a = world.addWindow(mail, { .title = "a", .frame = Rect(0, 0, 400, 300) });
    const quint32 b = world.addWindow(mail, { .title = "b", .frame = Rect(0, 0, 400, 300) });
    QList<WindowReport> reports;
    const auto id = sim.workspace().observeWindowReports([&](const WindowReport& r) { reports.append(r); });
    ASSERT_TRUE(id);
    sim.scheduler().runPending();
    reports.clear();
    const AxElement ea = world.windowElement(a), eb = world.windowElement(b);

    const struct {
        const char* what;
        quint32 window;
        bool asking;
        QHash<AxElement, WindowChanges> windows;
        // Holds the windows that this report says are asking, not all that are. When b starts, a
        // is still asking but is absent because nothing changed for it; when a stops, the set is
        // empty though b goes on asking.
        QSet<AxElement> askingNow;
    } steps[] = {
        { "a asks", a, true, { { ea, WindowChange::Attention } }, { ea } },
        { "a asks again", a, true, {}, {} },
        { "b asks too", b, true, { { eb, WindowChange::Attention } }, { eb } },
        { "a stops", a, false, { { ea, WindowChange::Attention } }, {} },
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        world.setAttention(step.window, step.asking);
        sim.scheduler().runPending();
        // A step without news must bring no report at all, not one with empty contents.
        if (step.windows.isEmpty()) {
            EXPECT_TRUE(reports.isEmpty());
        } else {
            ASSERT_EQ(reports.size(), 1);
            EXPECT_EQ(reports.first().windows, step.windows);
            EXPECT_EQ(reports.first().asking, step.askingNow);
        }
        // Checked in the silent step as well, so the world's own state is known to be right even
        // when nobody is told.
        EXPECT_EQ(world.window(step.window)->asking, step.asking);
        reports.clear();
    }
    // The callback writes to the local list, which is destroyed at the end of the test, before the
    // fixture's desktop is.
    sim.workspace().removeObserver(*id);
}
