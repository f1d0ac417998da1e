// The Run dialog and the Task Manager on the X11 test desktop, against a real xterm.
#include "x11_support.h"

#include "main/start/run_dialog.h"
#include "main/start/task_manager.h"
#include "platform/linux/linux_process_lister.h"
#include "platform/linux/qt_scheduler.h"
#include "platform/port/workspace.h"
#include "platform/sim/sim_desktop.h"
#include "platform/x11/x11_platform.h"

#include <QFile>
#include <QSet>

#include <csignal>

namespace {

const QString kXterm = QStringLiteral("debian-xterm");

// Gives the process ids of the running xterms; entries already marked terminated are left out, so
// an empty set means none is alive.
QSet<qint32> xterms(Workspace& ws)
{
    QSet<qint32> out;
    for (const AppRef& a : ws.runningApplications()) {
        if (a->bundleIdentifier() == kXterm && !a->isTerminated()) {
            out.insert(a->processIdentifier());
        }
    }
    return out;
}

// Whether the process has ended (a zombie not yet reaped counts as ended).
bool ended(qint32 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) {
        return true;
    }
    // The program name stands in parentheses and may itself hold spaces or a ')', so the state
    // letter is found from the last ')'. In "4242 (xterm) Z 1" that is index 11, and index 13
    // holds the Z.
    const QByteArray line = stat.readAll();
    return line.mid(line.lastIndexOf(')') + 2, 1) == "Z";
}

// Kills what the test started if the test did not end it.
struct Reaper {
    qint32 pid = 0;
    ~Reaper()
    {
        // A pid of 0 means no xterm was found; passing it to kill would signal the test's own
        // process group.
        if (pid > 0 && !ended(pid)) {
            ::kill(pid, SIGKILL);
        }
    }
};

} // namespace

TEST(X11StartTools, RunXtermStartsOneThatTheTaskManagerListsAndEnds)
{
    SKIP_WITHOUT_RIG();
    // The settings the dialog reads (the bar's side and height) come from a simulated desktop.
    SimDesktop sim;
    sim.install();
    std::unique_ptr<X11Backend> backend = openBackend();
    ASSERT_TRUE(backend);
    Workspace& ws = backend->workspace();
    ASSERT_TRUE(xterms(ws).isEmpty()) << "an xterm left by another test would only be brought forward";

    RunDialog run({ &backend->appCatalogue(), nullptr, nullptr, &sim.defaults(), &backend->screens() },
        { .beep = [] {} });
    run.toggle();
    run.run(QStringLiteral("xterm"));
    EXPECT_TRUE(run.note().isEmpty()) << qPrintable(run.note());
    EXPECT_FALSE(run.panel()->isVisible());
    EXPECT_EQ(run.history(), QStringList { "xterm" });

    // Declared before the wait, whose condition fills in the pid, so a failed assertion further
    // down still kills the xterm on return.
    Reaper reaper;
    ASSERT_TRUE(waitUntil([&] {
        const QSet<qint32> now = xterms(ws);
        reaper.pid = now.isEmpty() ? 0 : *now.begin();
        return reaper.pid != 0;
    })) << "no xterm came up";
    const qint32 pid = reaper.pid;

    // A real scheduler rather than the simulated one: nothing below has to advance a clock for the
    // list to refresh.
    QtScheduler scheduler;
    LinuxProcessLister lister;
    TaskManager tm({ &ws, &lister, &scheduler, nullptr });
    tm.ask = [](const TaskManager::Question&) { return false; };
    tm.show();
    // The row is looked up anew for each use because the list can change between looks; -1 means
    // the xterm is not listed.
    auto rowOf = [&] {
        for (int i = 0; i < tm.rows().size(); ++i) {
            if (tm.rows()[i].app->processIdentifier() == pid) {
                return i;
            }
        }
        return -1;
    };
    ASSERT_TRUE(waitUntil([&] { return rowOf() >= 0; })) << "the Task Manager does not list the xterm";
    EXPECT_EQ(TaskManager::name(tm.rows()[rowOf()]), QStringLiteral("XTerm"));
    EXPECT_GT(tm.rows()[rowOf()].mem, 0.5) << "an xterm holds some memory";

    tm.select(rowOf());
    tm.endTask();
    // Checked against /proc, independently of the Task Manager's own list, which may drop the row
    // later.
    EXPECT_TRUE(waitUntil([&] { return ended(pid); })) << "End task did not close the xterm";
    EXPECT_TRUE(waitUntil([&] { return rowOf() < 0; })) << "the ended xterm stays listed";
    EXPECT_EQ(tm.selectedRow(), -1);
    tm.window()->close();
}
