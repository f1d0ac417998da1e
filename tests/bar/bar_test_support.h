#pragma once

// A simulated desktop installed for one test, with the bar's own manager on it.
#include "main/bar/bar_manager.h"
#include "main/bar/taskbar.h"
#include "main/core/settings.h"
#include "main/core/window_model.h"
#include "platform/sim/sim_desktop.h"
#include "platform/sim/sim_file_actions.h"

#include <QCoreApplication>
#include <QEvent>

#include <gtest/gtest.h>

#include <memory>

struct SimBarTest : ::testing::Test {
    SimDesktop sim;
    SimFileActions files;
    SimSyntheticKeys keys;
    std::unique_ptr<BarManager> manager;

    SimBarTest()
    {
        sim.install();
        sim.platform().fileActions = &files;
        sim.platform().syntheticKeys = &keys;
    }

    ~SimBarTest() override
    {
        manager.reset();
        flushDeletes();
    }

    // Deletions the program leaves to the event loop.
    static void flushDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    BarManager& startBars()
    {
        manager = std::make_unique<BarManager>();
        manager->start();
        sim.scheduler().runPending();
        return *manager;
    }

    qint32 app(const QString& name, std::optional<QString> bundle = std::nullopt)
    {
        SimAppSpec spec;
        spec.name = name;
        spec.bundleIdentifier = bundle ? bundle : std::optional<QString>(QStringLiteral("com.example.") + name);
        spec.bundlePath = QStringLiteral("/Applications/") + name + QStringLiteral(".app");
        return sim.world().addApp(spec);
    }

    quint32 window(qint32 pid, const QString& title, Rect frame = Rect(100, 100, 800, 600), bool minimized = false)
    {
        SimWindowSpec spec;
        spec.title = title;
        spec.frame = frame;
        spec.minimized = minimized;
        return sim.world().addWindow(pid, spec);
    }

    QStringList titles(const QList<WinItemRef>& items) const
    {
        QStringList out;
        for (const auto& item : items) {
            out.append(item->title);
        }
        return out;
    }
};
