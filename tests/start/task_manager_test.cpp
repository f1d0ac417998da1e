/*
 * Drives TaskManager against a simulated desktop, from the process listing to the table, the
 * selection and the two ways of ending an application. A test adds applications and sets the
 * lister's output, then calls show(); the listing is delivered only when the simulated scheduler
 * runs, so rows are read after runPending() or advance(). Ending an application acts on the
 * selected row and schedules a later refresh. The fixture answers the force-quit question through
 * a hook, while the last test leaves the hook unset to get the real message box. The listing's
 * arithmetic and the text formats are checked through static functions without a window.
 */
#include "main/core/settings.h"
#include "main/start/task_manager.h"
#include "platform/sim/sim_desktop.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTableWidget>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// The order of members matters: tm holds pointers into sim through its ports, so sim is declared
// first and destroyed last.
struct TaskManagerTest : ::testing::Test {
    SimDesktop sim;
    std::unique_ptr<TaskManager> tm;
    QList<TaskManager::Question> asked;
    bool answer = false;

    TaskManagerTest()
    {
        sim.install();
        tm = std::make_unique<TaskManager>(TaskManager::Ports {
            &sim.workspace(), &sim.processLister(), &sim.scheduler(), &sim.systemLinks() });
        // Replaces the message box, which would block the test. Each question is recorded, and the
        // value of answer at that moment decides: false cancels, true confirms.
        tm->ask = [this](const TaskManager::Question& q) {
            asked.append(q);
            return answer;
        };
    }

    qint32 addApp(const QString& name, qint32 pid, ActivationPolicy policy = ActivationPolicy::Regular)
    {
        return sim.world().addApp({ .name = name, .activationPolicy = policy, .pid = pid });
    }

    // Sets what later listings return but starts none itself. A line holds process id, parent id,
    // processor percent and memory in kilobytes, so "100 1 1.0 1024" is shown as 1.0% and 1 MB.
    void list(const char* output) { sim.processLister().setOutput(QByteArray(output)); }

    // What the table shows: name, CPU and memory per row.
    QStringList shown() const
    {
        QStringList out;
        for (const TaskManager::Row& r : tm->rows()) {
            out << TaskManager::name(r) + u'|' + TaskManager::cpuText(r.cpu) + u'|'
                    + TaskManager::memoryText(r.mem);
        }
        return out;
    }

    QTableWidget* table() const { return tm->window()->findChild<QTableWidget*>(); }
    QString selectedName() const
    {
        const int row = tm->selectedRow();
        return row < 0 ? QString() : TaskManager::name(tm->rows()[row]);
    }
    // Counts the requests made to the lister so far. Tests compare it with an earlier count, which
    // detects a refresh even when the rows come out the same.
    int listings() { return int(sim.processLister().asked().size()); }
};

} // namespace

