#pragma once

// A simulated desktop installed for one test, with the bar's own manager on it.
#include "main/bar/bar_manager.h"
#include "main/bar/taskbar.h"
#include "main/core/settings.h"
#include "main/core/window_model.h"
#include "platform/sim/sim_desktop.h"
#include "platform/sim/sim_file_actions.h"
#include "tests/test_printers.h"

#include <QCoreApplication>
#include <QEvent>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>

// Readable texts in failure messages.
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

    // The pins over this desktop's ports.
    Pins pins() { return Pins(Pins::Ports::of(sim.platform())); }

    // Deletions the program leaves to the event loop.
    static void flushDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    BarManager& startBars()
    {
        manager = std::make_unique<BarManager>(sim.platform());
        manager->start();
        sim.scheduler().runPending();
        return *manager;
    }

    qint32 app(const QString& name, std::optional<QString> bundle = std::nullopt)
    {
        SimAppSpec spec;
        spec.name = name;
        spec.bundleIdentifier
            = bundle ? bundle : std::optional<QString>(QStringLiteral("com.example.") + name);
        spec.bundlePath = QStringLiteral("/Applications/") + name + QStringLiteral(".app");
        return sim.world().addApp(spec);
    }

    // An application with one window.
    qint32 appWith(const QString& name, const QString& title)
    {
        const qint32 pid = app(name);
        window(pid, title);
        return pid;
    }

    quint32 window(
        qint32 pid, const QString& title, Rect frame = Rect(100, 100, 800, 600), bool minimized = false)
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

#include "main/bar/tasks/more_button.h"
#include "main/bar/tasks/task_button.h"

// The titles of the windows behind a bar's task buttons, button by button ("a+b" for a group).
inline QStringList buttonTitles(const Taskbar* bar)
{
    QStringList out;
    for (QWidget* view : bar->arrangedTasks()) {
        if (auto* button = qobject_cast<TaskButton*>(view)) {
            QStringList group;
            for (const auto& item : button->items()) {
                group.append(item->title);
            }
            out.append(group.join(QLatin1Char('+')));
        }
    }
    return out;
}

// The titles a user can reach on a bar: the task buttons', then those listed behind its More button.
inline QStringList reachableTitles(const Taskbar* bar)
{
    QStringList out = buttonTitles(bar);
    for (QWidget* view : bar->arrangedTasks()) {
        if (auto* more = qobject_cast<MoreButton*>(view)) {
            for (const auto& item : more->items()) {
                out.append(item->title);
            }
        }
    }
    return out;
}

inline QList<TaskButton*> taskButtons(const Taskbar* bar)
{
    QList<TaskButton*> out;
    for (QWidget* view : bar->arrangedTasks()) {
        if (auto* button = qobject_cast<TaskButton*>(view)) {
            out.append(button);
        }
    }
    return out;
}

// The task button of the one window with this title, or null.
inline TaskButton* windowButton(const Taskbar* bar, const QString& title)
{
    for (TaskButton* b : taskButtons(bar)) {
        if (b->items().size() == 1 && b->items().first()->title == title) {
            return b;
        }
    }
    return nullptr;
}
