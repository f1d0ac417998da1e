/*
 * Gives switcher tests a simulated desktop, a window scan over it and, when asked for, a switcher
 * with its key handling. Key events go from the simulated event tap through WheelZoom and
 * SwitcherKeys to the Switcher, and those three objects are built on first use. Windows come from
 * the scan and the pointer from a field, so a test controls what the switcher sees. Work queued
 * along the way waits until the scheduler is run.
 */
#pragma once

// A simulated desktop with a switcher of its own over the bar's window scan.
#include "main/bar/tasks/window_scan.h"
#include "main/core/settings.h"
#include "main/core/window_model.h"
#include "main/input/wheel_zoom.h"
#include "main/switch/switch_tile.h"
#include "main/switch/switcher.h"
#include "main/switch/switcher_prefs.h"
#include "platform/port/settings_store.h"
#include "platform/sim/sim_desktop.h"
#include "tests/test_printers.h"

#include <QCoreApplication>
#include <QEvent>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>

struct SwitchTest : ::testing::Test {
    SimDesktop sim;
    WindowScan scan { WindowScan::Ports::of(sim.platform()) };
    Point mouse { 700, 400 };
    int pointerReads = 0;
    int refreshes = 0;
    std::unique_ptr<Switcher> sw;
    std::unique_ptr<SwitcherKeys> hooks;
    std::unique_ptr<WheelZoom> tap;

    SwitchTest() { sim.install(); }

    // Goes against the order of construction: the tap holds a raw pointer to the hooks, and the
    // hooks were built on the switcher. Deferred deletions are sent while the simulated desktop
    // still exists.
    ~SwitchTest() override
    {
        tap.reset();
        hooks.reset();
        sw.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Starts from the simulated platform's own dependencies and replaces three: the window list,
    // the refresh, which is only counted, and the pointer position, whose reads are counted.
    SwitcherDeps deps()
    {
        SwitcherDeps d = SwitcherDeps::of(sim.platform());
        d.windows = [this] { return scan.list(true); };
        d.refreshSoon = [this] { ++refreshes; };
        d.mouseLocation = [this] {
            ++pointerReads;
            return mouse;
        };
        return d;
    }

    // Built at the first call and shared afterwards, so the tests and the key hooks work on the
    // same switcher.
    Switcher& switcher()
    {
        if (!sw) {
            sw = std::make_unique<Switcher>(deps());
        }
        return *sw;
    }

    // Alt+Tab reaches the switcher as the running shell gives it: through the event tap and the
    // key dispatcher.
    WheelZoom& altTab()
    {
        if (!tap) {
            // The hooks need the switcher, and the tap's target is set before install, so the
            // first event delivered already finds it.
            hooks = std::make_unique<SwitcherKeys>(switcher());
            tap = std::make_unique<WheelZoom>(&sim.eventTap(), sim.scheduler());
            tap->targets().switcher = hooks.get();
            tap->install();
        }
        return *tap;
    }

    // The identifier and path follow from the name: "Mail" gives com.example.Mail and
    // /Applications/Mail.app.
    qint32 app(const QString& name)
    {
        return sim.world().addApp({ .name = name,
            .bundleIdentifier = QStringLiteral("com.example.") + name,
            .bundlePath = QStringLiteral("/Applications/") + name + QStringLiteral(".app") });
    }

    quint32 window(qint32 pid, const QString& title, Rect frame = Rect(100, 100, 800, 600))
    {
        SimWindowSpec spec;
        spec.title = title;
        spec.frame = frame;
        return sim.world().addWindow(pid, spec);
    }

    // The user brings a window to the front and the switcher's watch sees it.
    void use(quint32 wid)
    {
        const auto w = sim.world().window(wid);
        sim.world().focusWindow(wid);
        sim.world().setFrontmost(w->pid);
        // Pending work runs first, so noteFront sees the new front window and records it as the
        // most recently used.
        sim.scheduler().runPending();
        switcher().noteFront();
    }

    QStringList titles(const QList<Switcher::Row>& rows) const
    {
        QStringList out;
        for (const auto& r : rows) {
            out.append(r.item->title);
        }
        return out;
    }

    // Empty when no application is in front or the one in front has no focused window.
    QString frontTitle()
    {
        const qint32 pid = sim.world().frontmost();
        const auto a = sim.world().app(pid);
        if (!a || !a->focusedWindow) {
            return {};
        }
        return sim.world().window(a->focusedWindow)->title;
    }

    void set(const QString& key, const plist::Value& v) { sim.defaults().set(key, v); }
};