// The background listing as tables: the lister's output and the rows it gives for three
// applications (Mail 100, Notes 200, Web 300, listed in that order).
TEST(TaskManagerListing, TreeTotalsFromListerOutput)
{
    // Rows carry the sums over each application's process tree, with kilobytes turned into
    // megabytes. In the first case Mail gets 1.0 + 2.5 + 0.5 = 4.0 percent and 1024 + 2048 + 1024
    // = 4096 kilobytes, which is 4.0. In the second, 100 and its six generations 101 to 106 make
    // 7.0, and the 50 percent of 107 is left out. A repeated line replaces the earlier one: 1.0 +
    // 4.0 gives 5.0, not 7.0.
    struct Case {
        const char* name;
        const char* output;
        QStringList rows; // "pid cpu kilobytes" in row order
    };
    // A line counts only if it has exactly four readable fields. "nan" and "lots" are rejected,
    // and so is 4294967296, which does not fit a 32-bit process id. An application whose own line
    // is rejected still keeps its row, at zero, as 100 does in the case with undecodable bytes.
    const QList<Case> cases {
        { "children and grandchildren are summed into their application",
            "100 1 1.0 1024\n101 100 2.5 2048\n102 101 0.5 1024\n200 1 3.0 512\n",
            { "100 4.0 4.0", "200 3.0 0.5", "300 0.0 0.0" } },
        { "six generations count, the seventh does not",
            "100 1 1 1024\n101 100 1 1024\n102 101 1 1024\n103 102 1 1024\n104 103 1 1024\n"
            "105 104 1 1024\n106 105 1 1024\n107 106 50 1024\n",
            { "100 7.0 7.0", "200 0.0 0.0", "300 0.0 0.0" } },
        { "a process listed as its own parent is counted once", "100 100 5.0 1024\n200 1 1.0 1024\n",
            { "100 5.0 1.0", "200 1.0 1.0", "300 0.0 0.0" } },
        { "two processes naming each other are each counted once", "100 101 1.0 1024\n101 100 2.0 1024\n",
            { "100 3.0 2.0", "200 0.0 0.0", "300 0.0 0.0" } },
        { "a later line for a process replaces its figures and does not add it twice",
            "100 1 1.0 1024\n101 100 2.0 1024\n101 100 4.0 2048\n",
            { "100 5.0 3.0", "200 0.0 0.0", "300 0.0 0.0" } },
        { "a zombie child adds nothing; header, short, long and unreadable lines are skipped",
            "  PID  PPID %CPU   RSS\n100 1 1.0 1024\n  101   100  0.0     0\n102 100 9.0\n"
            "103 100 9.0 1024 extra\n104 100 nan 1024\nx 100 9.0 1024\n105 100 9.0 lots\n"
            "4294967296 100 9.0 1024\n\n\n200 1 2.0 2048\n",
            { "200 2.0 2.0", "100 1.0 1.0", "300 0.0 0.0" } },
        { "equal processor use keeps the workspace's order",
            "100 1 1.0 1024\n200 1 1.0 1024\n300 1 1.0 1024\n",
            { "100 1.0 1.0", "200 1.0 1.0", "300 1.0 1.0" } },
        { "most processor first, above 100 on several cores",
            "100 1 0.1 1024\n200 1 20 1024\n300 1 150 1024\n300 1 150 1024\n",
            { "300 150.0 1.0", "200 20.0 1.0", "100 0.1 1.0" } },
        { "undecodable bytes spoil only their own line", "100 1 \xff\xfe 1024\n200 1 1.5 1024\n",
            { "200 1.5 1.0", "100 0.0 0.0", "300 0.0 0.0" } },
        { "nothing listed: every application at zero", "", { "100 0.0 0.0", "200 0.0 0.0", "300 0.0 0.0" } },
    };
    // This desktop only supplies application handles. It is not installed, because listing() takes
    // the applications and the output as arguments.
    SimDesktop sim;
    QList<TaskManager::App> apps;
    for (qint32 pid : { 100, 200, 300 }) {
        sim.world().addApp({ .name = QString::number(pid), .pid = pid });
        // The order of this list stands for the workspace's order, which decides between
        // applications with equal processor use.
        apps.append({ sim.world().runningApp(pid), pid });
    }
    for (const Case& c : cases) {
        QStringList got;
        for (const TaskManager::Row& r : TaskManager::listing(apps, QByteArray(c.output))) {
            // One fixed decimal keeps tiny floating-point differences in the sums from failing the
            // comparison.
            got << QStringLiteral("%1 %2 %3")
                       .arg(r.app->processIdentifier())
                       .arg(r.cpu, 0, 'f', 1)
                       .arg(r.mem, 0, 'f', 1);
        }
        EXPECT_EQ(got, c.rows) << c.name;
    }
}

TEST(TaskManagerListing, MemoryAndProcessorTexts)
{
    // The unit is chosen from the unrounded value: 1023.6 is below 1024, so it stays in megabytes
    // although it prints as 1024. From 1024 on the figure is divided by 1024 and gets one decimal,
    // so 1536 gives 1.5 GB.
    const QList<std::pair<double, QString>> memory {
        { 0, "0 MB" },
        { 812.4, "812 MB" },
        { 1023.4, "1023 MB" },
        { 1023.6, "1024 MB" }, // rounded, still below a gigabyte
        { 1024, "1.0 GB" },
        { 1536, "1.5 GB" },
        { 20480, "20.0 GB" },
    };
    for (const auto& [mb, text] : memory) {
        EXPECT_EQ(TaskManager::memoryText(mb), text) << mb;
    }
    EXPECT_EQ(TaskManager::cpuText(0), QStringLiteral("0.0%"));
    // The processor figure is rounded to one decimal and not capped at 100, since a process can
    // use several cores.
    EXPECT_EQ(TaskManager::cpuText(153.26), QStringLiteral("153.3%"));
}

