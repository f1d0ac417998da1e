#include "linux_session_power.h"

#include <QDBusConnectionInterface>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QProcess>
#include <QStandardPaths>

#include <limits>

namespace {

const QString login1 = QStringLiteral("org.freedesktop.login1");
const QString managerPath = QStringLiteral("/org/freedesktop/login1");
const QString managerInterface = QStringLiteral("org.freedesktop.login1.Manager");
const QString saverService = QStringLiteral("org.freedesktop.ScreenSaver");
const QString saverPath = QStringLiteral("/org/freedesktop/ScreenSaver");
// A question not answered in this time leaves its action unknown until it is asked again.
constexpr int questionTimeoutMs = 2000;
// logind ends a session by starting the stop of its processes and answers at once; no answer in this
// time is a failure the user is told of.
constexpr int terminateTimeoutMs = 5000;
// The key of the screensaver's presence beside the actions'.
constexpr int saverKey = 100;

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

// What a reply says, for the questions below: the empty text for "no" (a service that is not there,
// a session that logind does not know), nothing when it did not answer or answered nonsense.
std::optional<QString> refusal(const QDBusMessage& reply)
{
    if (reply.type() != QDBusMessage::ErrorMessage) {
        return std::nullopt;
    }
    const QDBusError::ErrorType error = QDBusError(reply).type();
    if (error == QDBusError::ServiceUnknown) {
        return QString();
    }
    const QString name = reply.errorName();
    if (name.startsWith(login1 + QLatin1Char('.'))) {
        return QString(); // NoSuchSession, NoSessionForPID...
    }
    return std::nullopt;
}

// Why logind did not do what it was asked, from its error reply.
PowerFailure failureOf(const QDBusMessage& reply)
{
    if (reply.type() != QDBusMessage::ErrorMessage) {
        return PowerFailure::noAnswer; // an answer that makes no sense
    }
    switch (QDBusError(reply).type()) {
    case QDBusError::NoReply:
    case QDBusError::Timeout:
    case QDBusError::TimedOut:
        return PowerFailure::noAnswer;
    case QDBusError::ServiceUnknown:
    case QDBusError::Disconnected:
    case QDBusError::NoServer:
        return PowerFailure::unreachable;
    case QDBusError::AccessDenied:
        return PowerFailure::notAllowed;
    default:
        break;
    }
    const QString name = reply.errorName();
    if (name == QLatin1String("org.freedesktop.DBus.Error.InteractiveAuthorizationRequired")) {
        return PowerFailure::notAllowed;
    }
    if (name == login1 + QLatin1String(".NoSuchSession")
        || name == login1 + QLatin1String(".NoSessionForPID")) {
        return PowerFailure::noSession;
    }
    return PowerFailure::unexplained;
}

std::optional<QString> readText(const QDBusMessage& reply)
{
    const QList<QVariant> args = reply.arguments();
    if (reply.type() == QDBusMessage::ReplyMessage) {
        if (args.size() == 1 && args.first().metaType() == QMetaType::fromType<QString>()) {
            return args.first().toString();
        }
        return std::nullopt;
    }
    return refusal(reply);
}

std::optional<QString> readPath(const QDBusMessage& reply)
{
    const QList<QVariant> args = reply.arguments();
    if (reply.type() == QDBusMessage::ReplyMessage) {
        if (args.size() == 1 && args.first().metaType() == QMetaType::fromType<QDBusObjectPath>()) {
            return args.first().value<QDBusObjectPath>().path();
        }
        return std::nullopt;
    }
    return refusal(reply);
}

std::optional<QString> readOwned(const QDBusMessage& reply)
{
    const QList<QVariant> args = reply.arguments();
    if (reply.type() == QDBusMessage::ReplyMessage && args.size() == 1
        && args.first().metaType() == QMetaType::fromType<bool>()) {
        return args.first().toBool() ? QStringLiteral("yes") : QString();
    }
    return std::nullopt;
}

} // namespace

LinuxSessionPower::LinuxSessionPower(QDBusConnection session, QDBusConnection system, QString sessionId)
    : m_session(std::move(session))
    , m_system(std::move(system))
    , m_sessionId(std::move(sessionId))
{
    // Asked at once, so that the first menu already knows.
    refresh();
}

bool LinuxSessionPower::allowed(const QString& answer)
{
    // "challenge": allowed once the user authorises it; "no" and "na" (not available) are not.
    return answer == QLatin1String("yes") || answer == QLatin1String("challenge");
}

void LinuxSessionPower::ask(QDBusConnection& bus, const QDBusMessage& call, int key,
    std::optional<QString> (*read)(const QDBusMessage&))
{
    if (!bus.isConnected()) {
        // No bus at all: nothing to wait for, the action is not offered.
        if (m_answers.value(key) != QString()) {
            m_answers.insert(key, QString());
            changed();
        }
        return;
    }
    if (m_asking.value(key)) {
        return;
    }
    m_asking.insert(key, true);
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, questionTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, key, read] {
        watcher->deleteLater();
        m_asking.insert(key, false);
        const std::optional<QString> answer = read(watcher->reply());
        const bool known = m_answers.contains(key);
        if (!known || m_answers.value(key) != answer) {
            m_answers.insert(key, answer);
            changed();
        }
        if (key == int(PowerAction::logOut) && m_logOutWanted) {
            m_logOutWanted = false;
            logOutWith(watcher->reply(), answer);
        }
    });
}

