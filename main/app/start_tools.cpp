/*
 * Fills the callback tables through which the Run dialog, the tray and the power menu reach the
 * shell. The callbacks capture nothing: each looks up its shared object, and the main bar where it
 * needs one, when it runs, so bars may be made anew later without wiring again.
 */
#include "main/app/start_tools.h"

#include "main/bar/bar_manager.h"
#include "main/bar/taskbar.h"
#include "main/bar/tray/awake.h"
#include "main/bar/tray/tray.h"
#include "main/settings/updates.h"
#include "main/start/power_menu.h"
#include "main/start/run_dialog.h"
#include "main/start/start_controller.h"
#include "main/start/task_manager.h"

void wireStartTools()
{
    RunDialog::Shell shell;
    shell.screenFrame = []() -> std::optional<Rect> {
        if (Taskbar* bar = BarManager::shared().primary()) {
            return bar->screenFrame();
        }
        return std::nullopt;
    };
    shell.barFrame = []() -> std::optional<Rect> {
        Taskbar* bar = BarManager::shared().primary();
        // A bar without a panel counts like no bar at all: the dialog gets no frame.
        if (bar && bar->panel()) {
            return bar->panel()->frame();
        }
        return std::nullopt;
    };
    shell.apps = [] {
        Taskbar* bar = BarManager::shared().primary();
        return bar ? bar->apps() : QList<InstalledApp>();
    };
    shell.closeStartMenu = [] {
        Taskbar* bar = BarManager::shared().primary();
        if (StartController* start = bar ? bar->startCtl() : nullptr) {
            start->close();
        }
    };
    RunDialog::shared().setShell(std::move(shell));
    Tray::openTaskManager = [] { TaskManager::openPreferred(); };

    // A reference, not a copy: the assignments below must land in the power menu's own table.
    StartTools& tools = PowerMenu::shared().tools;
    tools.openRun = [] { RunDialog::shared().toggle(); };
    tools.openTaskManager = [] { TaskManager::shared().show(); };
    tools.awakeIsOn = [] { return Awake::isOn(); };
    tools.toggleAwake = [] { Awake::toggle(); };
    tools.updateItem = [](QObject* parent) { return Updates::menuItem(parent); };
}
