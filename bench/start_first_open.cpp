#include "main/bar/bar_manager.h"
#include "main/bar/taskbar.h"
#include "main/start/start_controller.h"
#include "platform/sim/sim_desktop.h"
#include "platform/x11/desktop_entries.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace {

// 100 applications as desktop entries, each with an icon of its own in the icon theme folders.
struct Installed {
    QTemporaryDir dir;
    QByteArray oldDirs = qgetenv("XDG_DATA_DIRS");
    QByteArray oldHome = qgetenv("XDG_DATA_HOME");

    Installed()
    {
        const QString icons = dir.filePath(QStringLiteral("share/icons/hicolor/48x48/apps"));
        const QString apps = folder();
        QDir().mkpath(icons);
        QDir().mkpath(apps);
        for (int i = 0; i < 100; ++i) {
            const QString name = QStringLiteral("app-%1").arg(i, 3, 10, QChar(u'0'));
            QImage icon(48, 48, QImage::Format_ARGB32);
            icon.fill(QColor::fromHsv(i * 3, 200, 200));
            icon.save(icons + u'/' + name + QStringLiteral(".png"));
            QFile f(apps + u'/' + name + QStringLiteral(".desktop"));
            f.open(QIODevice::WriteOnly);
            f.write(QStringLiteral("[Desktop Entry]\nType=Application\nName=Application %1\nExec=true\n"
                                   "Icon=%2\nCategories=Utility;\n")
                        .arg(i)
                        .arg(name)
                        .toUtf8());
        }
        qputenv("XDG_DATA_DIRS", QFile::encodeName(dir.filePath(QStringLiteral("share"))));
        qputenv("XDG_DATA_HOME", QFile::encodeName(dir.filePath(QStringLiteral("home"))));
    }
    ~Installed()
    {
        qputenv("XDG_DATA_DIRS", oldDirs);
        qputenv("XDG_DATA_HOME", oldHome);
    }
    QString folder() const { return dir.filePath(QStringLiteral("share/applications")); }
};

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

double openAndDraw(StartController* start)
{
    const auto t0 = std::chrono::steady_clock::now();
    start->toggle();
    start->panel()->repaint();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

} // namespace

// From a click on Start to the menu drawn, the first opening after the shell started and the
// second, with 100 installed applications and their icons. Argument 1: the catalogue is followed
// as the running shell does (read in the background at start); 0: it is read when first asked, on
// the caller's thread. Each iteration is a shell that starts anew; the counters are medians.
static void StartFirstOpening(benchmark::State& state)
{
    const bool followed = state.range(0) != 0;
    Installed installed;
    std::vector<double> first, second;
    for (auto _ : state) {
        SimDesktop sim;
        sim.install();
        XdgCatalogue catalogue(nullptr, { installed.folder() });
        sim.platform().appCatalogue = &catalogue;
        if (followed) {
            catalogue.follow(sim.scheduler());
        }
        BarManager manager(sim.platform());
        manager.start();
        sim.scheduler().runPending();
        // The user clicks a moment after start: the background read has arrived by then.
        while (followed && !catalogue.loaded()) {
            QThread::msleep(1);
        }
        QCoreApplication::processEvents();
        StartController* start = manager.primary()->startCtl();
        first.push_back(openAndDraw(start));
        start->close();
        sim.scheduler().advance(1);
        second.push_back(openAndDraw(start));
        start->close();
        manager.stop();
    }
    state.counters["first_ms"] = median(first);
    state.counters["second_ms"] = median(second);
}
BENCHMARK(StartFirstOpening)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(15);
