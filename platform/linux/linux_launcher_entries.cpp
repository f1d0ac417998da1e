/*
 * Keeps a table of launcher badges, filled by D-Bus signals and read through badges(). A signal
 * reaches update(), which stores its values under the path of the desktop file it names;
 * ownerChanged() drops the rows of a sender that has left the bus. Both end in tell(), so that
 * observers can read the table again. The table is only meaningful for the connection it was
 * gathered on, which is why setBus() replaces the two together.
 */
#include "linux_launcher_entries.h"

#include <QDBusArgument>
#include <QDir>
#include <QStandardPaths>
#include <QVariantMap>

LinuxLauncherEntries::LinuxLauncherEntries(QDBusConnection session, QObject* parent)
    : QObject(parent)
    , m_session(std::move(session))
{
    listen();
}

namespace {

const QString busService = QStringLiteral("org.freedesktop.DBus");
const QString busPath = QStringLiteral("/org/freedesktop/DBus");

} // namespace

void LinuxLauncherEntries::listen()
{
    // The empty service and path match every sender and object path, since any application may
    // send the signal. The connection is tested first, so a closed bus leaves m_listening false
    // without trying to subscribe.
    m_listening = m_session.isConnected()
        && m_session.connect(QString(), QString(), QStringLiteral("com.canonical.Unity.LauncherEntry"),
            QStringLiteral("Update"), this, SLOT(update(QDBusMessage)));
    if (m_listening) {
        m_session.connect(busService, busPath, busService, QStringLiteral("NameOwnerChanged"), this,
            SLOT(ownerChanged(QString, QString, QString)));
    }
}

void LinuxLauncherEntries::ownerChanged(const QString& name, const QString&, const QString& newOwner)
{
    // A unique name that loses its owner is a connection that closed: what it sent is void.
    if (!newOwner.isEmpty() || !name.startsWith(QLatin1Char(':'))) {
        // A connection ":1.42" with an empty newOwner goes on to the removal. A well-known name
        // such as "org.example.Mail" is ignored even when released, because entries record the
        // unique name of their sender.
        return;
    }
    // The sender is the last connection that updated the entry. If two connections report the same
    // desktop file, only the departure of the later one removes it.
    if (m_entries.removeIf([&name](const QHash<QString, Entry>::iterator it) { return it->sender == name; })
        > 0) {
        tell();
    }
}

std::optional<ObserverId> LinuxLauncherEntries::observeChanges(std::function<void()> changed)
{
    const ObserverId id = m_nextObserver++;
    m_observers.emplace(id, std::move(changed));
    return id;
}

void LinuxLauncherEntries::removeObserver(ObserverId id)
{
    m_observers.erase(id);
}

void LinuxLauncherEntries::tell()
{
    // An observer may remove itself or another.
    const auto observers = m_observers;
    for (const auto& [id, changed] : observers) {
        // The loop runs over a copy, so erasing cannot invalidate it; this look at the live map
        // keeps an observer removed during the round from being called afterwards.
        if (m_observers.count(id)) {
            changed();
        }
    }
}

void LinuxLauncherEntries::setBus(QDBusConnection session)
{
    // The old subscriptions must go while m_session still names the old connection; after the
    // assignment below they could no longer be reached.
    if (m_listening) {
        m_session.disconnect(QString(), QString(), QStringLiteral("com.canonical.Unity.LauncherEntry"),
            QStringLiteral("Update"), this, SLOT(update(QDBusMessage)));
        m_session.disconnect(busService, busPath, busService, QStringLiteral("NameOwnerChanged"), this,
            SLOT(ownerChanged(QString, QString, QString)));
    }
    m_session = std::move(session);
    m_entries.clear();
    listen();
    tell();
}

std::optional<QHash<QString, QString>> LinuxLauncherEntries::badges()
{
    // No value means the badges cannot be read, while an empty hash means that they can and none
    // is showing.
    if (!m_listening || !m_session.isConnected()) {
        return std::nullopt;
    }
    QHash<QString, QString> out;
    for (auto it = m_entries.cbegin(); it != m_entries.cend(); ++it) {
        if (it->visible && it->count > 0) {
            out.insert(it.key(), QString::number(it->count));
        }
    }
    return out;
}

QString LinuxLauncherEntries::keyFor(const QString& appUri)
{
    static const QString scheme = QStringLiteral("application://");
    if (!appUri.startsWith(scheme)) {
        return {};
    }
    const QString id = appUri.mid(scheme.size());
    // A desktop id is a file name: anything that could climb out of the applications folder is
    // not one.
    if (!id.endsWith(QLatin1String(".desktop")) || id.contains(QLatin1Char('/'))
        || id.startsWith(QLatin1Char('.'))) {
        return {};
    }
    const QString path = QStandardPaths::locate(QStandardPaths::ApplicationsLocation, id);
    return path.isEmpty() ? QString() : QDir::cleanPath(path);
}

void LinuxLauncherEntries::update(const QDBusMessage& message)
{
    const QList<QVariant> args = message.arguments();
    if (args.size() != 2 || args[0].metaType() != QMetaType::fromType<QString>()
        || args[1].metaType() != QMetaType::fromType<QDBusArgument>()) {
        return;
    }
    const QString key = keyFor(args[0].toString());
    if (key.isEmpty()) {
        return;
    }
    const QVariantMap properties = qdbus_cast<QVariantMap>(args[1].value<QDBusArgument>());
    // An update names only what changed; the rest stays as it was.
    Entry& entry = m_entries[key];
    entry.sender = message.service();
    if (auto count = properties.constFind(QStringLiteral("count")); count != properties.constEnd()) {
        bool ok = false;
        const qint64 value = count->toLongLong(&ok);
        // A negative or unreadable count becomes 0, which badges() leaves out: -5 is stored as 0,
        // 3 as 3.
        entry.count = ok ? std::max<qint64>(0, value) : 0;
    }
    if (auto visible = properties.constFind(QStringLiteral("count-visible"));
        visible != properties.constEnd()) {
        entry.visible = visible->toBool();
    }
    tell();
}
