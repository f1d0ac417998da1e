// What a hover preview costs: one capture of a real 1280 x 800 window scaled to a tile's 440 x 260
// pixels on the test desktop (Xvfb, openbox, Composite), and a strip of 2 and 6 windows on the
// simulated desktop from the hover timer firing to the last tile's image, with the images cached
// and not.
#include "main/bar/bar_manager.h"
#include "main/bar/previews/preview.h"
#include "main/bar/previews/preview_tile.h"
#include "main/bar/taskbar.h"
#include "main/bar/tasks/task_button.h"
#include "main/core/settings.h"
#include "platform/port/window_capture.h"
#include "platform/sim/sim_desktop.h"
#include "platform/x11/x11_platform.h"
#include "tools/x11/x11_rig.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QRegularExpression>
#include <QThread>

#include <algorithm>

#include <benchmark/benchmark.h>

namespace {

void X11CaptureAndScale(benchmark::State& state)
{
    X11Rig::Desktop rig;
    std::string problem;
    if (!rig.start({}, &problem)) {
        state.SkipWithError(("no X11 test desktop: " + problem).c_str());
        return;
    }
    // The "fixed" font's cells are 6 x 13: 213 x 61 of them make about 1280 x 800.
    rig.startClient({ "xterm", "-fn", "fixed", "-geometry", "213x61+0+0" });
    static const QRegularExpression hex(QStringLiteral("0x[0-9a-fA-F]+"));
    quint32 window = 0;
    for (int tries = 0; tries < 300 && window == 0; ++tries) {
        const QString list = QString::fromStdString(rig.run({ "xprop", "-root", "_NET_CLIENT_LIST" }));
        const auto m = hex.match(list);
        if (m.hasMatch()) {
            window = m.captured().toUInt(nullptr, 16);
        } else {
            QThread::msleep(100);
        }
    }
    std::unique_ptr<X11Backend> backend = X11Backend::open(QByteArray::fromStdString(rig.display()));
    if (window == 0 || !backend) {
        state.SkipWithError("no xterm on the test desktop");
        return;
    }
    WindowCapture& capture = backend->windowCapture();
    const QSize size = capture.windowSize(window);
    QSize got;
    for (auto _ : state) {
        bool done = false;
        capture.capture(window, QSize(440, 260), [&](const QImage& img) {
            got = img.size();
            done = true;
        });
        QElapsedTimer limit;
        limit.start();
        while (!done && limit.elapsed() < 10000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
    }
    state.counters["window_width"] = size.width();
    state.counters["window_height"] = size.height();
    state.counters["image_width"] = got.width();
    state.counters["image_height"] = got.height();
}
BENCHMARK(X11CaptureAndScale)->Unit(benchmark::kMillisecond);

// A strip of range(0) windows of one application, from the hover timer firing to the last tile's
// image; range(1) 1: every image was taken a moment before (the cache holds them all), 0: none is.
void Strip(benchmark::State& state)
{
    const int windows = int(state.range(0));
    const bool cached = state.range(1) != 0;
    SimDesktop sim;
    sim.install();
    Settings::setGroupByApp(true);
    SimAppSpec spec;
    spec.name = QStringLiteral("Editor");
    spec.bundleIdentifier = QStringLiteral("com.example.editor");
    const qint32 pid = sim.world().addApp(spec);
    for (int i = 0; i < windows; ++i) {
        SimWindowSpec w;
        w.title = QStringLiteral("window %1").arg(i);
        w.frame = Rect(50 + 20 * i, 50, 1280, 800);
        sim.world().addWindow(pid, w);
    }
    {
        BarManager manager(sim.platform());
        manager.start();
        sim.scheduler().runPending();
        PreviewController* strip = manager.primary()->previews();
        TaskButton* button = nullptr;
        for (QWidget* view : manager.primary()->arrangedTasks()) {
            button = button ? button : qobject_cast<TaskButton*>(view);
        }
        if (!button) {
            state.SkipWithError("no task button");
            return;
        }
        int timed = 0;
        for (auto _ : state) {
            state.PauseTiming();
            strip->hide();
            // The event loop runs between two hovers: posted events and deferred deletes do not pile up.
            QCoreApplication::sendPostedEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            sim.scheduler().advance(61); // nothing cached: every image is taken again
            if (cached) {
                strip->hoverStart(button);
                sim.scheduler().advance(PreviewController::showDelay);
                sim.scheduler().runPending();
                strip->hide();
                QCoreApplication::sendPostedEvents();
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            }
            const int untimed = sim.capture().captures();
            strip->hoverStart(button);
            state.ResumeTiming();
            sim.scheduler().advance(PreviewController::showDelay);
            sim.scheduler().runPending();
            state.PauseTiming();
            timed += sim.capture().captures() - untimed;
            state.ResumeTiming();
        }
        state.counters["tiles"] = double(strip->tiles().size());
        state.counters["captures_per_opening"]
            = double(timed) / double(std::max<qint64>(1, state.iterations()));
        manager.stop();
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
BENCHMARK(Strip)
    ->ArgNames({ "windows", "cached" })
    ->ArgsProduct({ { 2, 6 }, { 0, 1 } })
    ->Unit(benchmark::kMillisecond);

} // namespace
