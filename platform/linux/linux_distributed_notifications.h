#pragma once

#include "platform/port/distributed_notifications.h"

#include <QHash>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>

// Notifications between programs as signals on the D-Bus session bus: path
// "/org/malvory/DistributedNotifications", interface "org.malvory.DistributedNotifications", member
// "Posted" with the arguments (name, has object, object), e.g. (one line)
//     dbus-send --session --type=signal /org/malvory/DistributedNotifications
//         org.malvory.DistributedNotifications.Posted string:malvory.film.switcher boolean:true string:next
// Without a session bus nothing arrives and posts go nowhere; when the bus comes back as a new
// connection (setBus), the observers listen there.
class LinuxDistributedNotifications final : public QObject, public DistributedNotifications {
    Q_OBJECT
public:
    explicit LinuxDistributedNotifications(QDBusConnection bus = QDBusConnection::sessionBus());
    // The bus came back as a new connection: listening goes on there.
    void setBus(QDBusConnection bus);
    ~LinuxDistributedNotifications() override;

    ObserverId observe(
        const QString& name, std::function<void(const std::optional<QString>& object)> handler) override;
    ObserverId observeOwn(
        const QString& name, std::function<void(const std::optional<QString>& object)> handler) override;
    void removeObserver(ObserverId id) override;
    void post(const QString& name, const std::optional<QString>& object) override;

private Q_SLOTS:
    void onPosted(const QString& name, bool hasObject, const QString& object, const QDBusMessage& message);

private:
    struct Observer {
        QString name;
        std::function<void(const std::optional<QString>&)> handler;
        bool ownOnly = false;
    };
    ObserverId add(const QString& name, std::function<void(const std::optional<QString>&)> handler, bool ownOnly);
    QHash<ObserverId, Observer> m_observers;
    void listen();

    QDBusConnection m_bus;
    ObserverId m_next = 1;
    bool m_connected = false;
};
