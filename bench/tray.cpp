#include "main/bar/tray/tray.h"
#include "platform/linux/linux_system_status.h"
#include "platform/sim/sim_desktop.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <ctime>
#include <memory>

// The tray's probes on this machine's /proc and /sys (processor ticks, memory, battery, network
// links), and the work of three trays over a minute of idle on the virtual clock: 30 meter ticks
// and 12 updates each. The sound server is the simulated one: its cost is a process start every
// 5 s per tray, off the main thread.
namespace {

void probes(benchmark::State& state)
{
    LinuxSystemStatus status;
    for (auto _ : state) {
        benchmark::DoNotOptimize(status.cpuTicks());
        benchmark::DoNotOptimize(status.memoryPercent());
        benchmark::DoNotOptimize(status.batteryInfo());
        benchmark::DoNotOptimize(sysfsNetworkPath(QStringLiteral("/")));
    }
}
BENCHMARK(probes);

double cpuSeconds()
{
    timespec t {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

void idleMinuteWithThreeBars(benchmark::State& state)
{
    SimDesktop sim;
    sim.install();
    LinuxSystemStatus status;
    sim.platform().systemStatus = &status;
    std::vector<std::unique_ptr<Tray>> trays;
    for (int i = 0; i < 3; ++i) {
        trays.push_back(std::make_unique<Tray>(TrayPorts::of(sim.platform())));
    }
    sim.scheduler().runPending();
    double spent = 0;
    for (auto _ : state) {
        const double start = cpuSeconds();
        sim.scheduler().advance(60);
        spent += cpuSeconds() - start;
    }
    state.counters["cpu_ms_per_idle_minute"]
        = benchmark::Counter(spent * 1000.0 / double(state.iterations()));
    trays.clear();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
BENCHMARK(idleMinuteWithThreeBars)->Unit(benchmark::kMillisecond);

} // namespace
