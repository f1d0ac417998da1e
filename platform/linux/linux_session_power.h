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
// org.freedesktop.ScreenSaver, else `loginctl lock-session`. Ending the session has no other way: a
// session logind does not know, or a logind that refuses or does not answer, is reported as the
// failure of logging out, with the reason. What logind offers is asked without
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
    // Ends the session at path; a refusal, an error or no answer in time is reported as log out's
    // failure.
    void terminateSession(const QString& path);
    // logind's answer to the question of the session, for a log out the user asked for.
    void logOutWith(const QDBusMessage& sessionReply, const std::optional<QString>& path);
    // Locks through `loginctl lock-session`; reports a failure when it cannot run or refuses.
    void lockWithLoginctl();
    // Sends a call that does the action; an error in its reply is reported as the action's failure.
    // timeoutMs: how long an answer may take (none: as long as the user takes to authorise it).
    void call(QDBusConnection& bus, const QDBusMessage& message, PowerAction action,
        std::optional<int> timeoutMs = std::nullopt);

    QDBusConnection m_session;
    QDBusConnection m_system;
    QString m_sessionId;
    // Keyed by PowerAction, plus the screensaver's presence; a session's path is kept as text.
    QHash<int, std::optional<QString>> m_answers;
    QHash<int, bool> m_asking;
    bool m_logOutWanted = false;
};
