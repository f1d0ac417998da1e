#pragma once

#include "platform/port/workspace.h"

#include <QHash>

#include <memory>
#include <mutex>

class X11Desktop;
struct XApp;
class XdgCatalogue;

// The running applications of an X11 desktop: the processes that own managed windows.
class X11Workspace : public Workspace {
public:
    X11Workspace(X11Desktop& desktop, XdgCatalogue* catalogue);
    ~X11Workspace() override;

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
    AppRef ref(qint32 pid);
    void changed(
        const QList<qint32>& launched, const QList<XApp>& terminated, std::optional<qint32> activated);

    X11Desktop& m_desktop;
    XdgCatalogue* m_catalogue;
    std::mutex m_lock;
    // One object per application for as long as it runs, so that callers may compare and keep them.
    QHash<qint32, AppRef> m_refs;
    struct Observer {
        WorkspaceEvent event;
        std::function<void(const AppRef&)> handler;
    };
    QHash<ObserverId, Observer> m_observers;
    QHash<ObserverId, std::function<void(const QList<qint32>&)>> m_windowObservers;
    QHash<ObserverId, std::function<void(const WindowReport&)>> m_reportObservers;
    ObserverId m_nextObserver = 1;
    std::shared_ptr<bool> m_alive;
};
