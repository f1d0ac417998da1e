#pragma once

#include "platform/port/backlight.h"
#include "platform/port/idle_inhibitor.h"
#include "platform/port/system_status.h"

#include <QDBusConnection>
#include <QDBusUnixFileDescriptor>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>

// "Always on" through the session's org.freedesktop.ScreenSaver Inhibit, else logind's idle
// inhibitor on the system bus (held as long as its file descriptor is open).
class LinuxIdleInhibitor final : public IdleInhibitor {
public:
    LinuxIdleInhibitor(QDBusConnection session, QDBusConnection system);
    bool inhibit(const QString& reason) override;
    void release() override;

private:
    QDBusConnection m_session;
    QDBusConnection m_system;
    std::optional<uint> m_cookie;
    QDBusUnixFileDescriptor m_lock;
};

// The display's backlight from /sys/class/backlight under root; its brightness is set through
// logind's SetBrightness on the user's session, so no root is needed.
class LinuxBacklight final : public Backlight {
public:
    LinuxBacklight(QString root, QDBusConnection system);
    std::optional<double> brightness() override;
    void setBrightness(double value) override;

private:
    // The device folder: firmware interfaces before platform ones before raw ones, then by name.
    QString device() const;

    QString m_root;
    QDBusConnection m_system;
};

// The network from NetworkManager on the system bus, or from the links in /sys/class/net (under
// root) where it does not run.
class LinuxNetwork final : public Network {
public:
    LinuxNetwork(QString root, QDBusConnection system);
    std::unique_ptr<NetworkWatch> watch(std::function<void(NetworkPath)> handler) override;
    std::optional<bool> wifiEnabled() override;
    void setWifiEnabled(bool on) override;

    // The path NetworkManager reports; nothing when it does not answer.
    std::optional<NetworkPath> managerPath();

private:
    QString m_root;
    QDBusConnection m_system;
};

// One watch: listens to NetworkManager's changes, or reads the links every 5 s without it.
class LinuxNetworkWatch final : public QObject, public NetworkWatch {
    Q_OBJECT
public:
    LinuxNetworkWatch(LinuxNetwork& network, QString root, QDBusConnection system,
        std::function<void(NetworkPath)> handler);
    ~LinuxNetworkWatch() override;

public Q_SLOTS:
    void refresh();

private:
    LinuxNetwork& m_network;
    QString m_root;
    QDBusConnection m_system;
    std::function<void(NetworkPath)> m_handler;
    QTimer m_poll;
    std::optional<NetworkPath> m_last;
};
