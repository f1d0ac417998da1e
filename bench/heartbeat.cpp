/*
 * Times a bar manager on simulated desktops, once by calling its tick or a bar's render directly
 * and once by letting the scheduler's virtual clock drive it. Setup stays outside the timed loops:
 * a world's constructor fills the desktop, starts the manager and lets its first work run. Where
 * requests, ticks or rebuilds are reported, the count is zeroed or a starting value is noted just
 * before the loop, so start-up work stays out of the figures.
 */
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

// The manager is built on the platform inside sim, so sim is declared first and destroyed last.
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
        manager = std::make_unique<BarManager>(sim.platform());
        manager->start();
        sim.scheduler().runPending();
        // A full tick here takes the first pass over all 150 windows, so the timed ticks meet a
        // desktop already seen.
        manager->tick(true);
    }

    // The manager goes while the desktop it uses still exists. No event loop runs here, so objects
    // left to deleteLater are deleted by hand, or they would pile up from one world to the next.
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
    // Rate and invert together give seconds per tick: 200 ticks in 0.1 s is a rate of 2000, shown
    // as 0.0005 s.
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
    // Gathered once, before the request count is zeroed, so the loop renders the same list each
    // time and the gathering is not counted.
    const QList<WinItemRef> windows = world.manager->listWindows(true);
    // The first render may still have work to do; it runs before the rebuild count is noted.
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

// The beat of a desktop that reports its changes, with n windows (one application each, as
// xterms are) and nothing reported: flat in n, no Accessibility request, no tick.
namespace {

struct ReportingWorld {
    SimDesktop sim;
    std::unique_ptr<BarManager> manager;
    quint32 last = 0;

    explicit ReportingWorld(int windows)
    {
        sim.install();
        qint32 pid = 0;
        for (int i = 0; i < windows; ++i) {
            pid = sim.world().addApp({ .name = QStringLiteral("Term %1").arg(i),
                .bundleIdentifier = QStringLiteral("org.example.term%1").arg(i) });
            // Keeps the id of the newest window, which the title benchmark changes. The x offset
            // wraps after 50 windows: window 49 is at 490, window 50 at 0 again.
            last = sim.world().addWindow(pid,
                { .title = QStringLiteral("term %1").arg(i), .frame = Rect(10.0 * (i % 50), 25, 800, 600) });
        }
        sim.world().setFrontmost(pid);
        manager = std::make_unique<BarManager>(sim.platform());
        manager->start();
        sim.scheduler().advance(0.3);
    }

    ~ReportingWorld()
    {
        manager.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

} // namespace

static void IdleBeat(benchmark::State& state)
{
    ReportingWorld world(int(state.range(0)));
    world.sim.accessibility().resetRequests();
    const int ticks = world.manager->ticks();
    qint64 beats = 0;
    for (auto _ : state) {
        // Virtual seconds: whatever falls due within 0.7 s runs now, without waiting.
        world.sim.scheduler().advance(0.7);
        ++beats;
    }
    state.counters["requests_per_beat"] = double(world.sim.accessibility().requests()) / double(beats);
    state.counters["ticks_per_beat"] = double(world.manager->ticks() - ticks) / double(beats);
}
BENCHMARK(IdleBeat)->Arg(20)->Arg(100)->Arg(500)->Unit(benchmark::kMicrosecond);

// A reported title change to the bar drawn again: the report, its one tick and the render.
static void TitleChangeToRender(benchmark::State& state)
{
    ReportingWorld world(int(state.range(0)));
    int step = 0;
    for (auto _ : state) {
        // The number goes up on each pass, so the title always differs from the one before and
        // every report is a real change.
        world.sim.world().setAttribute(
            world.last, QStringLiteral("AXTitle"), AxValue::text(QStringLiteral("title %1").arg(++step)));
        world.sim.scheduler().runPending();
    }
}
BENCHMARK(TitleChangeToRender)->Arg(20)->Arg(100)->Arg(500)->Unit(benchmark::kMicrosecond);
