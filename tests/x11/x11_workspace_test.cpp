#include "x11_support.h"

#include "platform/port/accessibility.h"
#include "platform/port/workspace.h"
#include "platform/x11/x11_platform.h"

#include <QFileInfo>

#include <csignal>

namespace {

AppRef appOfPid(Workspace& ws, qint32 pid)
{
    for (const AppRef& a : ws.runningApplications()) {
        if (a->processIdentifier() == pid) {
            return a;
        }
    }
    return nullptr;
}

} // namespace

TEST(X11Workspace, anXtermIsARunningApplicationNamedByItsDesktopEntry)
{
    SKIP_WITHOUT_RIG();
    auto backend = openBackend();
    ASSERT_TRUE(backend);
    pid_t pid = 0;
    ASSERT_NE(startWindow({ "xterm" }, &pid), 0u);
    Workspace& ws = backend->workspace();
    AppRef app;
    ASSERT_TRUE(waitUntil([&] { return (app = appOfPid(ws, pid)) != nullptr; }));
    EXPECT_EQ(app->bundleIdentifier(), QStringLiteral("debian-xterm"));
    EXPECT_EQ(app->bundlePath(), QStringLiteral("/usr/share/applications/debian-xterm.desktop"));
    EXPECT_EQ(app->localizedName(), QStringLiteral("XTerm"));
    EXPECT_EQ(app->activationPolicy(), ActivationPolicy::Regular);
    EXPECT_FALSE(app->isTerminated());
    EXPECT_FALSE(app->icon().isNull()) << "the entry's Icon=mini.xterm is in the pixmaps folder";
    // The same object while it runs, so that callers may keep it.
    EXPECT_EQ(ws.applicationWithPid(pid), app);
}

TEST(X11Workspace, twoXtermsAreTwoApplicationsWithOneIdentifier)
{
    SKIP_WITHOUT_RIG();
    auto backend = openBackend();
    ASSERT_TRUE(backend);
    pid_t a = 0, b = 0;
    ASSERT_NE(startWindow({ "xterm" }, &a), 0u);
    ASSERT_NE(startWindow({ "xterm" }, &b), 0u);
    Workspace& ws = backend->workspace();
    ASSERT_TRUE(waitUntil([&] { return appOfPid(ws, a) && appOfPid(ws, b); }));
    EXPECT_NE(appOfPid(ws, a), appOfPid(ws, b));
    EXPECT_EQ(appOfPid(ws, a)->bundleIdentifier(), appOfPid(ws, b)->bundleIdentifier());
    // Launch order.
    const QList<AppRef> apps = ws.runningApplications();
    qsizetype ia = -1, ib = -1;
    for (qsizetype i = 0; i < apps.size(); ++i) {
        ia = apps[i]->processIdentifier() == a ? i : ia;
        ib = apps[i]->processIdentifier() == b ? i : ib;
    }
    EXPECT_LT(ia, ib);
}

TEST(X11Workspace, aWindowWithoutItsPidIsGroupedByTheServersWord)
{
    SKIP_WITHOUT_RIG();
    auto backend = openBackend();
    ASSERT_TRUE(backend);
    pid_t pid = 0;
    const quint32 w = startWindow({ "xeyes" }, &pid);
    ASSERT_NE(w, 0u);
    ASSERT_EQ(xprop(w, QStringLiteral("_NET_WM_PID")), QString()) << "xeyes sets no _NET_WM_PID";
    AppRef app;
    ASSERT_TRUE(waitUntil([&] { return (app = appOfPid(backend->workspace(), pid)) != nullptr; }));
    // No desktop entry: the class stands in.
    EXPECT_EQ(app->bundleIdentifier(), QStringLiteral("wmclass:XEyes"));
    EXPECT_EQ(app->localizedName(), QStringLiteral("XEyes"));
    EXPECT_EQ(app->bundlePath(), std::nullopt);
}

