#include "main/switch/switcher.h"
#include "main/bar/tasks/window_scan.h"
#include "platform/sim/sim_desktop.h"

#include <QCoreApplication>
#include <QWidget>

#include <benchmark/benchmark.h>

#include <memory>

// The switcher on the simulated desktop: from Alt+Tab to the panel drawn with 50 windows, with the
// thumbnails in the cache and without; the first frame alone (the key to the panel drawn, before
// any capture is back: what must fit in one frame), cold and warm with 10, 50 and 200 windows; and one
// gathering of 200 windows.
namespace {

struct World {
    SimDesktop sim;
    WindowScan scan { WindowScan::Ports::of(sim.platform()) };
    std::unique_ptr<Switcher> sw;

    explicit World(int windows)
    {
        sim.install();
        sim.defaults().set(QStringLiteral("swPause"), false);
        qint32 app = 0;
        for (int i = 0; i < windows; ++i) {
            if (i % 5 == 0) {
                app = sim.world().addApp({ .name = QStringLiteral("App %1").arg(i / 5),
                    .bundleIdentifier = QStringLiteral("com.example.app%1").arg(i / 5) });
            }
            sim.world().addWindow(app,
                { .title = QStringLiteral("Window %1").arg(i),
                    .frame = Rect(10.0 * (i % 40), 30, 900, 600) });
        }
        sim.world().setFrontmost(app);
        sim.scheduler().runPending();
        SwitcherDeps d = SwitcherDeps::of(sim.platform());
        d.windows = [this] { return scan.list(true); };
        sw = std::make_unique<Switcher>(d);
    }

    ~World()
    {
        sw.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void openAndDraw()
    {
        sw->step(false, 0, false);
        sim.scheduler().runPending(); // the captures come back and fill the tiles
        sw->panel()->repaint();
    }

    void openFirstFrame()
    {
        sw->step(false, 0, false);
        sw->panel()->repaint();
    }

    // The event loop runs between two openings: Qt's posted events and deferred deletes do not pile up.
    void close()
    {
        sw->cancel();
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

// An opening measured again and again: the whole panel drawn with every image, or only its first
// frame (the images fill in after it, untimed).
void measureOpening(benchmark::State& state, bool cached, bool firstFrameOnly)
{
    World world(50);
    world.openAndDraw();
    world.close();
    for (auto _ : state) {
        if (!cached) {
            state.PauseTiming();
            world.sim.scheduler().advance(61); // the cache drops every image
            state.ResumeTiming();
        }
        if (firstFrameOnly) {
            world.openFirstFrame();
        } else {
            world.openAndDraw();
        }
        state.PauseTiming();
        world.sim.scheduler().runPending();
        world.close();
        state.ResumeTiming();
    }
    state.counters["captures"] = double(world.sim.capture().captures());
    state.counters["tiles"] = double(world.sw->tiles().size());
}

void BM_OpenWith50Cached(benchmark::State& state)
{
    measureOpening(state, true, false);
}
BENCHMARK(BM_OpenWith50Cached)->Unit(benchmark::kMillisecond);

void BM_OpenWith50Uncached(benchmark::State& state)
{
    measureOpening(state, false, false);
}
BENCHMARK(BM_OpenWith50Uncached)->Unit(benchmark::kMillisecond);

void BM_FirstFrameWith50Cached(benchmark::State& state)
{
    measureOpening(state, true, true);
}
BENCHMARK(BM_FirstFrameWith50Cached)->Unit(benchmark::kMillisecond);

void BM_FirstFrameWith50Uncached(benchmark::State& state)
{
    measureOpening(state, false, true);
}
BENCHMARK(BM_FirstFrameWith50Uncached)->Unit(benchmark::kMillisecond);

// The first frame from Alt+Tab with 10, 50 and 200 windows: at the first opening of a switcher
// made as the shell makes it at start ("cold": its tiles and their layout not made yet, no image
// cached; the program's fonts and Qt's caches are warm after the first iteration, as they are once
// the shell has drawn its bar), after the switcher prepared at rest, and at a later opening ("warm").
void measureFirstOpening(benchmark::State& state, bool prepared)
{
    const int windows = int(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        auto world = std::make_unique<World>(windows);
        if (prepared) {
            world->sw->prepare();
        }
        state.ResumeTiming();
        world->openFirstFrame();
        state.PauseTiming();
        world->sim.scheduler().runPending();
        world->close();
        world.reset();
        state.ResumeTiming();
    }
}

void BM_FirstFrameCold(benchmark::State& state)
{
    measureFirstOpening(state, false);
}
BENCHMARK(BM_FirstFrameCold)->Arg(10)->Arg(50)->Arg(200)->Unit(benchmark::kMillisecond);

// The same once the switcher has prepared at rest, as the shell's does shortly after its start.
void BM_FirstFramePrepared(benchmark::State& state)
{
    measureFirstOpening(state, true);
}
BENCHMARK(BM_FirstFramePrepared)->Arg(10)->Arg(50)->Arg(200)->Unit(benchmark::kMillisecond);

void BM_FirstFrameWarm(benchmark::State& state)
{
    World world(int(state.range(0)));
    world.openAndDraw();
    world.close();
    for (auto _ : state) {
        world.openFirstFrame();
        state.PauseTiming();
        world.sim.scheduler().runPending();
        world.close();
        state.ResumeTiming();
    }
    state.counters["tiles"] = double(world.sw->tiles().size());
}
BENCHMARK(BM_FirstFrameWarm)->Arg(10)->Arg(50)->Arg(200)->Unit(benchmark::kMillisecond);

void BM_Gather200(benchmark::State& state)
{
    World world(200);
    for (auto _ : state) {
        benchmark::DoNotOptimize(world.sw->gather());
    }
}
BENCHMARK(BM_Gather200)->Unit(benchmark::kMillisecond);

} // namespace
