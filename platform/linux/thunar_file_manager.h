#pragma once

#include "platform/port/file_manager.h"

#include <QDBusConnection>
#include <QMutex>
#include <QObject>
#include <QStringList>

#include <functional>

// One step of typing into the file manager's window: a key with modifiers (macOS key codes and
// flags), or, when text is set, that text typed as characters; then a pause for the window to act.
struct FileManagerKey {
    quint16 keyCode = 0;
    quint64 modifiers = 0;
    QString text;
    int pauseAfterMs = 0;
};

// What the window system knows of the file manager's windows (the X11 backend fills it).
struct FileManagerWindows {
    // The file manager's application id as the Workspace port names it.
    std::function<QString()> applicationId;
    // Its main (last active) window; any thread.
    std::function<std::optional<FileManagerWindow>()> frontWindow;
    // Brings that window to the front; false without one.
    std::function<bool()> activate;
    // Main thread. Types keys into that window once it has the keyboard focus, when its title ends
    // in titleSuffix; done(false) later when it could not. Null: nothing is typed.
    std::function<void(
        const QString& titleSuffix, QList<FileManagerKey> keys, std::function<void(bool)> done)>
        typeIntoFront;
};

// Thunar as the file manager. Chosen over PCManFM because it can be followed and driven from
// outside: its window title names the folder shown (the full path with
// misc-full-path-in-window-title, else only the folder's name), it answers on
// the session bus (org.xfce.FileManager: DisplayFolder, DisplayFolderAndSelect; org.xfce.Thunar:
// Terminate) and is started by the bus on demand, and its preferences live in xfconf (channel
// "thunar"), which it applies at once. xfconfd is asked without waiting, with a time limit: an
// unanswered or garbled question about a preference reads as unknown, never as unset. Paths go to it as file
// URIs in D-Bus arguments, never through a shell. Without a session bus every request fails and the set-up
// writes nothing.
class ThunarFileManager final : public FileManager {
public:
    explicit ThunarFileManager(
        FileManagerWindows windows, QDBusConnection session = QDBusConnection::sessionBus());

    QString applicationId() const override;
    QString rootName() const override;
    std::optional<FileManagerWindow> frontWindow() override;
    std::optional<GlobalMenuBar> globalMenuBar() override { return std::nullopt; }
    std::optional<QString> frontFolder(QString* error) override;
    // Thunar's default title: "Documents - Thunar".
    bool titleNamesFolderOnly(const QString& title) const override;
    bool showFolder(const QString& path) override;
    bool update(const QString& folder) override;
    bool showNewItem(const QString& folder, const QString& item) override;
    bool activate() override;
    QList<FileManagerPreference> wantedPreferences() override;
    void readPreferences(
        const QList<PreferenceKey>& keys, std::function<void(QList<PreferenceRead>)> done) override;
    void writePreferences(const QList<PreferenceChange>& changes, std::function<void(bool)> done) override;
    void syncPreferences() override { }
    void quitForRestart(std::function<void()> done) override;
    // The session bus came back as a new connection: requests go there.
    void setBus(QDBusConnection session) { m_bus = std::move(session); }

    // The folder a Thunar window title names ("/home/me/Documents - Thunar"); none when the title
    // carries no absolute path.
    static std::optional<QString> folderFromTitle(const QString& title);

private:
    // A new window (or a tab, with misc-open-new-window-as-tab) showing path.
    bool displayFolder(const QString& path);
    // The front window goes to folder by its location entry.
    void typeFolder(const QString& folder);
    // With Thunar's default title ("Documents - Thunar") only the folder's name is known: the
    // folder is the one of that name among the folders last known to be shown, their subfolders
    // and parents, home and the root. None when no such folder or more than one is found.
    std::optional<QString> folderNamed(const QString& name);
    void remember(const QString& folder);

    FileManagerWindows m_windows;
    QDBusConnection m_bus;
    // The parent of every watcher of an answer: answers for a port that has gone are dropped.
    QObject m_answers;
    bool m_typing = false; // main thread
    std::optional<QString> m_nextFolder;
    QMutex m_knownLock;
    QStringList m_known; // most recent first
};
