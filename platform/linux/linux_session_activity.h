#pragma once

#include "platform/port/updater.h"

#include <QDBusConnection>
#include <QHash>
#include <QObject>

// The user's presence: the idle time comes from the window system (X11's screen saver extension),
// going away from the screen saver's ActiveChanged signal on the session bus and logind's Lock of
// this session on the system bus.
class LinuxSessionActivity final : public QObject, public SessionActivity {
    Q_OBJECT
public:
    LinuxSessionActivity(
        QDBusConnection session, QDBusConnection system, std::function<std::optional<double>()> idleSeconds);
    ~LinuxSessionActivity() override;

    std::optional<double> secondsSinceInput() const override;
    ObserverId observeAway(std::function<void()> handler) override;
    void removeObserver(ObserverId id) override { m_observers.remove(id); }

    // logind's object path of a session id ("c2" -> ".../session/c2", "_" and others escaped).
    static QString sessionPath(const QString& id);

private Q_SLOTS:
    void onScreenSaver(bool active);
    void onLock();

private:
    void away();
    QDBusConnection m_session;
    QDBusConnection m_system;
    QString m_lockPath;
    std::function<std::optional<double>()> m_idle;
    QHash<ObserverId, std::function<void()>> m_observers;
    ObserverId m_next = 1;
    bool m_listening = false;
};