TEST(X11Workspace, frontmostIsTheOwnerOfTheActiveWindowAndActivationMovesIt)
{
    SKIP_WITHOUT_RIG();
    auto backend = openBackend();
    ASSERT_TRUE(backend);
    pid_t a = 0, b = 0;
    const quint32 wa = startWindow({ "xterm" }, &a);
    const quint32 wb = startWindow({ "xterm" }, &b);
    ASSERT_TRUE(wa && wb);
    Workspace& ws = backend->workspace();
    ASSERT_TRUE(waitUntil([&] { return activeWindow() == wb; })) << "openbox focuses new windows";
    ASSERT_TRUE(waitUntil(
        [&] { return ws.frontmostApplication() && ws.frontmostApplication()->processIdentifier() == b; }));
    QList<qint32> activated;
    ws.observe(WorkspaceEvent::DidActivateApplication,
        [&](const AppRef& app) { activated << app->processIdentifier(); });

    AppRef first = appOfPid(ws, a);
    ASSERT_TRUE(first);
    EXPECT_FALSE(first->isActive());
    EXPECT_TRUE(first->activate());
    EXPECT_TRUE(waitUntil([&] { return activeWindow() == wa; }));
    EXPECT_TRUE(waitUntil([&] { return activated.contains(a); }));
    EXPECT_TRUE(first->isActive());
}

TEST(X11Workspace, launchAndTerminationAreToldOnTheMainQueue)
{
    SKIP_WITHOUT_RIG();
    auto backend = openBackend();
    ASSERT_TRUE(backend);
    Workspace& ws = backend->workspace();
    QList<qint32> launched, terminated;
    ws.observe(WorkspaceEvent::DidLaunchApplication,
        [&](const AppRef& app) { launched << app->processIdentifier(); });
    ws.observe(WorkspaceEvent::DidTerminateApplication, [&](const AppRef& app) {
        terminated << app->processIdentifier();
        EXPECT_TRUE(app->isTerminated());
    });
    pid_t pid = 0;
    ASSERT_NE(startWindow({ "xterm" }, &pid), 0u);
    EXPECT_TRUE(waitUntil([&] { return launched.contains(pid); }));
    AppRef app = ws.applicationWithPid(pid);
    ASSERT_TRUE(app);
    // terminate: every window is asked to close; xterm then ends.
    EXPECT_TRUE(app->terminate());
    EXPECT_TRUE(waitUntil([&] { return terminated.contains(pid); }));
    EXPECT_TRUE(waitUntil([&] { return rig().clientEnded(pid); }));
    EXPECT_TRUE(app->isTerminated());
    EXPECT_EQ(ws.applicationWithPid(pid), nullptr);
}

TEST(X11Workspace, hideMinimisesEveryWindowAndUnhideBringsThemBack)
{
    SKIP_WITHOUT_RIG();
    auto backend = openBackend();
    ASSERT_TRUE(backend);
    pid_t pid = 0;
    const quint32 w = startWindow({ "xterm" }, &pid);
    ASSERT_NE(w, 0u);
    AppRef app;
    ASSERT_TRUE(waitUntil([&] { return (app = backend->workspace().applicationWithPid(pid)) != nullptr; }));
    EXPECT_FALSE(app->isHidden());
    EXPECT_TRUE(app->hide());
    EXPECT_TRUE(waitUntil([&] { return isMinimised(w); }));
    EXPECT_TRUE(app->isHidden());
    EXPECT_TRUE(app->unhide());
    EXPECT_TRUE(waitUntil([&] { return !isMinimised(w); }));
    EXPECT_FALSE(app->isHidden());
}

TEST(X11Workspace, forceTerminateKillsTheLocalProcessOnly)
{
    SKIP_WITHOUT_RIG();
    auto backend = openBackend();
    ASSERT_TRUE(backend);
    pid_t pid = 0;
    const quint32 w = startWindow({ "xterm" }, &pid);
    ASSERT_NE(w, 0u);
    AppRef app;
    ASSERT_TRUE(waitUntil([&] { return (app = backend->workspace().applicationWithPid(pid)) != nullptr; }));

    // A window that claims another process of this machine is not believed: the X server says
    // which process owns it, and the claimed one lives on.
    const pid_t bystander = rig().startClient({ "sleep", "60" });
    ASSERT_GT(bystander, 0);
    const quint32 lw = startWindow({ "xterm" });
    ASSERT_NE(lw, 0u);
    rig().run({ "xprop", "-id", std::to_string(lw), "-f", "_NET_WM_PID", "32c", "-set", "_NET_WM_PID",
        std::to_string(bystander) });
    AppRef claimed;
    ASSERT_TRUE(
        waitUntil([&] { return (claimed = backend->workspace().applicationWithPid(bystander)) != nullptr; }));
    EXPECT_FALSE(claimed->forceTerminate());
    settle(100);
    EXPECT_FALSE(rig().clientEnded(bystander));

    EXPECT_TRUE(app->forceTerminate());
    EXPECT_TRUE(waitUntil([&] { return rig().clientEnded(pid); }));
}
