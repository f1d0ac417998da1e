#include "linux_session_power.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusReply>
#include <QProcess>
#include <QStandardPaths>

namespace {

const QString login1 = QStringLiteral("org.freedesktop.login1");
const QString managerPath = QStringLiteral("/org/freedesktop/login1");
const QString managerInterface = QStringLiteral("org.freedesktop.login1.Manager");
const QString saverService = QStringLiteral("org.freedesktop.ScreenSaver");
const QString saverPath = QStringLiteral("/org/freedesktop/ScreenSaver");
// Questions asked while the menu is built; a service that does not answer soon offers nothing.
constexpr int questionTimeoutMs = 2000;

QDBusMessage managerCall(const QString& method, const QList<QVariant>& arguments = {})
{
    QDBusMessage m = QDBusMessage::createMethodCall(login1, managerPath, managerInterface, method);
    m.setArguments(arguments);
    return m;
}

QString loginctl()
{
    return QStandardPaths::findExecutable(QStringLiteral("loginctl"));
}

} // namespace

LinuxSessionPower::LinuxSessionPower(QDBusConnection session, QDBusConnection system, QString sessionId)
    : m_session(std::move(session))
    , m_system(std::move(system))
    , m_sessionId(std::move(sessionId))
{
}

bool LinuxSessionPower::allowed(const QString& answer)
{
    // "challenge": allowed once the user authorises it; "no" and "na" (not available) are not.
    return answer == QLatin1String("yes") || answer == QLatin1String("challenge");
}

bool LinuxSessionPower::hasScreenSaver() const
{
    if (!m_session.isConnected() || !m_session.interface()) {
        return false;
    }
    const QDBusReply<bool> owned = m_session.interface()->isServiceRegistered(saverService);
    return owned.isValid() && owned.value();
}

std::optional<QString> LinuxSessionPower::sessionPath() const
{
    if (!m_system.isConnected()) {
        return std::nullopt;
    }
    // "auto" is the caller's own session, when logind can tell it from the process.
    const QString id = m_sessionId.isEmpty() ? QStringLiteral("auto") : m_sessionId;
    const QDBusReply<QDBusObjectPath> path
        = m_system.call(managerCall(QStringLiteral("GetSession"), { id }), QDBus::Block, questionTimeoutMs);
    if (!path.isValid() || path.value().path().isEmpty()) {
        return std::nullopt;
    }
    return path.value().path();
}

bool LinuxSessionPower::offers(PowerAction action)
{
    QString question;
    switch (action) {
    case PowerAction::lock:
        return hasScreenSaver() || !loginctl().isEmpty();
    case PowerAction::logOut:
        return sessionPath().has_value();
    case PowerAction::sleep:
        question = QStringLiteral("CanSuspend");
        break;
    case PowerAction::restart:
        question = QStringLiteral("CanReboot");
        break;
    case PowerAction::shutDown:
        question = QStringLiteral("CanPowerOff");
        break;
    }
    if (!m_system.isConnected()) {
        return false;
    }
    const QDBusReply<QString> answer = m_system.call(managerCall(question), QDBus::Block, questionTimeoutMs);
    return answer.isValid() && allowed(answer.value());
}

void LinuxSessionPower::lockWithLoginctl()
{
    const QString program = loginctl();
    if (!program.isEmpty()) {
        QProcess::startDetached(program, { QStringLiteral("lock-session") });
    }
}

void LinuxSessionPower::perform(PowerAction action)
{
    // true: the user may be asked to authorise it (polkit), as the system's own menus do.
    const QList<QVariant> interactive { true };
    switch (action) {
    case PowerAction::lock: {
        if (!hasScreenSaver()) {
            lockWithLoginctl();
            return;
        }
        const QDBusMessage m
            = QDBusMessage::createMethodCall(saverService, saverPath, saverService, QStringLiteral("Lock"));
        // A screensaver that refuses leaves the lock to logind.
        auto* watcher = new QDBusPendingCallWatcher(m_session.asyncCall(m));
        QObject::connect(watcher, &QDBusPendingCallWatcher::finished, [watcher] {
            if (watcher->isError()) {
                lockWithLoginctl();
            }
            watcher->deleteLater();
        });
        return;
    }
    case PowerAction::sleep:
        m_system.asyncCall(managerCall(QStringLiteral("Suspend"), interactive));
        return;
    case PowerAction::restart:
        m_system.asyncCall(managerCall(QStringLiteral("Reboot"), interactive));
        return;
    case PowerAction::shutDown:
        m_system.asyncCall(managerCall(QStringLiteral("PowerOff"), interactive));
        return;
    case PowerAction::logOut:
        if (const std::optional<QString> path = sessionPath()) {
            m_system.asyncCall(QDBusMessage::createMethodCall(login1, *path,
                QStringLiteral("org.freedesktop.login1.Session"), QStringLiteral("Terminate")));
        }
        return;
    }
}
