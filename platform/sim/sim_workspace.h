#pragma once

#include "platform/port/app_info.h"
#include "platform/port/workspace.h"

#include <memory>

class SimWorld;

// The running applications of the simulated world. The application objects are live views: their
// getters read the world, their actions change it. They stay valid after the world is gone (they
// then report the last state they saw and do nothing).
class SimWorkspace final : public Workspace {
public:
    // ownPid() is the process id the program's own AppInfo reports.
    SimWorkspace(std::shared_ptr<SimWorld> world, const AppInfo& self);

    QList<AppRef> runningApplications() override;
    AppRef frontmostApplication() override;
    AppRef applicationWithPid(qint32 pid) override;
    qint32 ownPid() override;
    ObserverId observe(WorkspaceEvent event, std::function<void(const AppRef&)> handler) override;
    void removeObserver(ObserverId id) override;
    std::optional<ObserverId> observeWindowChanges(
        std::function<void(const QList<qint32>&)> handler) override;
    std::optional<ObserverId> observeWindowReports(std::function<void(const WindowReport&)> handler) override;

private:
    std::shared_ptr<SimWorld> m_world;
    const AppInfo& m_self;
};
