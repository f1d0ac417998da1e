#include "x11_support.h"

#include "platform/port/accessibility.h"
#include "platform/port/workspace.h"
#include "platform/x11/x11_platform.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QRegularExpression>
#include <QThread>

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

struct X11Workspace : ::testing::Test {
    std::unique_ptr<X11Backend> backend;

    void SetUp() override
    {
        SKIP_WITHOUT_RIG();
        backend = openBackend();
        ASSERT_TRUE(backend);
    }

    Workspace& ws() { return backend->workspace(); }

    // Starts a client and waits until it is a running application; null when it did not become one.
    AppRef start(const std::vector<std::string>& argv, pid_t* pid = nullptr, quint32* window = nullptr)
    {
        pid_t p = 0;
        const quint32 w = startWindow(argv, &p);
        if (pid) {
            *pid = p;
        }
        if (window) {
            *window = w;
        }
        AppRef app;
        if (w) {
            waitUntil([&] { return (app = appOfPid(ws(), p)) != nullptr; });
        }
        return app;
    }
};

} // namespace

TEST_F(X11Workspace, AnXtermIsARunningApplicationNamedByItsDesktopEntry)
{
    pid_t pid = 0;
    const AppRef app = start({ "xterm" }, &pid);
    ASSERT_TRUE(app);
    EXPECT_EQ(app->bundleIdentifier(), QStringLiteral("debian-xterm"));
    EXPECT_EQ(app->bundlePath(), QStringLiteral("/usr/share/applications/debian-xterm.desktop"));
    EXPECT_EQ(app->localizedName(), QStringLiteral("XTerm"));
    EXPECT_EQ(app->activationPolicy(), ActivationPolicy::Regular);
    EXPECT_FALSE(app->isTerminated());
    EXPECT_FALSE(app->icon().isNull()) << "the entry's Icon=mini.xterm is in the pixmaps folder";
    // The same object while it runs, so that callers may keep it.
    EXPECT_EQ(ws().applicationWithPid(pid), app);
}

TEST_F(X11Workspace, TwoXtermsAreTwoApplicationsWithOneIdentifier)
{
    pid_t a = 0, b = 0;
    const AppRef first = start({ "xterm" }, &a);
    const AppRef second = start({ "xterm" }, &b);
    ASSERT_TRUE(first && second);
    EXPECT_NE(first, second);
    EXPECT_EQ(first->bundleIdentifier(), second->bundleIdentifier());
    // Launch order.
    const QList<AppRef> apps = ws().runningApplications();
    qsizetype ia = -1, ib = -1;
    for (qsizetype i = 0; i < apps.size(); ++i) {
        ia = apps[i]->processIdentifier() == a ? i : ia;
        ib = apps[i]->processIdentifier() == b ? i : ib;
    }
    EXPECT_LT(ia, ib);
}

TEST_F(X11Workspace, AWindowWithoutItsPidIsGroupedByTheServersWord)
{
    quint32 w = 0;
    const AppRef app = start({ "xeyes" }, nullptr, &w);
    ASSERT_TRUE(app);
    ASSERT_EQ(xprop(w, QStringLiteral("_NET_WM_PID")), QString()) << "xeyes sets no _NET_WM_PID";
    // No desktop entry: the class stands in.
    EXPECT_EQ(app->bundleIdentifier(), QStringLiteral("wmclass:XEyes"));
    EXPECT_EQ(app->localizedName(), QStringLiteral("XEyes"));
    EXPECT_EQ(app->bundlePath(), std::nullopt);
}

