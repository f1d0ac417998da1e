#include "main/app/shortcut_wiring.h"
#include "platform/port/ax_names.h"

#include "main/bar/bar_manager.h"
#include "main/bar/buttons/bar_button.h"
#include "main/bar/taskbar.h"
#include "main/bar/tray/tray.h"
#include "main/core/ax.h"
#include "main/filemanager/address_bar.h"
#include "main/input/file_cut.h"
#include "main/input/input_targets.h"
#include "main/input/plain_paste.h"
#include "main/input/shortcut_pack.h"
#include "main/snap/snapper.h"
#include "main/start/power_menu.h"
#include "main/start/run_dialog.h"
#include "main/start/task_manager.h"
#include "platform/port/accessibility.h"
#include "platform/port/file_manager.h"
#include "platform/port/platform.h"
#include "platform/port/workspace.h"

#include <QApplication>
#include <QDir>
#include <QGuiApplication>
#include <QWidget>

void clickBarButton(Taskbar* bar, int n)
{
    if (!bar) {
        return;
    }
    const QList<QWidget*> buttons = bar->arrangedTasks();
    if (n >= 1 && n <= buttons.size()) {
        if (auto* button = qobject_cast<BarButton*>(buttons[n - 1])) {
            button->clicked();
        }
    }
}

void wireShortcuts(InputTargets& input)
{
    input.shortcutTable = ShortcutPack::handle;
    input.fileCut = FileCut::handle;
    ShortcutTargets& t = ShortcutPack::targets();
    t = {};
    t.runDialog = [] { RunDialog::shared().toggle(); };
    t.addressBarRefresh = [] { AddressBar::shared().refresh(); };
    t.addressBarFocus = [] { AddressBar::shared().focus(); };
    if (platform().fileManager) {
        // The path reaches the file manager as data, never through a shell.
        t.openHome = [] {
            if (hasPlatform() && platform().fileManager) {
                platform().fileManager->showFolder(QDir::homePath());
            }
        };
    }
    // No settings tool and no emoji picker of the desktop's here: those keys stay the applications'.
    t.lock = [] { PowerMenu::shared().lock(); };
    t.barButton = [](int n) { clickBarButton(BarManager::shared().primary(), n); };
    t.snapFocused = [](SnapZone zone, bool offerOtherHalf) {
        if (const std::optional<AxElement> w = Snapper::shared().focusedWindow()) {
            Snapper::shared().snap(*w, zone, offerOtherHalf);
        }
    };
    t.minimizeFocused = [] {
        if (const std::optional<AxElement> w = Snapper::shared().focusedWindow()) {
            Ax::setMinimized(*platform().accessibility, *w, true);
        }
    };
    t.areaCapture = [] { Tray::capture({ QStringLiteral("-i") }); };
    t.plainPaste = PlainPaste::run;
    t.taskManager = [] { TaskManager::openPreferred(); };
    t.closeActiveWindow = [] {
        // A pop-up of the shell holds the keyboard (the Run dialog, a menu) over the window in
        // front: the key is meant for it.
        if (QWidget* popup = QApplication::activePopupWidget()) {
            popup->close();
            return;
        }
        // The window manager closes it, as its close button would.
        Workspace* ws = hasPlatform() ? platform().workspace : nullptr;
        Accessibility* ax = hasPlatform() ? platform().accessibility : nullptr;
        const AppRef front = ws ? ws->frontmostApplication() : nullptr;
        if (!front) {
            return;
        }
        if (front->processIdentifier() == ws->ownPid()) {
            // One of the shell's own windows (the Task Manager, the settings, an alert): closed as
            // its close button would close it.
            if (QWidget* own = QApplication::activeWindow()) {
                own->close();
            }
            return;
        }
        if (!ax) {
            return;
        }
        const AxElement app = ax->applicationElement(front->processIdentifier());
        if (const std::optional<AxElement> w = Ax::focusedWindow(*ax, app)) {
            Ax::pressButton(*ax, *w, AxName::closeButton);
        }
    };
    t.frontBundleIdentifier = input.frontBundleIdentifier;
    t.shellHasKeyWindow = [] { return QGuiApplication::focusWindow() != nullptr; };
}
