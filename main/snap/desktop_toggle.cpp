/*
 * Switches between showing the desktop and restoring it, with the remembered lists themselves as
 * the state. toggle() restores when a remembered application is still hidden or a file manager
 * window was minimised by it; otherwise it records the front application and its focused window,
 * then hides and minimises. Applications are handled through Workspace, single windows through
 * Accessibility.
 */
#include "main/snap/desktop_toggle.h"
#include "main/core/shared_instance.h"

#include "main/core/ax.h"
#include "main/core/bar_helpers.h"
#include "platform/port/ax_names.h"
#include "platform/port/platform.h"

#include <memory>
#include <utility>

DesktopToggle& DesktopToggle::shared()
{
    return SharedInstance<DesktopToggle>::get("DesktopToggle");
}

DesktopToggle::DesktopToggle(Workspace& workspace, Accessibility& accessibility)
    : m_workspace(workspace)
    , m_ax(accessibility)
{
}

void DesktopToggle::toggle()
{
    QList<AppRef> stillHidden;
    for (const AppRef& app : std::as_const(m_hiddenApps)) {
        // Applications shown again or quit meanwhile drop out. If none remain and no window was
        // minimised, this call shows the desktop again instead of restoring nothing.
        if (app->isHidden() && !app->isTerminated()) {
            stillHidden.append(app);
        }
    }
    if (!stillHidden.isEmpty() || !m_minimizedFileManager.isEmpty()) {
        // What the user brought back or quit meanwhile is left as it is.
        for (const AppRef& app : std::as_const(stillHidden)) {
            app->unhide();
        }
        for (const AxElement& window : std::as_const(m_minimizedFileManager)) {
            Ax::setMinimized(m_ax, window, false);
        }
        m_hiddenApps.clear();
        m_minimizedFileManager.clear();
        const AppRef front = std::exchange(m_wasFront, nullptr);
        const std::optional<AxElement> focused = std::exchange(m_wasFocused, std::nullopt);
        // The focused window is raised only after its application could be activated.
        if (front && !front->isTerminated() && !front->isHidden()) {
            front->activate();
            if (focused) {
                Ax::raise(m_ax, *focused);
            }
        }
        return;
    }

    // The file manager stands for the desktop: its windows are minimised, not hidden with it.
    const QList<AppRef> running = m_workspace.runningApplications();
    AppRef finder;
    for (const AppRef& app : running) {
        if (!app->isTerminated() && isFileManager(app->bundleIdentifier().value_or(QString()))) {
            finder = app;
            break;
        }
    }
    const qint32 own = m_workspace.ownPid();
    m_wasFront = m_workspace.frontmostApplication();
    m_wasFocused.reset();
    if (m_wasFront && m_wasFront->processIdentifier() != own) {
        // Recorded before the file manager is activated below, which would change the answer.
        m_wasFocused = Ax::focusedWindow(m_ax, m_ax.applicationElement(m_wasFront->processIdentifier()));
    } else {
        m_wasFront = nullptr;
    }
    if (finder) {
        finder->activate();
    }
    // May still hold applications the user brought back since the last show.
    m_hiddenApps.clear();
    for (const AppRef& app : running) {
        if (app->activationPolicy() == ActivationPolicy::Regular && app->processIdentifier() != own
            && !app->isHidden() && !app->isTerminated()
            && !(finder && app->processIdentifier() == finder->processIdentifier())) {
            m_hiddenApps.append(app);
        }
    }
    for (const AppRef& app : std::as_const(m_hiddenApps)) {
        app->hide();
    }
    if (!finder) {
        return;
    }
    const AxElement appElement = m_ax.applicationElement(finder->processIdentifier());
    for (const AxValue& v : Ax::windows(m_ax, appElement).value_or(QList<AxValue>())) {
        const std::optional<AxElement> window = v.toElement();
        if (!window) {
            continue;
        }
        const std::optional<AxValue> subrole = Ax::copy(m_ax, *window, AxName::subrole);
        if (!subrole || subrole->toText() != AxName::standardWindow) {
            continue;
        }
        // Windows the user had minimised are not recorded, so restoring leaves them minimised. An
        // unknown state counts as not minimised.
        if (Ax::minimized(m_ax, *window) == true) {
            continue;
        }
        Ax::setMinimized(m_ax, *window, true);
        m_minimizedFileManager.append(*window);
    }
}
