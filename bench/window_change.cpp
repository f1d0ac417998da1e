/*
 * Times a title change from the simulated desktop to one task button, which is read back on each
 * pass so that a change that never arrives cannot pass as a fast one. World prepares a started bar
 * with one full tick behind it; the benchmark then picks a button, takes its window's id and
 * changes that window alone.
 */
#include "main/bar/bar_manager.h"
#include "main/bar/taskbar.h"
#include "main/bar/tasks/task_button.h"
#include "main/core/settings.h"
#include "main/core/window_model.h"
#include "platform/sim/sim_desktop.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <memory>

// One window's new title on the simulated desktop, from the desktop's report to the text on its
// task button, with 5 and with 500 windows (applications of 5 windows each, titles shown, one
// button per window): the cost should not grow with the windows around it.
namespace {

struct World {
    SimDesktop sim;
    std::unique_ptr<BarManager> manager;

    explicit World(int windows)
    {
        sim.install();
        Settings::setGroupByApp(false);
        Settings::setShowTitles(true);
        qint32 pid = 0;
        for (int i = 0; i < windows; ++i) {
            // A new application starts at every fifth window, so 500 windows make 100
            // applications. Window 7 belongs to App 1 and stands at x 40, y 45.
            if (i % 5 == 0) {
                pid = sim.world().addApp({ .name = QStringLiteral("App %1").arg(i / 5),
                    .bundleIdentifier = QStringLiteral("com.example.app%1").arg(i / 5) });
            }
            sim.world().addWindow(pid,
                { .title = QStringLiteral("Window %1").arg(i),
                    .frame = Rect(20.0 * (i % 5), 25 + 10.0 * (i % 5), 800, 600) });
        }
        sim.world().setFrontmost(pid);
        manager = std::make_unique<BarManager>(sim.platform());
        manager->start();
        sim.scheduler().runPending();
        manager->tick(true);
    }

    // Manager first, then the deferred deletes it leaves, all while sim is still alive.
    ~World()
    {
        manager.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

} // namespace

static void OneTitleChange(benchmark::State& state)
{
    World world(int(state.range(0)));
    Taskbar* bar = world.manager->primary();
    TaskButton* button = nullptr;
    for (QWidget* view : bar->arrangedTasks()) {
        // The cast gives null for a view of another kind, so button stays null unless a task
        // button is found.
        if ((button = qobject_cast<TaskButton*>(view))) {
            break;
        }
    }
    if (!button) {
        state.SkipWithError("no task button");
        return;
    }
    // The button and this id are held through the whole loop, so the button must survive every
    // change.
    const quint32 window = quint32(button->items().first()->el.id);
    const int rebuilds = bar->rebuilds();
    const int ticks = world.manager->ticks();
    qint64 changes = 0;
    for (auto _ : state) {
        // Titles alternate, "even" on pass 0 and "odd" on pass 1, so no pass sets the text already
        // shown.
        const QString title = changes % 2 ? QStringLiteral("odd") : QStringLiteral("even");
        world.sim.world().setAttribute(window, AxName::title, AxValue::text(title));
        world.sim.scheduler().runPending();
        if (button->title().trimmed() != title) {
            // SkipWithError only marks the run as failed; the break is what leaves the loop.
            state.SkipWithError("the button did not show the new title");
            break;
        }
        ++changes;
    }
    // Whole-row work per change: both should stay 0.
    state.counters["rebuilds"] = double(bar->rebuilds() - rebuilds);
    state.counters["scans"] = double(world.manager->ticks() - ticks);
    state.counters["buttons"] = double(bar->arrangedTasks().size());
}
BENCHMARK(OneTitleChange)->Arg(5)->Arg(500);
