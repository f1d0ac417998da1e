#pragma once

#include "platform/port/file_actions.h"

#include <QDBusConnection>

// Files and folders through the desktop's own handlers: the default application of a file, the
// file manager over D-Bus (org.freedesktop.FileManager1) for revealing, and a desktop entry (or an
// executable) for opening documents with a chosen application. No shell is involved: paths are
// passed as arguments, never as command text.
class LinuxFileActions final : public FileActions {
public:
    explicit LinuxFileActions(QDBusConnection session = QDBusConnection::sessionBus())
        : m_session(std::move(session))
    {
    }
    bool open(const QString& path) override;
    bool openWith(const QStringList& paths, const QString& appPath) override;
    // Returns at once: the file manager is asked without waiting, and the folder is opened instead
    // when it refuses or does not answer.
    bool reveal(const QString& path) override;
    bool run(const QStringList& words) override;
    // The session bus came back as a new connection.
    void setBus(QDBusConnection session) { m_session = std::move(session); }

private:
    QDBusConnection m_session;
};
