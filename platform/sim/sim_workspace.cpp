/*
 * Adapts the simulated world to the workspace interface by forwarding queries and observer
 * registrations to it. The world owns the application views and the observers; this class adds the
 * process id of the program itself and turns missing or ended applications into empty references.
 * The AppInfo is held by reference and must outlive the workspace.
 */
#include "sim_workspace.h"

#include "sim_world.h"

SimWorkspace::SimWorkspace(std::shared_ptr<SimWorld> world, const AppInfo& self)
    : m_world(std::move(world))
    , m_self(self)
{
}

QList<AppRef> SimWorkspace::runningApplications()
{
    QList<AppRef> out;
    for (qint32 pid : m_world->apps()) {
        out.append(m_world->runningApp(pid));
    }
    return out;
}

AppRef SimWorkspace::frontmostApplication()
{
    const qint32 pid = m_world->frontmost();
    return pid != 0 ? m_world->runningApp(pid) : AppRef();
}

AppRef SimWorkspace::applicationWithPid(qint32 pid)
{
    auto state = m_world->app(pid);
    // The world keeps records of ended applications, so the existence of a record is not enough
    // here.
    return state && !state->terminated ? m_world->runningApp(pid) : AppRef();
}

qint32 SimWorkspace::ownPid()
{
    return m_self.pid();
}

ObserverId SimWorkspace::observe(WorkspaceEvent event, std::function<void(const AppRef&)> handler)
{
    return m_world->observe(event, std::move(handler));
}

void SimWorkspace::removeObserver(ObserverId id)
{
    m_world->removeObserver(id);
}

std::optional<ObserverId> SimWorkspace::observeWindowChanges(
    std::function<void(const QList<qint32>&)> handler)
{
    // Returning nothing tells the caller that no observer was registered and no window changes
    // will be announced.
    if (!m_world->reportsWindowChanges()) {
        return std::nullopt;
    }
    return m_world->observeWindows(std::move(handler));
}

std::optional<ObserverId> SimWorkspace::observeWindowReports(std::function<void(const WindowReport&)> handler)
{
    if (!m_world->reportsWindowChanges()) {
        return std::nullopt;
    }
    return m_world->observeWindowReports(std::move(handler));
}