TEST_F(TaskManagerTest, ShowListsRegularApplicationsButNotItselfWithTheFooter)
{
    addApp(QStringLiteral("Mail"), 100);
    addApp(QStringLiteral("Helper"), 200, ActivationPolicy::Accessory);
    addApp(QStringLiteral("Daemon"), 300, ActivationPolicy::Prohibited);
    // This one has the Regular policy like Mail and Notes; what keeps it out is that its process
    // id is the program's own.
    addApp(QStringLiteral("Malvory"), sim.appInfo().pid());
    addApp(QStringLiteral("Notes"), 400);
    sim.world().hideApp(400);
    // Notes adds its child: 90.0 + 2.0 = 92.0 percent, and 1048576 + 524288 kilobytes = 1536 MB,
    // shown as 1.5 GB. With Mail's 512 MB the footer's total is 2048 MB, or 2.0 GB.
    list("100 1 1.0 524288\n400 1 90.0 1048576\n401 400 2.0 524288\n");

    tm->show();
    EXPECT_TRUE(tm->rows().isEmpty()) << "the listing runs in the background";
    sim.scheduler().runPending();

    EXPECT_EQ(shown(), (QStringList { "Notes  (hidden)|92.0%|1.5 GB", "Mail|1.0%|512 MB" }));
    EXPECT_EQ(tm->footer(), QStringLiteral("2 apps · 2.0 GB in use by apps"));
    ASSERT_TRUE(tm->window());
    EXPECT_TRUE(tm->window()->isVisible());
    EXPECT_EQ(tm->window()->windowTitle(), QStringLiteral("Task Manager"));
    QTableWidget* t = table();
    // The cells below are dereferenced, and item() returns null for a row that does not exist.
    ASSERT_EQ(t->rowCount(), 2);
    EXPECT_EQ(t->item(0, 0)->text(), QStringLiteral("Notes  (hidden)"));
    EXPECT_EQ(t->item(1, 2)->text(), QStringLiteral("512 MB"));
    // The columns asked for come in the order in which the listing reads its four fields.
    EXPECT_EQ(sim.processLister().asked().value(0), QStringLiteral("pid=,ppid=,pcpu=,rss="));
}

TEST_F(TaskManagerTest, AProcessorFigureAbove80IsRed)
{
    addApp(QStringLiteral("Busy"), 100);
    addApp(QStringLiteral("Edge"), 200);
    list("100 1 80.1 1024\n200 1 80.0 1024\n");
    tm->show();
    sim.scheduler().runPending();
    // The memory cell of the unmarked row serves as the reference colour, so the test does not
    // depend on the palette.
    const QColor normal = table()->item(1, 2)->foreground().color();
    EXPECT_EQ(table()->item(0, 0)->text(), QStringLiteral("Busy"));
    EXPECT_NE(table()->item(0, 1)->foreground().color(), normal);
    EXPECT_EQ(table()->item(1, 1)->foreground().color(), normal) << "exactly 80 is not red";
}

TEST_F(TaskManagerTest, TheListRefreshesEveryTwoSecondsWhileOpenOnly)
{
    addApp(QStringLiteral("Mail"), 100);
    list("100 1 1.0 1024\n");
    tm->show();
    sim.scheduler().runPending();
    EXPECT_EQ(shown(), QStringList { "Mail|1.0%|1 MB" });

    list("100 1 7.0 1024\n");
    // 1.875 and 0.125 are exact in binary and add up to exactly 2, so the first step stops just
    // short of the refresh and the second reaches it.
    sim.scheduler().advance(1.875);
    EXPECT_EQ(shown(), QStringList { "Mail|1.0%|1 MB" });
    sim.scheduler().advance(0.125);
    EXPECT_EQ(shown(), QStringList { "Mail|7.0%|1 MB" });

    // Showing again restarts the timer and lists at once.
    sim.scheduler().advance(1.5);
    // The old timer has 0.5 seconds left here. Had show() not restarted it, it would fire within
    // the 1.875 seconds below and add a listing too early.
    const int before = listings();
    tm->show();
    sim.scheduler().runPending();
    EXPECT_EQ(listings(), before + 1);
    sim.scheduler().advance(1.875);
    EXPECT_EQ(listings(), before + 1);
    sim.scheduler().advance(0.125);
    EXPECT_EQ(listings(), before + 2);

    tm->window()->close();
    EXPECT_FALSE(tm->refreshing());
    // Long enough for five refreshes, had closing the window left the timer running.
    sim.scheduler().advance(10);
    EXPECT_EQ(listings(), before + 2);
    EXPECT_EQ(shown(), QStringList { "Mail|7.0%|1 MB" }) << "the last rows stay while closed";
}

