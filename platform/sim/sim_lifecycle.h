#pragma once

#include "platform/port/distributed_notifications.h"
#include "platform/port/other_copies.h"
#include "platform/port/stop_signals.h"
#include "platform/port/workspace.h"

#include <QHash>
#include <QList>
#include <QPair>
#include <QString>

#include <functional>

class AppInfo;
class Scheduler;

// Other copies among the simulated running applications, by bundle identifier as on the design's
// platform: an application other than the program itself whose identifier is "local.brindlecap",
// "local.brindlecap.ai", the release identifier or the program's own. An application without an
// identifier is never a copy, even when the program has none either.
class SimOtherCopies final : public OtherCopies {
public:
    SimOtherCopies(Workspace& workspace, const AppInfo& self);

    QList<qint32> find() override;
    bool terminate(qint32 pid) override;
    bool forceTerminate(qint32 pid) override;
    bool isTerminated(qint32 pid) override;

    // What was sent, in order: (pid, "terminate" or "forceTerminate").
    const QList<QPair<qint32, QString>>& requests() const { return m_requests; }

private:
    bool send(qint32 pid, const QString& what);

    Workspace& m_workspace;
    const AppInfo& m_self;
    QHash<qint32, AppRef> m_found; // live views of the copies the last find() returned
    QList<QPair<qint32, QString>> m_requests;
};

// Stop signals a test sends with deliver(); the handler runs when the main queue runs.
class SimStopSignals final : public StopSignals {
public:
    explicit SimStopSignals(Scheduler& scheduler)
        : m_scheduler(scheduler)
    {
    }
    void watch(std::function<void(int signal)> handler) override;

    bool isWatching() const { return bool(m_handler); }
    int watchCount() const { return m_watches; }
    // A signal arrives; without a watch it would end the process, which a test sees as false.
    bool deliver(int signal);

private:
    Scheduler& m_scheduler;
    std::function<void(int)> m_handler;
    int m_watches = 0;
};

// Notifications between programs, delivered on the main queue.
class SimDistributedNotifications final : public DistributedNotifications {
public:
    explicit SimDistributedNotifications(Scheduler& scheduler)
        : m_scheduler(scheduler)
    {
    }
    ObserverId observe(
        const QString& name, std::function<void(const std::optional<QString>& object)> handler) override;
    void removeObserver(ObserverId id) override;
    ObserverId observeOwn(
        const QString& name, std::function<void(const std::optional<QString>& object)> handler) override;
    ObserverId observeSameUser(
        const QString& name, std::function<void(const std::optional<QString>& object)> handler) override;
    void post(const QString& name, const std::optional<QString>& object) override;
    // A notification another program of the session posted.
    void postFromOtherProgram(const QString& name, const std::optional<QString>& object);
    // A notification a program of another user posted on the bus.
    void postFromOtherUser(const QString& name, const std::optional<QString>& object);

    // The names observed now, once each.
    QStringList observedNames() const;

private:
    struct Observer {
        QString name;
        std::function<void(const std::optional<QString>&)> handler;
        bool ownOnly = false;
        bool sameUserOnly = false;
    };
    void deliver(const QString& name, const std::optional<QString>& object, bool own, bool sameUser = true);
    Scheduler& m_scheduler;
    QHash<ObserverId, Observer> m_observers;
    ObserverId m_next = 1;
};
