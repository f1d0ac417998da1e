/*
 * Fills the function slots of FilmCommands::shell so that film commands can drive the previews,
 * the Start menu and the window list. Two helpers look up the first bar and its Start controller
 * anew at each call, so no pointer to either is kept between commands. A command that finds no bar
 * or controller does nothing.
 */
#include "main/app/film_shell.h"

#include "main/bar/bar_manager.h"
#include "main/bar/previews/preview.h"
#include "main/bar/taskbar.h"
#include "main/bar/tasks/task_button.h"
#include "main/bar/tasks/task_row.h"
#include "main/settings/film_commands.h"
#include "main/start/start_controller.h"

#include <QLineEdit>
#include <QSignalBlocker>

namespace {

Taskbar* firstBar()
{
    // value() gives null for an empty list, which the callers test for.
    return BarManager::shared().bars().value(0);
}

StartController* firstStart()
{
    Taskbar* bar = firstBar();
    return bar ? bar->startCtl() : nullptr;
}

} // namespace

void wireFilmShell()
{
    FilmCommands::Shell& shell = FilmCommands::shell;
    shell.hidePreview = [] {
        if (Taskbar* bar = firstBar()) {
            bar->previews()->hide();
        }
    };
    shell.showPreview = [](const QString& appName) {
        Taskbar* bar = firstBar();
        if (!bar || !bar->tasks()) {
            return;
        }
        for (QWidget* view : bar->tasks()->arranged()) {
            // Pinned applications that do not run have no task button and are passed over.
            auto* button = qobject_cast<TaskButton*>(view);
            const AppRef app = button ? button->app() : nullptr;
            if (app && app->localizedName() == appName) {
                bar->previews()->show(button);
                return;
            }
        }
    };
    shell.openStart = [] {
        StartController* start = firstStart();
        // A panel already on show is left alone, so repeating the command does not toggle it away;
        // a missing panel counts as closed.
        if (start && !(start->panel() && start->panel()->isVisible())) {
            start->toggle();
        }
    };
    shell.closeStart = [] {
        if (StartController* start = firstStart()) {
            start->close();
        }
    };
    shell.launchFirst = [] {
        if (StartController* start = firstStart()) {
            start->selectFirst();
            // Row 0 is a valid choice; a negative row means there is nothing to open.
            if (const int row = start->selectedRow(); row >= 0) {
                start->open(row);
            }
        }
    };
    shell.typeInStart = [](const QString& text) {
        StartController* start = firstStart();
        if (!start || !start->search()) {
            return;
        }
        {
            // Set, not typed: the field's own reactions to typing stay out of it.
            const QSignalBlocker quiet(start->search());
            start->search()->setText(text);
        }
        // With the field's signals held back, the update has to be asked for here, and before the
        // selection, so that the first row is picked after the new text is taken up.
        start->update();
        start->selectFirst();
    };
    shell.windows = [] { return BarManager::shared().listWindows(true); };
}
