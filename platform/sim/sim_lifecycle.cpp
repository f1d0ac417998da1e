/*
 * Simulates contact with other processes: finding and ending other copies, receiving stop signals
 * and exchanging notifications. Copies must first be found, since ending one works on the results
 * of the latest search. Signals and notifications do not run handlers directly but post them to
 * the scheduler, so a test sees their effect only once it runs the queue.
 */
#include "sim_lifecycle.h"

#include "platform/port/app_info.h"
#include "platform/port/scheduler.h"

#include <memory>

SimOtherCopies::SimOtherCopies(Workspace& workspace, const AppInfo& self)
    : m_workspace(workspace)
    , m_self(self)
{
}

// Each search replaces the previous results, so a process id from an earlier search is usable only
// if it is found again.
QList<qint32> SimOtherCopies::find()
{
    const QStringList ids { QStringLiteral("local.brindlecap"), QStringLiteral("local.brindlecap.ai"),
        m_self.releaseBundleIdentifier(), m_self.bundleIdentifier().value_or(QString()) };
    m_found.clear();
    QList<qint32> pids;
    for (const AppRef& app : m_workspace.runningApplications()) {
        const auto id = app->bundleIdentifier();
        // The program excludes itself by process id, since another copy may share its bundle
        // identifier. An application without an identifier is skipped before the list is
        // consulted.
        if (app->processIdentifier() != m_self.pid() && id && ids.contains(*id)) {
            m_found.insert(app->processIdentifier(), app);
            pids << app->processIdentifier();
        }
    }
    return pids;
}

// An id that the last search did not return gives false and leaves no record. Otherwise the
// request is recorded before it is made, so it shows up even if the application refuses.
bool SimOtherCopies::send(qint32 pid, const QString& what)
{
    const AppRef app = m_found.value(pid);
    if (!app) {
        return false;
    }
    m_requests << qMakePair(pid, what);
    return what == QStringLiteral("terminate") ? app->terminate() : app->forceTerminate();
}

bool SimOtherCopies::terminate(qint32 pid)
{
    return send(pid, QStringLiteral("terminate"));
}

bool SimOtherCopies::forceTerminate(qint32 pid)
{
    return send(pid, QStringLiteral("forceTerminate"));
}

// An id that is not among the last results counts as terminated.
bool SimOtherCopies::isTerminated(qint32 pid)
{
    const AppRef app = m_found.value(pid);
    return !app || app->isTerminated();
}

// A new handler replaces the old one. Passing an empty function ends the watch, though the call is
// still counted.
void SimStopSignals::watch(std::function<void(int signal)> handler)
{
    m_handler = std::move(handler);
    ++m_watches;
}

bool SimStopSignals::deliver(int signal)
{
    if (!m_handler) {
        return false;
    }
    // The posted call holds its own copy, so a later watch() does not change who receives this
    // signal.
    auto handler = m_handler;
    m_scheduler.post([handler, signal] { handler(signal); });
    return true;
}

ObserverId SimDistributedNotifications::observe(
    const QString& name, std::function<void(const std::optional<QString>& object)> handler)
{
    const ObserverId id = m_next++;
    m_observers.insert(id, { name, std::move(handler) });
    return id;
}

void SimDistributedNotifications::removeObserver(ObserverId id)
{
    m_observers.remove(id);
}

ObserverId SimDistributedNotifications::observeOwn(
    const QString& name, std::function<void(const std::optional<QString>& object)> handler)
{
    const ObserverId id = m_next++;
    m_observers.insert(id, { name, std::move(handler), true });
    return id;
}

ObserverId SimDistributedNotifications::observeSameUser(
    const QString& name, std::function<void(const std::optional<QString>& object)> handler)
{
    const ObserverId id = m_next++;
    m_observers.insert(id, { name, std::move(handler), false, true });
    return id;
}

void SimDistributedNotifications::postFromOtherUser(const QString& name, const std::optional<QString>& object)
{
    deliver(name, object, false, false);
}

void SimDistributedNotifications::post(const QString& name, const std::optional<QString>& object)
{
    deliver(name, object, true);
}

void SimDistributedNotifications::postFromOtherProgram(
    const QString& name, const std::optional<QString>& object)
{
    deliver(name, object, false);
}

// An own post reaches all observers of the name. One from another program skips those added by
// observeOwn(), and one from another user also skips those added by observeSameUser(), leaving
// only plain observe() ones.
void SimDistributedNotifications::deliver(
    const QString& name, const std::optional<QString>& object, bool own, bool sameUser)
{
    for (auto it = m_observers.cbegin(); it != m_observers.cend(); ++it) {
        if (it->name == name && (own || !it->ownOnly) && (sameUser || !it->sameUserOnly)) {
            // The copy keeps the posted call valid if the observer is removed before the queue
            // runs; the handler is then still called once for this notification.
            auto handler = it->handler;
            m_scheduler.post([handler, object] { handler(object); });
        }
    }
}

// The names come in no fixed order because the observers are kept in a hash.
QStringList SimDistributedNotifications::observedNames() const
{
    QStringList names;
    for (const Observer& o : m_observers) {
        if (!names.contains(o.name)) {
            names << o.name;
        }
    }
    return names;
}