TEST_F(TaskManagerTest, AListerThatCannotRunKeepsTheRows)
{
    addApp(QStringLiteral("Mail"), 100);
    list("100 1 3.0 2048\n");
    tm->show();
    sim.scheduler().runPending();
    // No value means the lister could not run. That differs from empty output, which lists every
    // application at zero.
    sim.processLister().setOutput(std::nullopt);
    // A second application makes a wrongly applied refresh visible as an extra row and a different
    // footer.
    addApp(QStringLiteral("Notes"), 200);
    sim.scheduler().advance(2);
    EXPECT_EQ(shown(), QStringList { "Mail|3.0%|2 MB" });
    EXPECT_EQ(tm->footer(), QStringLiteral("1 apps · 2 MB in use by apps"));
}

TEST_F(TaskManagerTest, TheSelectionFollowsItsApplicationAndIsGoneWithIt)
{
    addApp(QStringLiteral("Mail"), 100);
    addApp(QStringLiteral("Notes"), 200);
    addApp(QStringLiteral("Web"), 300);
    list("100 1 9.0 1024\n200 1 5.0 1024\n300 1 1.0 1024\n");
    tm->show();
    sim.scheduler().runPending();
    // Processor use sorts the rows as Mail, Notes, Web, so row 1 is Notes.
    table()->selectRow(1);
    EXPECT_EQ(selectedName(), QStringLiteral("Notes"));

    // Notes moves to the top: the selection goes with it.
    list("100 1 1.0 1024\n200 1 50.0 1024\n300 1 2.0 1024\n");
    sim.scheduler().advance(2);
    EXPECT_EQ(selectedName(), QStringLiteral("Notes"));
    // The row TaskManager reports and the table's own highlight are checked separately, because a
    // rebuilt table could lose one without the other.
    EXPECT_EQ(table()->selectedItems().value(0)->text(), QStringLiteral("Notes"));

    // Notes quits; Web moves into its row. Nothing is selected, so End task ends nothing.
    sim.world().quitApp(200);
    // The new order is Web, then Mail. Notes was selected in row 0, so a selection kept by row
    // number would now point at Web, and End task would quit the wrong application.
    list("100 1 1.0 1024\n300 1 2.0 1024\n");
    sim.scheduler().advance(2);
    EXPECT_EQ(tm->selectedRow(), -1);
    EXPECT_TRUE(table()->selectedItems().isEmpty());
    tm->endTask();
    EXPECT_FALSE(sim.world().app(300)->terminated);
    EXPECT_FALSE(sim.world().app(100)->terminated);
    tm->forceQuit();
    EXPECT_TRUE(asked.isEmpty()) << "Force quit with nothing selected asks nothing";
}

TEST_F(TaskManagerTest, EndTaskQuitsTheSelectedApplicationAndRefreshesSoonAfter)
{
    addApp(QStringLiteral("Mail"), 100);
    addApp(QStringLiteral("Notes"), 200);
    list("100 1 9.0 1024\n200 1 5.0 1024\n");
    tm->show();
    sim.scheduler().runPending();
    tm->window()->close(); // no timer: only End task's own refresh lists
    // Closing keeps the last rows, so row 1 is still Notes and can be selected with the window
    // shut.
    tm->select(1);
    tm->endTask();
    EXPECT_TRUE(sim.world().app(200)->terminated);
    EXPECT_FALSE(sim.world().app(100)->terminated);
    list("100 1 9.0 1024\n");
    // Counted after endTask(), so the checks below measure only the delayed refresh: it is still
    // due at 0.75 seconds and has happened by 0.875.
    const int before = listings();
    sim.scheduler().advance(0.75);
    EXPECT_EQ(listings(), before);
    sim.scheduler().advance(0.125);
    EXPECT_EQ(listings(), before + 1);
    EXPECT_EQ(shown(), QStringList { "Mail|9.0%|1 MB" });
    EXPECT_EQ(tm->selectedRow(), -1);

    // With nothing selected End task only refreshes.
    tm->endTask();
    sim.scheduler().advance(0.8);
    EXPECT_EQ(listings(), before + 2);
    EXPECT_FALSE(sim.world().app(100)->terminated);
}

TEST_F(TaskManagerTest, ForceQuitAsksNamingTheApplicationAndCancelLeavesItRunning)
{
    // The application ignores an ordinary quit, so it can only end up terminated if force was
    // used.
    sim.world().addApp({ .name = QStringLiteral("Mail"), .ignoresTerminate = true, .pid = 100 });
    list("100 1 9.0 1024\n");
    tm->show();
    sim.scheduler().runPending();
    tm->window()->close();
    tm->select(0);

    answer = false;
    tm->forceQuit();
    // The size is asserted because asked[0] is read next. The whole question is then compared,
    // button texts included.
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked[0],
        (TaskManager::Question {
            "Force quit Mail?", "Any unsaved changes in it will be lost.", "Force quit", "Cancel" }));
    const int before = listings();
    // One second is longer than the delay before a refresh, so an unwanted one would have shown up
    // by now.
    sim.scheduler().advance(1);
    EXPECT_FALSE(sim.world().app(100)->terminated);
    EXPECT_EQ(listings(), before) << "Cancel schedules no refresh";

    answer = true;
    tm->forceQuit();
    EXPECT_TRUE(sim.world().app(100)->terminated) << "forced, though it ignores a polite quit";
    sim.scheduler().advance(0.8);
    EXPECT_EQ(listings(), before + 1);
}

