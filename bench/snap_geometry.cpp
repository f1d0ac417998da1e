#include "main/snap/snap_geometry.h"

#include <benchmark/benchmark.h>

// hit and pickerBand run on every drag event the drag tracker lets through; here over three
// screens of different sizes, a sweep of pointer positions across all of them per iteration.
namespace {

const QList<SnapScreen> threeScreens {
    { Rect(0, 0, 1440, 900), Rect(0, 70, 1440, 805), true },
    { Rect(1440, 180, 1280, 720), Rect(1440, 180, 1280, 720), false },
    { Rect(-2560, -300, 2560, 1440), Rect(-2560, -300, 2560, 1415), false },
};

template <typename Probe> void sweep(benchmark::State& state, Probe probe)
{
    long positions = 0;
    for (auto _ : state) {
        for (int x = -2600; x <= 2760; x += 40) {
            for (int y = -340; y <= 1180; y += 20) {
                benchmark::DoNotOptimize(probe(Point { double(x), double(y) }));
                ++positions;
            }
        }
    }
    state.counters["positions/s"] = benchmark::Counter(double(positions), benchmark::Counter::kIsRate);
}

void hitSweep(benchmark::State& state)
{
    sweep(state, [](Point p) { return SnapGeometry::hit(p, threeScreens, 44); });
}

void pickerBandSweep(benchmark::State& state)
{
    sweep(state, [](Point p) { return SnapGeometry::pickerBand(p, threeScreens); });
}

void windowScreen(benchmark::State& state)
{
    const Rect window(1300, 750, 400, 200); // centre on no screen: the overlap pass runs too
    for (auto _ : state) {
        benchmark::DoNotOptimize(SnapGeometry::screenIndex(window, threeScreens));
    }
}

} // namespace

BENCHMARK(hitSweep);
BENCHMARK(pickerBandSweep);
BENCHMARK(windowScreen);
