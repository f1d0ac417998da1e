/*
 * Times WinFacts::read on a simulated desktop filled before the timed loop starts, then divides
 * the request count and the elapsed time by the number of reads.
 */
#include "main/core/window_model.h"
#include "platform/sim/sim_desktop.h"

#include <benchmark/benchmark.h>

// The window scan reads every window's facts on each full heartbeat: one Accessibility request
// per window, however many windows there are.
static void WinFactsRead(benchmark::State& state)
{
    const int windowCount = int(state.range(0));
    SimDesktop sim;
    sim.install();
    QList<AxElement> windows;
    // Integer division drops a remainder: 500 gives 50 apps of ten windows, and 505 gives the
    // same.
    for (int app = 0; app < windowCount / 10; ++app) {
        const qint32 pid = sim.world().addApp({ .name = QStringLiteral("App %1").arg(app) });
        for (int i = 0; i < 10; ++i) {
            const quint32 wid = sim.world().addWindow(pid,
                { .title = QStringLiteral("Window %1 of app %2").arg(i).arg(app),
                    .frame = Rect(20.0 * i, 25 + 10.0 * i, 800, 600) });
            windows.append(sim.world().windowElement(wid));
        }
    }
    // Zeroed here so that requests made during setup stay out of the average.
    sim.accessibility().resetRequests();
    qint64 reads = 0;
    for (auto _ : state) {
        for (const AxElement& el : windows) {
            benchmark::DoNotOptimize(WinFacts::read(el));
        }
        reads += windows.size();
    }
    state.counters["requests_per_window"] = double(sim.accessibility().requests()) / double(reads);
    // Reads per second, inverted to seconds per read: 1000 reads in 0.002 s give 2 µs.
    state.counters["time_per_window"]
        = benchmark::Counter(double(reads), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(WinFactsRead)->Arg(500);
