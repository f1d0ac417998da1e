/*
 * Tells registered handlers that the user has gone away, on a screen saver or session lock signal
 * from D-Bus. Both signals are subscribed to when the first handler is registered, and both end in
 * the same fan-out. Idle time is separate: it is asked of the function passed in at construction.
 */
#include "linux_session_activity.h"

namespace {
const QString kScreenSaver = QStringLiteral("org.freedesktop.ScreenSaver");
const QString kSession = QStringLiteral("org.freedesktop.login1.Session");
} // namespace

LinuxSessionActivity::LinuxSessionActivity(
    QDBusConnection session, QDBusConnection system, std::function<std::optional<double>()> idleSeconds)
    : m_session(std::move(session))
    , m_system(std::move(system))
    , m_idle(std::move(idleSeconds))
{
    const QString id = qEnvironmentVariable("XDG_SESSION_ID");
    // With no session id the path stays empty, which Qt's connect takes as any object path.
    m_lockPath = id.isEmpty() ? QString() : sessionPath(id);
}

LinuxSessionActivity::~LinuxSessionActivity()
{
    if (m_listening) {
        m_session.disconnect(QString(), QString(), kScreenSaver, QStringLiteral("ActiveChanged"), this,
            SLOT(onScreenSaver(bool)));
        m_system.disconnect(QString(), m_lockPath, kSession, QStringLiteral("Lock"), this, SLOT(onLock()));
    }
}

QString LinuxSessionActivity::sessionPath(const QString& id)
{
    QString path = QStringLiteral("/org/freedesktop/login1/session/");
    const QByteArray bytes = id.toUtf8();
    // Escapes byte by byte; a digit is kept except in first place, so "c2" stays "c2", "2" becomes
    // "_32" and "_" becomes "_5f".
    for (int i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        const bool plain
            = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9' && i > 0);
        path += plain ? QString(QLatin1Char(c))
                      : QStringLiteral("_%1").arg(uint(uchar(c)), 2, 16, QLatin1Char('0'));
    }
    return path;
}

std::optional<double> LinuxSessionActivity::secondsSinceInput() const
{
    return m_idle ? m_idle() : std::nullopt;
}

ObserverId LinuxSessionActivity::observeAway(std::function<void()> handler)
{
    if (!m_listening) {
        // No sender is named, so nothing waits on the bus to look an owner up.
        if (m_session.isConnected()) {
            m_session.connect(QString(), QString(), kScreenSaver, QStringLiteral("ActiveChanged"), this,
                SLOT(onScreenSaver(bool)));
        }
        if (m_system.isConnected()) {
            m_system.connect(QString(), m_lockPath, kSession, QStringLiteral("Lock"), this, SLOT(onLock()));
        }
        m_listening = true;
    }
    const ObserverId id = m_next++;
    m_observers.insert(id, std::move(handler));
    return id;
}

void LinuxSessionActivity::onScreenSaver(bool active)
{
    // The signal also comes with false when the screen saver ends, which is not going away.
    if (active) {
        away();
    }
}

void LinuxSessionActivity::onLock()
{
    away();
}

void LinuxSessionActivity::away()
{
    // Handlers may add or remove observers while this runs, so it walks a copy. One removed by an
    // earlier handler is skipped, and one added waits for the next signal.
    const auto observers = m_observers;
    for (auto it = observers.cbegin(); it != observers.cend(); ++it) {
        if (m_observers.contains(it.key())) {
            it.value()();
        }
    }
}
