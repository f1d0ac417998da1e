#pragma once

#include "platform/port/session_power.h"

#include <QDBusConnection>
#include <QString>

#include <optional>

// The power commands of logind on the system bus (suspend, reboot and power off with the user's
// own interactive authorisation, ending the user's session), and locking through the session's
// org.freedesktop.ScreenSaver, else `loginctl lock-session`.
class LinuxSessionPower final : public SessionPower {
public:
    // sessionId: logind's id of the user's session; empty asks logind for the caller's own.
    LinuxSessionPower(QDBusConnection session, QDBusConnection system,
        QString sessionId = qEnvironmentVariable("XDG_SESSION_ID"));
    bool offers(PowerAction action) override;
    void perform(PowerAction action) override;

    // logind's answer to one of its Can* questions means "may be asked for".
    static bool allowed(const QString& answer);

private:
    bool hasScreenSaver() const;
    std::optional<QString> sessionPath() const;
    static void lockWithLoginctl();

    QDBusConnection m_session;
    QDBusConnection m_system;
    QString m_sessionId;
};
