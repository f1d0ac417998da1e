#include "main/app/switcher_deps.h"
#include "main/bar/bar_manager.h"
#include "main/bar/taskbar.h"
#include "main/core/ax.h"
#include "main/core/bar_helpers.h"
#include "main/snap/snapper.h"
#include "main/switch/switcher.h"
#include "platform/port/platform.h"

#include <QCursor>

// The switcher's view of the running shell: the bars' window list and applications, and snapping.
// Made here, where every subsystem is known, so that the switcher never includes the bar.
SwitcherDeps shellSwitcherDeps()
{
    SwitcherDeps d = SwitcherDeps::of(platform());
    d.windows = [] { return BarManager::shared().listWindows(true); };
    d.refreshSoon = [] { BarManager::shared().refreshSoon(); };
    d.filmHide = [] { return BarManager::filmHide(); };
    d.installedApps = [] {
        QList<QString> out;
        if (Taskbar* bar = BarManager::shared().primary()) {
            for (const InstalledApp& app : bar->apps()) {
                out.append(app.path);
            }
        }
        return out;
    };
    d.mouseLocation = [] { return fromQtPoint(QCursor::pos()); };
    d.snap
        = [](const AxElement& el, SnapZone zone) { Snapper::shared().snap(el, zone, false, std::nullopt); };
    return d;
}

QString shellSwitcherReport()
{
    SwitcherDeps deps = shellSwitcherDeps();
    deps.makePanel = false;
    Switcher sw(deps);
    return Switcher::report(sw);
}
