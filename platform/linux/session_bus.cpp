/*
 * Keeps a session bus connection usable by replacing it after it falls. A local signal or the
 * timer leads to check, which connects on a worker thread; the result is queued back to connected,
 * which swaps the connection and tells the users. The connection and its state change only on the
 * keeper's thread, so they need no lock.
 */
#include "session_bus.h"

#include <QCoreApplication>
#include <QThread>

#include <unistd.h>

SessionBusKeeper::SessionBusKeeper(QDBusConnection initial, QString address)
    : m_bus(std::move(initial))
    , m_address(std::move(address))
{
    if (m_address.isEmpty()) {
        return;
    }
    // Set up before watch, which may start the timer at once.
    m_check.setInterval(checkIntervalMs);
    connect(&m_check, &QTimer::timeout, this, &SessionBusKeeper::check);
    watch();
}

void SessionBusKeeper::watch()
{
    // libdbus tells each connection of its end with a local signal, delivered like any other.
    m_toldOfEnd = m_bus.isConnected()
        && m_bus.connect(QString(), QStringLiteral("/org/freedesktop/DBus/Local"),
            QStringLiteral("org.freedesktop.DBus.Local"), QStringLiteral("Disconnected"), this, SLOT(lost()));
    if (m_toldOfEnd) {
        m_check.stop();
    } else if (!m_check.isActive()) {
        m_check.start();
    }
}

void SessionBusKeeper::lost()
{
    if (m_bus.isConnected()) {
        return; // the end of a connection given up before
    }
    m_toldOfEnd = false;
    if (!m_check.isActive()) {
        m_check.start();
    }
    // The first attempt is made now; the timer serves the later ones.
    check();
}

SessionBusKeeper::~SessionBusKeeper()
{
    m_check.stop();
    // The worker uses this object to post its result, so it must end first.
    if (m_worker) {
        m_worker->wait();
    }
    for (const QString& name : std::as_const(m_names)) {
        QDBusConnection::disconnectFromBus(name);
    }
}

SessionBusKeeper& SessionBusKeeper::shared()
{
    // Lives as long as the process, as the ports that use it.
    static auto* keeper = new SessionBusKeeper(
        QDBusConnection::sessionBus(), qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS"));
    return *keeper;
}

void SessionBusKeeper::onReconnect(QObject* context, std::function<void(QDBusConnection)> use)
{
    connect(this, &SessionBusKeeper::reconnected, context,
        [use = std::move(use)](QDBusConnection bus) { use(bus); });
}

void SessionBusKeeper::check()
{
    if (m_bus.isConnected() && m_toldOfEnd) {
        m_check.stop();
        return;
    }
    // One attempt at a time: connecting may outlast several ticks. A standing connection that
    // cannot report its end is only looked at again.
    if (m_connecting || m_bus.isConnected()) {
        return;
    }
    m_connecting = true;
    // A fresh name for each attempt, since Qt hands back the existing connection for a name
    // already in use.
    const QString name = QStringLiteral("malvory-session-%1-%2").arg(::getpid()).arg(++m_generation);
    const QString address = m_address;
    QThread* worker = QThread::create([this, name, address] {
        const bool ok = QDBusConnection::connectToBus(address, name).isConnected();
        QMetaObject::invokeMethod(
            this, [this, name, ok] { connected(name, ok); }, Qt::QueuedConnection);
    });
    connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    // Becomes null once the finished thread deletes itself, so the destructor does not wait on a
    // dead object.
    m_worker = worker;
    worker->start();
}

void SessionBusKeeper::connected(const QString& name, bool ok)
{
    m_connecting = false;
    if (!ok) {
        // The daemon is not back yet: tried again at the next check.
        QDBusConnection::disconnectFromBus(name);
        return;
    }
    for (const QString& old : std::as_const(m_names)) {
        QDBusConnection::disconnectFromBus(old);
    }
    m_names = { name };
    // Replaced and watched before the signal, so that users who ask for the connection while
    // handling it get the new one.
    m_bus = QDBusConnection(name);
    watch();
    Q_EMIT reconnected(m_bus);
}