TEST_F(TaskManagerTest, ForceQuitOfANamelessApplicationSaysThisApp)
{
    addApp(QString(), 100);
    list("100 1 1.0 1024\n");
    tm->show();
    sim.scheduler().runPending();
    EXPECT_EQ(shown(), QStringList { "App|1.0%|1 MB" });
    tm->select(0);
    tm->forceQuit();
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked[0].message, QStringLiteral("Force quit this app?"));
}

TEST_F(TaskManagerTest, OpenPreferredFollowsTheSetting)
{
    // With the setting off, the system's own process monitor is opened through the system links.
    // The shared instance outlives a single call, so the check that it has no window must come
    // before the steps that build one.
    Settings::setTaskManager(false);
    TaskManager::openPreferred();
    EXPECT_EQ(sim.systemLinks().opened, QList<SystemLink> { SystemLink::TaskManager });
    EXPECT_FALSE(TaskManager::shared().window()) << "the built-in window is never built";

    // A system without a process monitor of its own gets the built-in one.
    sim.systemLinks().missing.insert(int(SystemLink::TaskManager));
    TaskManager::openPreferred();
    ASSERT_TRUE(TaskManager::shared().window());
    EXPECT_TRUE(TaskManager::shared().window()->isVisible());
    // Closed so that the visibility check at the end proves that the last call opened the window
    // again.
    TaskManager::shared().window()->close();

    Settings::setTaskManager(true);
    sim.systemLinks().missing.clear();
    TaskManager::openPreferred();
    // Still the single entry from the first call: with the setting on, the system link is not used
    // although it is available again.
    EXPECT_EQ(sim.systemLinks().opened.size(), 1);
    EXPECT_TRUE(TaskManager::shared().window()->isVisible());
    TaskManager::shared().window()->close();
}

// The window stays above others: Force quit's own question must open in front of it, as its child,
// or it sits unseen behind it while taking every click.
TEST(TaskManagerQuestion, ForceQuitsQuestionOpensInFrontOfTheWindow)
{
    SimDesktop sim;
    sim.install();
    sim.world().addApp({ .name = QStringLiteral("Mail"), .pid = 100 });
    sim.processLister().setOutput("100 1 9.0 1024\n");
    // The ask hook is left unset here, so forceQuit() shows its own message box.
    TaskManager tm(TaskManager::Ports { &sim.workspace(), &sim.processLister(), &sim.scheduler(), nullptr });
    tm.show();
    sim.scheduler().runPending();
    tm.select(0);
    // Without a selection forceQuit() asks nothing, and the rest of the test would have no box to
    // look at.
    ASSERT_EQ(tm.selectedRow(), 0);

    // A marker that is neither null nor a real widget, and is only compared, never dereferenced.
    // It keeps a box without a parent, which would store null, apart from a parent that was never
    // recorded.
    QWidget* parent = reinterpret_cast<QWidget*>(1);
    bool onTop = false;
    bool seen = false;
    // Queued before forceQuit(), which does not return while the box is open. The timer fires
    // inside the box's own event loop, the one place where the test can inspect the box.
    QTimer::singleShot(0, [&] {
        QMessageBox* box = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* b = qobject_cast<QMessageBox*>(w); b && b->isVisible()) {
                box = b;
            }
        }
        if (!box) {
            return;
        }
        // Parent and flags are copied out while the box exists; after the click only these copies
        // are used.
        seen = true;
        parent = box->parentWidget();
        onTop = box->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
        for (QAbstractButton* b : box->buttons()) {
            // Clicking Cancel closes the box and lets forceQuit() return.
            if (b->text() == QStringLiteral("Cancel")) {
                b->click();
            }
        }
    });
    tm.forceQuit();
    ASSERT_TRUE(seen) << "the question was not shown";
    EXPECT_EQ(parent, tm.window());
    EXPECT_TRUE(onTop);
    EXPECT_FALSE(sim.world().app(100)->terminated) << "Cancel forces nothing";
    tm.window()->close();
}
