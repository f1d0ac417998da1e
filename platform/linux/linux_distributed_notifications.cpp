#include "linux_distributed_notifications.h"

#include <QDBusConnection>
#include <QDBusMessage>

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

ObserverId LinuxDistributedNotifications::add(
    const QString& name, std::function<void(const std::optional<QString>&)> handler, bool ownOnly)
{
    listen();
    const ObserverId id = m_next++;
    m_observers.insert(id, { name, std::move(handler), ownOnly });
    return id;
}

void LinuxDistributedNotifications::removeObserver(ObserverId id)
{
    m_observers.remove(id);
}

void LinuxDistributedNotifications::post(const QString& name, const std::optional<QString>& object)
{
    QDBusMessage message = QDBusMessage::createSignal(kPath, kInterface, kMember);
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
    for (auto it = observers.cbegin(); it != observers.cend(); ++it) {
        if (it->name == name && (own || !it->ownOnly) && m_observers.contains(it.key())) {
            it->handler(value);
        }
    }
}
