#pragma once

#include "platform/port/backlight.h"
#include "platform/port/idle_inhibitor.h"
#include "platform/port/scheduler.h"
#include "platform/port/system_status.h"

#include <QDBusConnection>
#include <QDBusServiceWatcher>
#include <QDBusUnixFileDescriptor>
#include <QObject>
#include <QSocketNotifier>
#include <QString>
#include <QTimer>

#include <functional>

// "Always on" through the session's org.freedesktop.ScreenSaver Inhibit, else logind's idle
// inhibitor on the system bus (held as long as its file descriptor is open). Asked without waiting:
// inhibit() sends the request and the answer takes hold when it comes; an answer that comes after
// release() is given back at once.
class LinuxIdleInhibitor final : public QObject, public IdleInhibitor {
    Q_OBJECT
public:
    LinuxIdleInhibitor(QDBusConnection session, QDBusConnection system);
    // False only when neither bus is there to ask.
    bool inhibit(const QString& reason) override;
    void release() override;
    // The session bus came back as a new connection: an inhibition still wanted is asked for again
    // there (the screensaver ended the one of the connection that went).
    void setSessionBus(QDBusConnection session);

    // Whether a service has granted the inhibition (and it is still wanted); not once the bus it was
    // granted on has gone.
    bool held() const { return (m_cookie.has_value() && m_session.isConnected()) || m_lock.isValid(); }

private:
    void askScreenSaver(quint64 generation);
    void askLogind(quint64 generation);
    void refusedAfterAll();
    void giveBack(uint cookie);

    QDBusConnection m_session;
    QDBusConnection m_system;
    QString m_reason;
    bool m_wanted = false;
    // Which inhibit() an answer belongs to: one for an earlier request is given back.
    quint64 m_generation = 0;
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
// root) where it does not run or does not answer. NetworkManager is asked without waiting; what it
// last said is kept, and changed() is emitted when an answer changes it.
class LinuxNetwork final : public QObject, public Network {
    Q_OBJECT
public:
    // scheduler: the watches' look at the links shares its wakes with the shell's other timers of
    // that period; without one each watch keeps a timer of its own. linkNotices: a descriptor that
    // becomes readable when a link changes (the kernel's, from openLinkNotices()), taken over;
    // while it works the watches read the links only then, not every 5 s.
    LinuxNetwork(QString root, QDBusConnection system, Scheduler* scheduler = nullptr, int linkNotices = -1);
    ~LinuxNetwork() override;
    // A socket on which the kernel tells of links that come, go, or go up or down; -1 where it
    // cannot be had.
    static int openLinkNotices();
    // Whether link changes are told (the watches then need no look of their own).
    bool followsLinks() const { return m_linkNotices != nullptr; }
    std::unique_ptr<NetworkWatch> watch(std::function<void(NetworkPath)> handler) override;
    // As last heard: nothing while NetworkManager has not answered or stopped answering.
    std::optional<bool> wifiEnabled() override;
    void setWifiEnabled(bool on) override;

    // The path NetworkManager last reported; nothing when it did not answer.
    std::optional<NetworkPath> managerPath() const { return m_path; }
    // Asks NetworkManager again, unless a question is still on its way.
    void refresh();

Q_SIGNALS:
    void changed();
    // The link notices broke: from now on each watch looks at the links every 5 s.
    void linksUnfollowed();

private Q_SLOTS:
    void onManagerSignal();

private:
    void answered(const QDBusMessage& reply);
    void readLinkNotices();

    QString m_root;
    QDBusConnection m_system;
    Scheduler* m_scheduler;
    QSocketNotifier* m_linkNotices = nullptr;
    QDBusServiceWatcher* m_managerWatch = nullptr;
    bool m_asking = false;
    bool m_askAgain = false;
    std::optional<NetworkPath> m_path;
    std::optional<bool> m_wifi;
};

// One watch: follows NetworkManager's answers, and reads the links when they change (every 5 s
// where their changes are not told).
class LinuxNetworkWatch final : public QObject, public NetworkWatch {
    Q_OBJECT
public:
    LinuxNetworkWatch(LinuxNetwork& network, QString root, std::function<void(NetworkPath)> handler,
        Scheduler* scheduler = nullptr);
    ~LinuxNetworkWatch() override;

    static constexpr double pollSeconds = 5;

public Q_SLOTS:
    void refresh();
    void report();

private:
    void startPolling();

    LinuxNetwork& m_network;
    QString m_root;
    std::function<void(NetworkPath)> m_handler;
    Scheduler* m_scheduler;
    QTimer m_poll; // only without a scheduler
    TimerId m_pollTimer = 0;
    std::optional<NetworkPath> m_last;
};
