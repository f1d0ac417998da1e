#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QThread>
#include <QTimer>

#include <functional>

// The session bus as the shell holds it. Qt's connection stays dead once the bus daemon has gone,
// so when the connection tells it fell (its local Disconnected signal), the keeper tries every
// second to connect again to the same address (on a thread of its own: connecting waits for the
// daemon) and hands the new connection to every user, which then registers its names, match rules
// and objects again. While the connection stands it does not wake.
class SessionBusKeeper final : public QObject {
    Q_OBJECT
public:
    // address: where to connect again; empty: no reconnecting (the bus was found another way).
    SessionBusKeeper(QDBusConnection initial, QString address);
    ~SessionBusKeeper() override;

    // The shell's own, on the address in DBUS_SESSION_BUS_ADDRESS.
    static SessionBusKeeper& shared();

    QDBusConnection connection() const { return m_bus; }
    // Runs use on the UI thread with every new connection while context lives.
    void onReconnect(QObject* context, std::function<void(QDBusConnection)> use);

    static constexpr int checkIntervalMs = 1000;
    // Whether the keeper is looking for the bus: only while its connection is down, or where the
    // connection cannot tell its end.
    bool checking() const { return m_check.isActive(); }

Q_SIGNALS:
    void reconnected(QDBusConnection bus);

private Q_SLOTS:
    void check();
    void lost();

private:
    void connected(const QString& name, bool ok);
    // Listens for the end of the current connection; looks every second where it cannot.
    void watch();

    QDBusConnection m_bus;
    QString m_address;
    QTimer m_check;
    bool m_connecting = false;
    QPointer<QThread> m_worker;
    int m_generation = 0;
    bool m_toldOfEnd = false; // the current connection reports its end
    QStringList m_names;
};
