#pragma once

#include "platform/port/distributed_notifications.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QHash>
#include <QObject>
#include <QSet>

// Notifications between programs as signals on the D-Bus session bus: path
// "/org/malvory/DistributedNotifications", interface "org.malvory.DistributedNotifications", member
// "Posted" with the arguments (name, has object, object), e.g. (one line)
//     dbus-send --session --type=signal /org/malvory/DistributedNotifications
//         org.malvory.DistributedNotifications.Posted string:malvory.film.switcher boolean:true string:next
// Without a session bus nothing arrives and posts go nowhere; when the bus comes back as a new
// connection (setBus), the observers listen there. For a same-user observer the bus is asked who
// sent each notification; a sender that has left the bus before it answers (dbus-send leaves at
// once) cannot be vouched for, and its notifications are dropped: a film script keeps its
// connection open while it posts.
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
    ObserverId observeSameUser(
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
        bool sameUserOnly = false;
    };
    ObserverId add(const QString& name, std::function<void(const std::optional<QString>&)> handler,
        bool ownOnly, bool sameUserOnly = false);
    // Notifications for same-user observers wait, in order, for the bus to say who sent them.
    struct Waiting {
        QString name;
        std::optional<QString> object;
        QString sender;
    };
    void askUserOf(const QString& sender);
    void deliverWaiting();
    QList<Waiting> m_waiting;
    QHash<QString, bool> m_sameUser; // by unique connection name, which the bus never reuses
    QSet<QString> m_asking;
    QHash<ObserverId, Observer> m_observers;
    void listen();

    QDBusConnection m_bus;
    ObserverId m_next = 1;
    bool m_connected = false;
};
