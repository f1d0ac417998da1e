#include "main/bar/bar_manager.h"
#include "main/bar/taskbar.h"
#include "main/core/window_model.h"
#include "platform/sim/sim_desktop.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <memory>

// One heartbeat of the bar with 30 applications of 5 windows each on the simulated desktop: what
// a partial and a full tick ask of Accessibility and how long they take, and the render that
// finds nothing changed (no Accessibility, no view work).
namespace {

struct World {
    SimDesktop sim;
    std::unique_ptr<BarManager> manager;

    World()
    {
        sim.install();
        qint32 last = 0;
        for (int app = 0; app < 30; ++app) {
            last = sim.world().addApp({ .name = QStringLiteral("App %1").arg(app),
                .bundleIdentifier = QStringLiteral("com.example.app%1").arg(app) });
            for (int i = 0; i < 5; ++i) {
                sim.world().addWindow(last,
                    { .title = QStringLiteral("Window %1 of app %2").arg(i).arg(app),
                        .frame = Rect(20.0 * i, 25 + 10.0 * i, 800, 600) });
            }
        }
        sim.world().setFrontmost(last);
        manager = std::make_unique<BarManager>();
        manager->start();
        sim.scheduler().runPending();
        manager->tick(true);
    }

    ~World()
    {
        manager.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

void tick(benchmark::State& state, bool full)
{
    World world;
    world.sim.accessibility().resetRequests();
    qint64 ticks = 0;
    for (auto _ : state) {
        world.manager->tick(full);
        ++ticks;
    }
    state.counters["requests_per_tick"] = double(world.sim.accessibility().requests()) / double(ticks);
    state.counters["time_per_tick"]
        = benchmark::Counter(double(ticks), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

} // namespace

static void PartialTick(benchmark::State& state)
{
    tick(state, false);
}
BENCHMARK(PartialTick);

static void FullTick(benchmark::State& state)
{
    tick(state, true);
}
BENCHMARK(FullTick);

static void RenderNothingChanged(benchmark::State& state)
{
    World world;
    Taskbar* bar = world.manager->primary();
    const QList<WinItemRef> windows = world.manager->listWindows(true);
    bar->render(windows);
    const int rebuilds = bar->rebuilds();
    world.sim.accessibility().resetRequests();
    qint64 renders = 0;
    for (auto _ : state) {
        bar->render(windows);
        ++renders;
    }
    state.counters["rebuilds"] = double(bar->rebuilds() - rebuilds);
    state.counters["requests_per_render"] = double(world.sim.accessibility().requests()) / double(renders);
    state.counters["time_per_render"]
        = benchmark::Counter(double(renders), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(RenderNothingChanged);