void LinuxSessionPower::refresh()
{
    ask(m_system, managerCall(QStringLiteral("CanSuspend")), int(PowerAction::sleep), readText);
    ask(m_system, managerCall(QStringLiteral("CanReboot")), int(PowerAction::restart), readText);
    ask(m_system, managerCall(QStringLiteral("CanPowerOff")), int(PowerAction::shutDown), readText);
    // "auto" is the caller's own session, when logind can tell it from the process.
    const QString id = m_sessionId.isEmpty() ? QStringLiteral("auto") : m_sessionId;
    ask(m_system, managerCall(QStringLiteral("GetSession"), { id }), int(PowerAction::logOut), readPath);
    QDBusMessage owner = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
        QStringLiteral("/org/freedesktop/DBus"), QStringLiteral("org.freedesktop.DBus"),
        QStringLiteral("NameHasOwner"));
    owner << saverService;
    ask(m_session, owner, saverKey, readOwned);
}

std::optional<bool> LinuxSessionPower::offers(PowerAction action)
{
    if (action == PowerAction::lock) {
        // The screensaver locks; else loginctl does, but only for a session logind knows: without
        // logind it exists and fails.
        const std::optional<QString> saver = m_answers.value(saverKey);
        if (saver && !saver->isEmpty()) {
            return true;
        }
        if (loginctl().isEmpty()) {
            return saver ? std::optional<bool>(false) : std::nullopt;
        }
        const std::optional<QString> session = m_answers.value(int(PowerAction::logOut));
        if (session && !session->isEmpty()) {
            return true;
        }
        if (saver && session) {
            return false;
        }
        return std::nullopt;
    }
    if (!m_answers.contains(int(action))) {
        return std::nullopt;
    }
    const std::optional<QString> answer = m_answers.value(int(action));
    if (!answer) {
        return std::nullopt;
    }
    return action == PowerAction::logOut ? !answer->isEmpty() : allowed(*answer);
}

void LinuxSessionPower::setSessionBus(QDBusConnection session)
{
    m_session = std::move(session);
    m_asking.insert(saverKey, false);
    refresh();
}

void LinuxSessionPower::lockWithLoginctl()
{
    const QString program = loginctl();
    if (program.isEmpty()) {
        failed(PowerAction::lock);
        return;
    }
    auto* process = new QProcess(this);
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    connect(process, &QProcess::finished, this, [this, process](int code, QProcess::ExitStatus status) {
        process->deleteLater();
        if (status != QProcess::NormalExit || code != 0) {
            failed(PowerAction::lock);
        }
    });
    connect(process, &QProcess::errorOccurred, this, [this, process](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart) {
            process->deleteLater();
            failed(PowerAction::lock);
        }
    });
    process->start(program, { QStringLiteral("lock-session") });
}

void LinuxSessionPower::call(
    QDBusConnection& bus, const QDBusMessage& message, PowerAction action, std::optional<int> timeoutMs)
{
    if (!bus.isConnected()) {
        failed(action, PowerFailure::unreachable);
        return;
    }
    // By default no time-out: the system may wait as long as the user takes to authorise it.
    auto* watcher = new QDBusPendingCallWatcher(
        bus.asyncCall(message, timeoutMs.value_or(std::numeric_limits<int>::max())), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, action] {
        watcher->deleteLater();
        if (watcher->isError()) {
            failed(action, failureOf(watcher->reply()));
        }
    });
}

void LinuxSessionPower::terminateSession(const QString& path)
{
    call(m_system,
        QDBusMessage::createMethodCall(
            login1, path, QStringLiteral("org.freedesktop.login1.Session"), QStringLiteral("Terminate")),
        PowerAction::logOut, terminateTimeoutMs);
}

void LinuxSessionPower::logOutWith(const QDBusMessage& sessionReply, const std::optional<QString>& path)
{
    if (path && !path->isEmpty()) {
        terminateSession(*path);
        return;
    }
    // An answer that names no session: logind does not know one of ours, is not there, or said
    // nothing that can be used in time.
    failed(PowerAction::logOut, failureOf(sessionReply));
}

void LinuxSessionPower::perform(PowerAction action)
{
    // true: the user may be asked to authorise it (polkit), as the system's own menus do.
    const QList<QVariant> interactive { true };
    switch (action) {
    case PowerAction::lock: {
        if (!m_session.isConnected() || m_answers.value(saverKey).value_or(QString()).isEmpty()) {
            lockWithLoginctl();
            return;
        }
        const QDBusMessage m
            = QDBusMessage::createMethodCall(saverService, saverPath, saverService, QStringLiteral("Lock"));
        // A screensaver that refuses or does not answer leaves the lock to logind.
        auto* watcher = new QDBusPendingCallWatcher(m_session.asyncCall(m, questionTimeoutMs), this);
        connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher] {
            if (watcher->isError()) {
                lockWithLoginctl();
            }
            watcher->deleteLater();
        });
        return;
    }
    case PowerAction::sleep:
        call(m_system, managerCall(QStringLiteral("Suspend"), interactive), PowerAction::sleep);
        return;
    case PowerAction::restart:
        call(m_system, managerCall(QStringLiteral("Reboot"), interactive), PowerAction::restart);
        return;
    case PowerAction::shutDown:
        call(m_system, managerCall(QStringLiteral("PowerOff"), interactive), PowerAction::shutDown);
        return;
    case PowerAction::logOut: {
        const std::optional<QString> path = m_answers.value(int(PowerAction::logOut));
        if (path && !path->isEmpty()) {
            terminateSession(*path);
            return;
        }
        if (!m_system.isConnected()) {
            failed(PowerAction::logOut, PowerFailure::unreachable);
            return;
        }
        // Not known, or no session last time: asked again, and ended once logind names the session.
        m_logOutWanted = true;
        const QString id = m_sessionId.isEmpty() ? QStringLiteral("auto") : m_sessionId;
        ask(m_system, managerCall(QStringLiteral("GetSession"), { id }), int(PowerAction::logOut), readPath);
        return;
    }
    }
}
