#include "main/bar/bar_manager.h"
#include "main/bar/taskbar.h"
#include "main/bar/tasks/task_button.h"
#include "main/core/window_model.h"
#include "platform/port/accessibility.h"
#include "platform/sim/sim_desktop.h"
#include "platform/x11/x11_platform.h"
#include "tools/x11/x11_rig.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QThread>

#include <benchmark/benchmark.h>

#include <map>
#include <memory>

// One full heartbeat of the bar against 20 real xterm windows on the test desktop (Xvfb and
// openbox): the X requests a tick sends and the time it takes, when nothing changed since the
// last tick, and when every window's frame must be read again (a window moved).
namespace {

constexpr int windowCount = 20;

struct Desk {
    X11Rig::Desktop rig;
    std::string problem;

    Desk()
    {
        if (!rig.start({}, &problem)) {
            return;
        }
        for (int i = 0; i < windowCount; ++i) {
            rig.startClient({ "xterm", "-T", "xterm " + std::to_string(i), "-geometry",
                "60x16+" + std::to_string(20 * i) + "+" + std::to_string(15 * i) });
        }
        // Until all 20 are managed, at most 30 s.
        static const QRegularExpression hex(QStringLiteral("0x[0-9a-fA-F]+"));
        for (int tries = 0; tries < 300; ++tries) {
            const QString list = QString::fromStdString(rig.run({ "xprop", "-root", "_NET_CLIENT_LIST" }));
            if (list.count(hex) >= windowCount) {
                return;
            }
            QThread::msleep(100);
        }
        problem = "the xterms did not all appear";
    }
};

Desk& desk()
{
    static Desk d;
    return d;
}

struct Shell {
    SimDesktop sim; // the virtual clock and the settings; every window-facing port is X11's
    std::unique_ptr<X11Backend> backend;
    std::unique_ptr<BarManager> manager;

    explicit Shell(const std::string& display)
    {
        sim.install();
        backend = X11Backend::open(QByteArray::fromStdString(display));
        if (!backend) {
            return;
        }
        backend->install(sim.platform());
        // The bench's application is not on X: its panels are no X windows to make docks of.
        sim.platform().shellWindows = nullptr;
        manager = std::make_unique<BarManager>(sim.platform());
        manager->start();
        sim.scheduler().runPending();
        manager->tick(true);
    }

    ~Shell()
    {
        manager.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

// scanOnly: the window scan alone (BarManager::listWindows), without the bars' share of the tick.
void fullTick(benchmark::State& state, bool moved, bool scanOnly = false)
{
    if (!desk().problem.empty()) {
        state.SkipWithError(("no X11 test desktop: " + desk().problem).c_str());
        return;
    }
    Shell shell(desk().rig.display());
    if (!shell.manager) {
        state.SkipWithError("no connection to the test desktop");
        return;
    }
    const QList<WinItemRef> windows = shell.manager->listWindows(true);
    if (windows.size() < windowCount) {
        state.SkipWithError("the bar does not list all 20 xterms");
        return;
    }
    const AxElement first = windows.first()->el;
    quint64 requests = 0;
    qint64 ticks = 0;
    int step = 0;
    for (auto _ : state) {
        if (moved) {
            state.PauseTiming();
            // A frame moves: every window's geometry is asked again, in one batch, by the tick.
            platform().accessibility->setAttribute(
                first, QStringLiteral("AXPosition"), AxValue::point(Point { 10.0 + (++step % 2) * 10, 10 }));
            QThread::msleep(15);
            state.ResumeTiming();
        }
        const quint64 before = shell.backend->requestsSent();
        if (scanOnly) {
            benchmark::DoNotOptimize(shell.manager->listWindows(true));
        } else {
            shell.manager->tick(true);
        }
        requests += shell.backend->requestsSent() - before;
        ++ticks;
    }
    state.counters["windows"] = double(shell.manager->listWindows(true).size());
    state.counters["x_requests_per_tick"] = double(requests) / double(ticks);
}

} // namespace

static void X11FullTick(benchmark::State& state)
{
    fullTick(state, false);
}
BENCHMARK(X11FullTick)->Unit(benchmark::kMicrosecond);

static void X11FullTickAfterAMove(benchmark::State& state)
{
    fullTick(state, true);
}
BENCHMARK(X11FullTickAfterAMove)->Unit(benchmark::kMicrosecond)->Iterations(200);

static void X11WindowScan(benchmark::State& state)
{
    fullTick(state, false, true);
}
BENCHMARK(X11WindowScan)->Unit(benchmark::kMicrosecond);

static void X11WindowScanAfterAMove(benchmark::State& state)
{
    fullTick(state, true, true);
}
BENCHMARK(X11WindowScanAfterAMove)->Unit(benchmark::kMicrosecond)->Iterations(200);

// The bar as the program runs it on the test desktop, with n xterms: a beat after nothing
// changed (flat in n: no X request, no tick), and the time from an X event to the bar drawn
// again, for a title change, a new window and a closed one.
namespace {

struct ManyDesk {
    X11Rig::Desktop rig;
    std::string problem;

