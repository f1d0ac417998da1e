#pragma once

#include "platform/port/file_actions.h"

#include <QDBusConnection>

#include <functional>
#include <optional>

// Files and folders through the desktop's own handlers: the first opener on PATH (xdg-open, gio,
// exo-open, ...) for a file's default application, the file manager's desktop entry for folders
// (and for files when there is no opener), the file manager over D-Bus
// (org.freedesktop.FileManager1) for revealing, and a desktop entry (or an executable) for opening
// documents with a chosen application. No shell is involved: paths are passed as arguments, never
// as command text, and no call waits for the program it starts.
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
    // The desktop entry of the file manager to open folders with; nothing when there is none.
    void setFileManager(std::function<std::optional<QString>()> entry) { m_fileManager = std::move(entry); }
    // The session bus came back as a new connection.
    void setBus(QDBusConnection session) { m_session = std::move(session); }

private:
    bool openInFileManager(const QString& path);

    QDBusConnection m_session;
    std::function<std::optional<QString>()> m_fileManager;
};
