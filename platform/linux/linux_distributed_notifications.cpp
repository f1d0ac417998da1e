#include "linux_distributed_notifications.h"

#include <QDBusConnection>
#include <QDBusMessage>

namespace {
const QString kPath = QStringLiteral("/org/malvory/DistributedNotifications");
const QString kInterface = QStringLiteral("org.malvory.DistributedNotifications");
const QString kMember = QStringLiteral("Posted");
} // namespace

LinuxDistributedNotifications::LinuxDistributedNotifications() = default;

LinuxDistributedNotifications::~LinuxDistributedNotifications()
{
    if (m_connected) {
        QDBusConnection::sessionBus().disconnect(
            QString(), kPath, kInterface, kMember, this, SLOT(onPosted(QString, bool, QString, QDBusMessage)));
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
    if (!m_connected) {
        QDBusConnection bus = QDBusConnection::sessionBus();
        m_connected = bus.isConnected()
            && bus.connect(
                QString(), kPath, kInterface, kMember, this, SLOT(onPosted(QString, bool, QString, QDBusMessage)));
    }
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
    QDBusConnection::sessionBus().send(message);
}

void LinuxDistributedNotifications::onPosted(
    const QString& name, bool hasObject, const QString& object, const QDBusMessage& message)
{
    // The bus stamps every signal with its sender's unique connection name, which no program can
    // forge: the same name as our own connection means this process sent it.
    const bool own = !message.service().isEmpty()
        && message.service() == QDBusConnection::sessionBus().baseService();
    const std::optional<QString> value = hasObject ? std::optional<QString>(object) : std::nullopt;
    // A handler may remove observers: deliver to the ones present when the notification came.
    const auto observers = m_observers;
    for (auto it = observers.cbegin(); it != observers.cend(); ++it) {
        if (it->name == name && (own || !it->ownOnly) && m_observers.contains(it.key())) {
            it->handler(value);
        }
    }
}
