#pragma once

#include "platform/port/badge_source.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>

#include <map>

// Badges from the launcher-entry signals on the session bus: applications send
// com.canonical.Unity.LauncherEntry Update(app_uri, properties) with "count" and "count-visible".
// The latest of each desktop entry is kept, keyed by the entry's file path (as the bar keys an
// application); an entry not found among the installed ones is left out. An application's badges
// go when its connection to the bus does (it quit or crashed without clearing them). Unreadable
// without a session bus.
class LinuxLauncherEntries final : public QObject, public BadgeSource {
    Q_OBJECT
public:
    explicit LinuxLauncherEntries(QDBusConnection session, QObject* parent = nullptr);

    std::optional<QHash<QString, QString>> badges() override;
    // Told after each signal that changed what badges() reads, and when the bus is another.
    std::optional<ObserverId> observeChanges(std::function<void()> changed) override;
    void removeObserver(ObserverId id) override;
    // The session bus came back as a new connection: listening goes on there, and what the
    // applications said on the old one is dropped (they say it again on theirs).
    void setBus(QDBusConnection session);

    // The key of an application URI ("application://mail.desktop"): the path of its desktop entry
    // in the XDG data folders; empty when it names none.
    static QString keyFor(const QString& appUri);

private Q_SLOTS:
    void update(const QDBusMessage& message);
    void ownerChanged(const QString& name, const QString& oldOwner, const QString& newOwner);

private:
    struct Entry {
        qint64 count = 0;
        bool visible = false;
        QString sender; // the unique bus name of the connection that sent it
    };
    void listen();

    QDBusConnection m_session;
    bool m_listening = false;
    void tell();

    QHash<QString, Entry> m_entries;
    std::map<ObserverId, std::function<void()>> m_observers;
    ObserverId m_nextObserver = 1;
};
