// What a bar pays for application icons on every rebuild of its buttons: the tinted file-manager
// icon is made once per colour, after that each icon is a cache lookup and a copy.
#include "main/bar/buttons/button_icon.h"
#include "main/core/settings.h"
#include "platform/sim/sim_desktop.h"

#include <benchmark/benchmark.h>

namespace {

struct Desktop {
    Desktop()
    {
        sim.install();
        QImage icon(512, 512, QImage::Format_ARGB32);
        icon.fill(qRgba(60, 140, 230, 255));
        sim.catalogue().add({ QStringLiteral("/System/Library/CoreServices/Finder.app"),
                                QStringLiteral("Finder"), QStringLiteral("com.apple.finder") },
            icon);
        Settings::setFileManagerAsFolder(true);
    }
    SimDesktop sim;
};

void FirstTintOfAColour(benchmark::State& state)
{
    Desktop desktop;
    int n = 0;
    for (auto _ : state) {
        // A colour never asked before: the whole filter chain runs.
        const double r = double(n++ % 1000) / 1000.0;
        benchmark::DoNotOptimize(tintedFileManager(QColor::fromRgbF(float(r), 0.37f, 0.11f)));
    }
}
BENCHMARK(FirstTintOfAColour)->Unit(benchmark::kMillisecond);

void CachedFinderIcon(benchmark::State& state)
{
    Desktop desktop;
    Settings::setFileManagerColor(QColor::fromRgbF(0.2f, 0.6f, 0.9f));
    appIcon(QStringLiteral("com.apple.finder"), std::nullopt);
    for (auto _ : state) {
        benchmark::DoNotOptimize(appIcon(QStringLiteral("com.apple.finder"), std::nullopt));
    }
}
BENCHMARK(CachedFinderIcon)->Unit(benchmark::kMicrosecond);

void FallbackIcon(benchmark::State& state)
{
    Desktop desktop;
    QImage own(128, 128, QImage::Format_ARGB32);
    own.fill(Qt::red);
    for (auto _ : state) {
        benchmark::DoNotOptimize(appIcon(QStringLiteral("com.example.mail"), own));
    }
}
BENCHMARK(FallbackIcon)->Unit(benchmark::kMicrosecond);

} // namespace
