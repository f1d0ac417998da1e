#pragma once

#include "platform/port/file_manager.h"

#include <QDBusConnection>
#include <QMutex>
#include <QStringList>

#include <functional>

// What the window system knows of the file manager's windows (the X11 backend fills it).
struct FileManagerWindows {
    // The file manager's application id as the Workspace port names it.
    std::function<QString()> applicationId;
    // Its main (last active) window; any thread.
    std::function<std::optional<FileManagerWindow>()> frontWindow;
    // Brings that window to the front; false without one.
    std::function<bool()> activate;
};

// Thunar as the file manager. Chosen over PCManFM because it can be followed and driven from
// outside: its window title names the folder shown (the full path with
// misc-full-path-in-window-title, else only the folder's name), it answers on
// the session bus (org.xfce.FileManager: DisplayFolder, DisplayFolderAndSelect; org.xfce.Thunar:
// Terminate) and is started by the bus on demand, and its preferences live in xfconf (channel
// "thunar"), which it applies at once. Paths go to it as file URIs in D-Bus arguments, never through
// a shell. Without a session bus every request fails and the set-up writes nothing.
class ThunarFileManager final : public FileManager {
public:
    explicit ThunarFileManager(
        FileManagerWindows windows, QDBusConnection session = QDBusConnection::sessionBus());

    QString applicationId() const override;
    QString rootName() const override;
    std::optional<FileManagerWindow> frontWindow() override;
    std::optional<GlobalMenuBar> globalMenuBar() override { return std::nullopt; }
    std::optional<QString> frontFolder(QString* error) override;
    bool showFolder(const QString& path) override;
    bool update(const QString& folder) override;
    bool showNewItem(const QString& folder, const QString& item) override;
    bool activate() override;
    QList<FileManagerPreference> wantedPreferences() override;
    std::optional<plist::Value> preference(const QString& domain, const QString& key) override;
    void setPreference(
        const QString& domain, const QString& key, const std::optional<plist::Value>& value) override;
    void syncPreferences() override { }
    void quitForRestart() override;
    // The session bus came back as a new connection: requests go there.
    void setBus(QDBusConnection session) { m_bus = std::move(session); }

    // The folder a Thunar window title names ("/home/me/Documents - Thunar"); none when the title
    // carries no absolute path.
    static std::optional<QString> folderFromTitle(const QString& title);

private:
    // With Thunar's default title ("Documents - Thunar") only the folder's name is known: the
    // folder is the one of that name among the folders last known to be shown, their subfolders
    // and parents, home and the root. None when no such folder or more than one is found.
    std::optional<QString> folderNamed(const QString& name);
    void remember(const QString& folder);

    FileManagerWindows m_windows;
    QDBusConnection m_bus;
    QMutex m_knownLock;
    QStringList m_known; // most recent first
};
