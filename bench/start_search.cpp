#include "main/bar/bar_manager.h"
#include "main/bar/taskbar.h"
#include "main/start/start_controller.h"
#include "platform/linux/linux_file_search.h"
#include "platform/sim/sim_desktop.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>

// From a key in the Start menu's search field to the rows on screen, files included: 2 000 installed
// applications and a home folder of 50 000 files, searched by the walk (the index is made once,
// before timing, as a first key would). Each iteration is one more or one fewer letter of "report".
static void StartSearchKey(benchmark::State& state)
{
    QTemporaryDir home;
    for (int folder = 0; folder < 500; ++folder) {
        const QString path = home.filePath(QStringLiteral("Folder %1/sub").arg(folder));
        QDir().mkpath(path);
        for (int i = 0; i < 100; ++i) {
            const char* stem = (i % 50 == 0) ? "report" : "note";
            QFile(path + QStringLiteral("/%1-%2.txt").arg(QLatin1String(stem)).arg(i))
                .open(QIODevice::WriteOnly);
        }
    }
    SimDesktop sim;
    sim.install();
    LinuxFileSearch files(home.path(), {}, home.filePath(QStringLiteral("none.xbel")));
    sim.platform().fileSearch = &files;
    for (int i = 0; i < 2000; ++i) {
        const QString name
            = QStringLiteral("Application %1 %2").arg(i % 7 ? "Tool" : "Reporter").arg(i, 4, 10, QChar(u'0'));
        sim.catalogue().add({ QStringLiteral("/Applications/") + name + QStringLiteral(".app"), name, {} });
    }
    BarManager manager(sim.platform());
    manager.start();
    sim.scheduler().runPending();
    StartController* start = manager.primary()->startCtl();
    start->toggle();
    files.byName(QStringLiteral("warm"), 1);

    const QString word = QStringLiteral("report");
    int step = 0;
    qsizetype rows = 0;
    double typed = 0, withFiles = 0;
    for (auto _ : state) {
        const int length = 1 + (step < 6 ? step : 11 - step);
        step = (step + 1) % 12;
        start->search()->setText(word.left(length));
        const auto t0 = std::chrono::steady_clock::now();
        start->update();
        const auto t1 = std::chrono::steady_clock::now();
        sim.scheduler().runPending(); // the file search and its answer
        typed += std::chrono::duration<double, std::milli>(t1 - t0).count();
        withFiles += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t1).count();
        rows += start->results().size();
    }
    state.counters["rows_per_key"] = double(rows) / double(state.iterations());
    // Apart: the rows shown at once, and the file section that follows.
    state.counters["typed_ms"] = typed / double(state.iterations());
    state.counters["files_ms"] = withFiles / double(state.iterations());
    start->close();
    manager.stop();
}
BENCHMARK(StartSearchKey)->Unit(benchmark::kMillisecond)->Iterations(60);