TEST_F(X11Workspace, FrontmostIsTheOwnerOfTheActiveWindowAndActivationMovesIt)
{
    pid_t a = 0, b = 0;
    quint32 wa = 0, wb = 0;
    const AppRef first = start({ "xterm" }, &a, &wa);
    ASSERT_TRUE(first && start({ "xterm" }, &b, &wb));
    ASSERT_TRUE(waitUntil([&] { return activeWindow() == wb; })) << "openbox focuses new windows";
    ASSERT_TRUE(waitUntil([&] {
        return ws().frontmostApplication() && ws().frontmostApplication()->processIdentifier() == b;
    }));
    QList<qint32> activated;
    ws().observe(WorkspaceEvent::DidActivateApplication,
        [&](const AppRef& app) { activated << app->processIdentifier(); });

    EXPECT_FALSE(first->isActive());
    EXPECT_TRUE(first->activate());
    EXPECT_TRUE(waitUntil([&] { return activeWindow() == wa; }));
    EXPECT_TRUE(waitUntil([&] { return activated.contains(a); }));
    EXPECT_TRUE(first->isActive());
}

TEST_F(X11Workspace, LaunchAndTerminationAreToldOnTheMainQueue)
{
    Workspace& ws = this->ws();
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

TEST_F(X11Workspace, HideMinimisesEveryWindowAndUnhideBringsThemBack)
{
    quint32 w = 0;
    const AppRef app = start({ "xterm" }, nullptr, &w);
    ASSERT_TRUE(app);
    EXPECT_FALSE(app->isHidden());
    EXPECT_TRUE(app->hide());
    EXPECT_TRUE(waitUntil([&] { return isMinimised(w); }));
    EXPECT_TRUE(app->isHidden());
    EXPECT_TRUE(app->unhide());
    EXPECT_TRUE(waitUntil([&] { return !isMinimised(w); }));
    EXPECT_FALSE(app->isHidden());
}

TEST_F(X11Workspace, ForceTerminateKillsTheLocalProcessOnly)
{
    pid_t pid = 0;
    const AppRef app = start({ "xterm" }, &pid);
    ASSERT_TRUE(app);

    // A window that claims another process of this machine is not believed: the X server says
    // which process owns it, and the claimed one lives on.
    const pid_t bystander = rig().startClient({ "sleep", "60" });
    ASSERT_GT(bystander, 0);
    const quint32 lw = startWindow({ "xterm" });
    ASSERT_NE(lw, 0u);
    rig().run({ "xprop", "-id", std::to_string(lw), "-f", "_NET_WM_PID", "32c", "-set", "_NET_WM_PID",
        std::to_string(bystander) });
    AppRef claimed;
    ASSERT_TRUE(waitUntil([&] { return (claimed = ws().applicationWithPid(bystander)) != nullptr; }));
    EXPECT_FALSE(claimed->forceTerminate());
    settle(100);
    EXPECT_FALSE(rig().clientEnded(bystander));

    EXPECT_TRUE(app->forceTerminate());
    EXPECT_TRUE(waitUntil([&] { return rig().clientEnded(pid); }));
}

// Nobody reads the windows here: the report alone must carry the change, at once, by application.
TEST_F(X11Workspace, WindowChangesAreReportedByApplicationWithoutAnyoneLooking)
{
    pid_t a = 0, b = 0;
    quint32 wa = 0;
    ASSERT_TRUE(start({ "xterm", "-T", "first" }, &a, &wa));
    ASSERT_TRUE(start({ "xterm", "-T", "second" }, &b));
    QList<qint32> reported;
    const std::optional<ObserverId> id
        = ws().observeWindowChanges([&](const QList<qint32>& pids) { reported += pids; });
    ASSERT_TRUE(id);
    // Settle what starting the two set off, then change the first one's title only.
    settle(300);
    reported.clear();
    rig().run({ "xprop", "-id", std::to_string(wa), "-set", "WM_NAME", "renamed" });
    EXPECT_TRUE(waitUntil([&] { return reported.contains(a); }));
    EXPECT_FALSE(reported.contains(b));

    // A window that goes is its application's change too.
    reported.clear();
    ::kill(b, SIGTERM);
    EXPECT_TRUE(waitUntil([&] { return reported.contains(b); }));

    // Once removed, the observer hears nothing more.
    ws().removeObserver(*id);
    reported.clear();
    rig().run({ "xprop", "-id", std::to_string(wa), "-set", "WM_NAME", "again" });
    settle(300);
    EXPECT_TRUE(reported.isEmpty());
}

// The same changes window by window: a new title names that window and what it is, and nothing
// of the other window; a window that goes is told as gone.
TEST_F(X11Workspace, WindowChangesAreReportedWindowByWindow)
{
    pid_t a = 0, b = 0;
    quint32 wa = 0, wb = 0;
    ASSERT_TRUE(start({ "xterm", "-T", "first" }, &a, &wa));
    ASSERT_TRUE(start({ "xterm", "-T", "second" }, &b, &wb));
    QHash<AxElement, WindowChanges> reported;
    const std::optional<ObserverId> id = ws().observeWindowReports([&](const WindowReport& report) {
        for (auto it = report.windows.cbegin(); it != report.windows.cend(); ++it) {
            reported[it.key()] |= it.value();
        }
    });
    ASSERT_TRUE(id);
    settle(300);
    reported.clear();
    const AxElement first { AxElement::Role::Window, qint32(a), wa };
    const AxElement second { AxElement::Role::Window, qint32(b), wb };
    rig().run({ "xprop", "-id", std::to_string(wa), "-f", "_NET_WM_NAME", "8u", "-set", "_NET_WM_NAME",
        "renamed" });
    EXPECT_TRUE(waitUntil([&] { return reported.value(first) & WindowChange::Title; }));
    EXPECT_FALSE(reported.value(first) & WindowChange::Gone);
    EXPECT_FALSE(reported.contains(second));

    reported.clear();
    ::kill(b, SIGTERM);
    EXPECT_TRUE(waitUntil([&] { return reported.value(second) & WindowChange::Gone; }));
    // The first one may take the focus or the top of the stack from it: nothing more.
    EXPECT_EQ(reported.value(first) & ~WindowChanges(WindowChange::State), WindowChanges());

    ws().removeObserver(*id);
    reported.clear();
    rig().run(
        { "xprop", "-id", std::to_string(wa), "-f", "_NET_WM_NAME", "8u", "-set", "_NET_WM_NAME", "again" });
    settle(300);
    EXPECT_TRUE(reported.isEmpty());
}

// A window asks for attention through the urgency flag of its WM_HINTS or through
// _NET_WM_STATE_DEMANDS_ATTENTION; either is told, set and cleared, as what the window does now.
TEST_F(X11Workspace, AWindowAskingForAttentionIsToldSetAndCleared)
{
    pid_t a = 0, b = 0;
    quint32 wa = 0, wb = 0;
    ASSERT_TRUE(start({ "xterm", "-T", "asks" }, &a, &wa));
    ASSERT_TRUE(start({ "xterm", "-T", "quiet" }, &b, &wb));
    ASSERT_TRUE(bringToFront(wb));
    std::optional<bool> asking; // as last told
    bool otherTold = false;
    const AxElement first { AxElement::Role::Window, qint32(a), wa };
    const std::optional<ObserverId> id = ws().observeWindowReports([&](const WindowReport& report) {
        for (auto it = report.windows.cbegin(); it != report.windows.cend(); ++it) {
            if (!(it.value() & WindowChange::Attention)) {
                continue;
            }
            if (it.key() == first) {
                asking = report.asking.contains(first);
            } else {
                otherTold = true;
            }
        }
    });
    ASSERT_TRUE(id);
    settle(300);

    const struct {
        const char* what;
        std::vector<std::string> command;
        bool asking;
    } steps[] = {
        { "urgency set", { "xdotool", "set_window", "--urgency", "1", std::to_string(wa) }, true },
        { "urgency cleared", { "xdotool", "set_window", "--urgency", "0", std::to_string(wa) }, false },
        { "demands attention", { "wmctrl", "-i", "-r", std::to_string(wa), "-b", "add,demands_attention" },
            true },
        { "no longer", { "wmctrl", "-i", "-r", std::to_string(wa), "-b", "remove,demands_attention" },
            false },
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        asking.reset();
        rig().run(step.command);
        EXPECT_TRUE(waitUntil([&] { return asking == step.asking; }))
            << rig().run({ "xprop", "-id", std::to_string(wa), "WM_HINTS", "_NET_WM_STATE" });
    }

    // openbox marks an urgent window as demanding attention too: the flag alone still counts.
    rig().run({ "xdotool", "set_window", "--urgency", "1", std::to_string(wa) });
    ASSERT_TRUE(waitUntil([&] { return asking == true; }));
    asking.reset();
    rig().run({ "wmctrl", "-i", "-r", std::to_string(wa), "-b", "remove,demands_attention" });
    ASSERT_TRUE(waitUntil([&] {
        return !xprop(wa, QStringLiteral("_NET_WM_STATE")).contains(QLatin1String("DEMANDS_ATTENTION"));
    }));
    settle(300);
    EXPECT_FALSE(asking.has_value()) << "still urgent";
    rig().run({ "xdotool", "set_window", "--urgency", "0", std::to_string(wa) });
    EXPECT_TRUE(waitUntil([&] { return asking == false; }));
    EXPECT_FALSE(otherTold);
    ws().removeObserver(*id);
}

// Window managers answer a refused resize, and programs re-set their titles, with events like any
// other: what reads the same as before is no change, or the bar would follow its own requests.
TEST_F(X11Workspace, AWindowThatReadsAsBeforeIsNoChange)
{
    pid_t a = 0, b = 0;
    quint32 wa = 0, wb = 0;
    ASSERT_TRUE(start({ "xterm", "-T", "same" }, &a, &wa));
    ASSERT_TRUE(start({ "xterm", "-T", "other" }, &b, &wb));
    QList<qint32> reported;
    const std::optional<ObserverId> id
        = ws().observeWindowChanges([&](const QList<qint32>& pids) { reported += pids; });
    ASSERT_TRUE(id);
    settle(300);
    reported.clear();
    for (const char* property : { "WM_NAME", "_NET_WM_NAME" }) {
        rig().run({ "xprop", "-id", std::to_string(wa), "-f", property, "8u", "-set", property, "same" });
    }
    // Asked to be where it is and as large as it is: the answer is an event, not a change.
    const QString geometry
        = QString::fromStdString(rig().run({ "xdotool", "getwindowgeometry", std::to_string(wa) }));
    const auto size = QRegularExpression(QStringLiteral("Geometry: (\\d+)x(\\d+)")).match(geometry);
    ASSERT_TRUE(size.hasMatch()) << geometry.toStdString();
    rig().run({ "xdotool", "windowsize", std::to_string(wa), size.captured(1).toStdString(),
        size.captured(2).toStdString() });
    // The other window changes after these requests were done: once it is reported, the first
    // one's events have been read.
    rig().run({ "xprop", "-id", std::to_string(wb), "-set", "WM_NAME", "other renamed" });
    EXPECT_TRUE(waitUntil([&] { return reported.contains(b); }));
    EXPECT_FALSE(reported.contains(a));
    ws().removeObserver(*id);
}

TEST_F(X11Workspace, AQuestionReadsWhatTheServerSaidBeforeItWithoutATurnOfTheMainLoop)
{
    pid_t pid = 0;
    quint32 window = 0;
    ASSERT_TRUE(start({ "xterm", "-T", "before" }, &pid, &window));
    const AxElement el { AxElement::Role::Window, pid, window };
    auto title = [&] {
        AxValue v;
        return backend->accessibility().copyAttribute(el, QStringLiteral("AXTitle"), &v) == AxError::Success
            ? v.toText().value_or(QString())
            : QString();
    };
    ASSERT_TRUE(waitUntil([&] { return title() == QStringLiteral("before"); }));
    rig().run({ "xprop", "-id", std::to_string(window), "-f", "_NET_WM_NAME", "8u", "-set", "_NET_WM_NAME",
        "after" });
    // Asked again and again while the main loop handles nothing, as a long piece of work on the main
    // thread would: the model reads what has arrived on its own.
    QElapsedTimer clock;
    clock.start();
    QString seen = title();
    while (seen != QStringLiteral("after") && clock.elapsed() < 10000) {
        QThread::msleep(2);
        seen = title();
    }
    EXPECT_EQ(seen.toStdString(), "after");
}
