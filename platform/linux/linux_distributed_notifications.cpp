/*
 * Carries named notifications over D-Bus as signals and calls the handlers registered for each
 * name. An arriving signal enters through onPosted, which calls ordinary and own-process observers
 * at once; for same-user observers it joins m_waiting until m_sameUser holds a verdict on its
 * sender. askUserOf obtains that verdict without blocking, and its reply runs deliverWaiting,
 * which empties the queue from the front. m_connected tells whether the subscription exists on the
 * current m_bus, so subscribing, unsubscribing and changing the bus all go by it.
 */
#include "linux_distributed_notifications.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>

#include <unistd.h>

namespace {
const QString kPath = QStringLiteral("/org/malvory/DistributedNotifications");
const QString kInterface = QStringLiteral("org.malvory.DistributedNotifications");
const QString kMember = QStringLiteral("Posted");
} // namespace

LinuxDistributedNotifications::LinuxDistributedNotifications(QDBusConnection bus)
    : m_bus(std::move(bus))
{
}

LinuxDistributedNotifications::~LinuxDistributedNotifications()
{
    if (m_connected) {
        m_bus.disconnect(QString(), kPath, kInterface, kMember, this,
            SLOT(onPosted(QString, bool, QString, QDBusMessage)));
    }
}

void LinuxDistributedNotifications::setBus(QDBusConnection bus)
{
    // The subscription belongs to the old connection, so it is removed before m_bus is replaced.
    // Clearing the flag is what lets listen() subscribe on the new one.
    if (m_connected) {
        m_bus.disconnect(QString(), kPath, kInterface, kMember, this,
            SLOT(onPosted(QString, bool, QString, QDBusMessage)));
        m_connected = false;
    }
    m_bus = std::move(bus);
    if (!m_observers.isEmpty()) {
        listen();
    }
}

void LinuxDistributedNotifications::listen()
{
    // The empty service name accepts the signal from any sender. A failed attempt leaves
    // m_connected false, so the next add() or setBus() tries again.
    if (!m_connected) {
        m_connected = m_bus.isConnected()
            && m_bus.connect(QString(), kPath, kInterface, kMember, this,
                SLOT(onPosted(QString, bool, QString, QDBusMessage)));
    }
}

ObserverId LinuxDistributedNotifications::observe(
    const QString& name, std::function<void(const std::optional<QString>& object)> handler)
{
    return add(name, std::move(handler), false);
}

ObserverId LinuxDistributedNotifications::observeOwn(
    const QString& name, std::function<void(const std::optional<QString>& object)> handler)
{
    return add(name, std::move(handler), true);
}

ObserverId LinuxDistributedNotifications::observeSameUser(
    const QString& name, std::function<void(const std::optional<QString>& object)> handler)
{
    return add(name, std::move(handler), false, true);
}

ObserverId LinuxDistributedNotifications::add(const QString& name,
    std::function<void(const std::optional<QString>&)> handler, bool ownOnly, bool sameUserOnly)
{
    listen();
    const ObserverId id = m_next++;
    // The observer is recorded even when listen() could not subscribe; setBus() finds it here and
    // listens for it later.
    m_observers.insert(id, { name, std::move(handler), ownOnly, sameUserOnly });
    return id;
}

void LinuxDistributedNotifications::removeObserver(ObserverId id)
{
    m_observers.remove(id);
}

void LinuxDistributedNotifications::post(const QString& name, const std::optional<QString>& object)
{
    QDBusMessage message = QDBusMessage::createSignal(kPath, kInterface, kMember);
    // The flag tells a missing object from an empty one: both send an empty string, with false and
    // true. The three arguments must keep the order and types of the onPosted slot.
    message << name << object.has_value() << object.value_or(QString());
    m_bus.send(message);
}

void LinuxDistributedNotifications::onPosted(
    const QString& name, bool hasObject, const QString& object, const QDBusMessage& message)
{
    // The bus stamps every signal with its sender's unique connection name, which no program can
    // forge: the same name as our own connection means this process sent it.
    const bool own = !message.service().isEmpty() && message.service() == m_bus.baseService();
    const std::optional<QString> value = hasObject ? std::optional<QString>(object) : std::nullopt;
    // A handler may remove observers: deliver to the ones present when the notification came.
    const auto observers = m_observers;
    bool forSameUser = false;
    for (auto it = observers.cbegin(); it != observers.cend(); ++it) {
        if (it->name != name) {
            continue;
        }
        if (it->sameUserOnly) {
            // Only noted here: one queued entry serves all same-user observers of this name.
            forSameUser = true;
        } else if ((own || !it->ownOnly) && m_observers.contains(it.key())) {
            it->handler(value);
        }
    }
    if (!forSameUser) {
        return;
    }
    const QString sender = message.service();
    if (own) {
        m_sameUser.insert(sender, true);
    }
    // Queued even when the verdict is known, to keep the order: if A's sender is still being asked
    // about, a later B from a known sender waits behind A.
    m_waiting.append({ name, value, sender });
    if (!m_sameUser.contains(sender)) {
        askUserOf(sender);
    }
    deliverWaiting();
}

void LinuxDistributedNotifications::askUserOf(const QString& sender)
{
    if (sender.isEmpty()) {
        m_sameUser.insert(sender, false);
        return;
    }
    // One question per sender is enough, as its answer settles everything queued from that sender.
    if (m_asking.contains(sender)) {
        return;
    }
    m_asking.insert(sender);
    QDBusMessage ask = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
        QStringLiteral("/org/freedesktop/DBus"), QStringLiteral("org.freedesktop.DBus"),
        QStringLiteral("GetConnectionUnixUser"));
    ask << sender;
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(ask, 10000), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, sender] {
        watcher->deleteLater();
        const QDBusMessage reply = watcher->reply();
        // No answer, or any other user: the sender's notifications are dropped.
        const bool same = reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()
            && reply.arguments().first().toUInt() == uint(::getuid());
        m_asking.remove(sender);
        // Stored before deliverWaiting(), which stops at a sender without a verdict. A failed
        // question counts as false, so it cannot hold up the queue.
        m_sameUser.insert(sender, same);
        deliverWaiting();
    });
}

void LinuxDistributedNotifications::deliverWaiting()
{
    while (!m_waiting.isEmpty() && m_sameUser.contains(m_waiting.first().sender)) {
        // Taken off the queue before any handler runs, so a nested call cannot deliver it twice.
        const Waiting w = m_waiting.takeFirst();
        if (!m_sameUser.value(w.sender)) {
            continue;
        }
        const auto observers = m_observers;
        for (auto it = observers.cbegin(); it != observers.cend(); ++it) {
            if (it->name == w.name && it->sameUserOnly && m_observers.contains(it.key())) {
                it->handler(w.object);
            }
        }
    }
}