    explicit ManyDesk(int count)
    {
        if (!rig.start({}, &problem)) {
            return;
        }
        for (int i = 0; i < count; ++i) {
            rig.startClient({ "xterm", "-T", "xterm " + std::to_string(i), "-geometry",
                "20x4+" + std::to_string(i % 60 * 15) + "+" + std::to_string(i % 40 * 15) });
        }
        static const QRegularExpression hex(QStringLiteral("0x[0-9a-fA-F]+"));
        for (int tries = 0; tries < 1200; ++tries) {
            const QString list = QString::fromStdString(rig.run({ "xprop", "-root", "_NET_CLIENT_LIST" }));
            if (list.count(hex) >= count) {
                return;
            }
            QThread::msleep(100);
        }
        problem = "the xterms did not all appear";
    }
};

ManyDesk& manyDesk(int count)
{
    static std::map<int, std::unique_ptr<ManyDesk>> desks;
    auto it = desks.find(count);
    if (it == desks.end()) {
        desks.clear(); // one desktop at a time
        it = desks.emplace(count, std::make_unique<ManyDesk>(count)).first;
    }
    return *it->second;
}

// Pumps X and the virtual clock's due work until cond holds, at most 10 s.
template <typename Cond> bool pumpUntil(Shell& shell, Cond cond)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 10000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        shell.sim.scheduler().runPending();
        if (cond()) {
            return true;
        }
    }
    return false;
}

bool shows(Shell& shell, const QString& title)
{
    Taskbar* bar = shell.manager->primary();
    if (!bar) {
        return false;
    }
    for (QWidget* view : bar->arrangedTasks()) {
        if (auto* button = qobject_cast<TaskButton*>(view)) {
            for (const auto& item : button->items()) {
                if (item->title == title) {
                    return true;
                }
            }
        }
    }
    return false;
}

} // namespace

static void X11IdleBeat(benchmark::State& state)
{
    const int count = int(state.range(0));
    ManyDesk& d = manyDesk(count);
    if (!d.problem.empty()) {
        state.SkipWithError(("no X11 test desktop: " + d.problem).c_str());
        return;
    }
    Shell shell(d.rig.display());
    if (!shell.manager || !shell.manager->changesReported()) {
        state.SkipWithError("no connection to the test desktop, or no reports");
        return;
    }
    pumpUntil(shell, [&] { return shows(shell, QStringLiteral("xterm %1").arg(count - 1)); });
    // Until the desktop stood still for a second (openbox placing, xterms drawing), at most 60 s;
    // the virtual clock keeps pace, so that what the xterms' launches scheduled has run.
    QElapsedTimer quiet, total;
    quiet.start();
    total.start();
    for (int seen = shell.manager->ticks(); quiet.elapsed() < 1000 && total.elapsed() < 60000;) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        shell.sim.scheduler().advance(0.05);
        if (shell.manager->ticks() != seen) {
            seen = shell.manager->ticks();
            quiet.restart();
        }
    }
    const quint64 before = shell.backend->requestsSent();
    const int ticks = shell.manager->ticks();
    qint64 beats = 0;
    for (auto _ : state) {
        QCoreApplication::processEvents();
        shell.sim.scheduler().advance(0.7);
        ++beats;
    }
    state.counters["x_requests_per_beat"] = double(shell.backend->requestsSent() - before) / double(beats);
    state.counters["ticks_per_beat"] = double(shell.manager->ticks() - ticks) / double(beats);
}
BENCHMARK(X11IdleBeat)->Arg(20)->Arg(100)->Arg(500)->Unit(benchmark::kMicrosecond);

static void X11EventToBar(benchmark::State& state)
{
    const int count = 20;
    ManyDesk& d = manyDesk(count);
    if (!d.problem.empty()) {
        state.SkipWithError(("no X11 test desktop: " + d.problem).c_str());
        return;
    }
    Shell shell(d.rig.display());
    if (!shell.manager || !pumpUntil(shell, [&] { return shows(shell, QStringLiteral("xterm 0")); })) {
        state.SkipWithError("the bar does not show the xterms");
        return;
    }
    const QString first
        = QString::fromStdString(d.rig.run({ "xdotool", "search", "--name", "^xterm 0$" })).trimmed();
    int step = 0;
    for (auto _ : state) {
        const QString title = QStringLiteral("renamed %1").arg(++step);
        // What is timed: from the property set (xprop has returned) to the button showing it.
        d.rig.run({ "xprop", "-id", first.toStdString(), "-f", "_NET_WM_NAME", "8u", "-set", "_NET_WM_NAME",
            title.toStdString() });
        QElapsedTimer t;
        t.start();
        if (!pumpUntil(shell, [&] { return shows(shell, title); })) {
            state.SkipWithError("the new title was not shown within 10 s");
            return;
        }
        state.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
    }
}
BENCHMARK(X11EventToBar)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);
