#pragma once

#include "platform/port/session_power.h"

#include <QDBusConnection>
#include <QHash>
#include <QObject>
#include <QString>

#include <optional>

class QDBusMessage;

// The power commands of logind on the system bus (suspend, reboot and power off with the user's
// own interactive authorisation, ending the user's session), and locking through the session's
// org.freedesktop.ScreenSaver, else `loginctl lock-session`. What logind offers is asked without
// waiting (at start and whenever the menu asks again) and kept: a question that is not answered, or
// answered with nonsense, leaves its action unknown until an answer comes.
class LinuxSessionPower final : public QObject, public SessionPower {
    Q_OBJECT
public:
    // sessionId: logind's id of the user's session; empty asks logind for the caller's own.
    LinuxSessionPower(QDBusConnection session, QDBusConnection system,
        QString sessionId = qEnvironmentVariable("XDG_SESSION_ID"));
    std::optional<bool> offers(PowerAction action) override;
    void refresh() override;
    void perform(PowerAction action) override;
    // The session bus came back as a new connection: the screensaver is asked for there.
    void setSessionBus(QDBusConnection session);

    // logind's answer to one of its Can* questions means "may be asked for".
    static bool allowed(const QString& answer);

private:
    // A question: its answer is read by read and kept under key; one of each is on its way at most.
    void ask(QDBusConnection& bus, const QDBusMessage& call, int key,
        std::optional<QString> (*read)(const QDBusMessage&));
    void terminateSession(const QString& path);
    // Locks through `loginctl lock-session`; reports a failure when it cannot run or refuses.
    void lockWithLoginctl();
    // Sends a call that does the action; an error in its reply is reported as the action's failure.
    void call(QDBusConnection& bus, const QDBusMessage& message, PowerAction action);

    QDBusConnection m_session;
    QDBusConnection m_system;
    QString m_sessionId;
    // Keyed by PowerAction, plus the screensaver's presence; a session's path is kept as text.
    QHash<int, std::optional<QString>> m_answers;
    QHash<int, bool> m_asking;
    bool m_logOutWanted = false;
};
