#pragma once

#include "platform/port/file_manager.h"

#include <QHash>
#include <QMap>
#include <QStringList>

#include <memory>
#include <mutex>

class SimWorld;

// A file manager on the simulated desktop standing for Thunar (the desktop entry "thunar"): an application
// of the world whose windows each show a folder of the real file system (a test points them at a
// temporary tree), titled with the folder's last name. It stands in a global menu bar (menus end at
// x = 300, one status item at x = 1100) unless a test says otherwise.
//
//     SimFileManager& fm = sim.fileManager();
//     fm.launch();
//     fm.openWindow(home + "/Documents");   // the file manager is in front, showing Documents
class SimFileManager final : public FileManager {
public:
    explicit SimFileManager(std::shared_ptr<SimWorld> world);

    QString applicationId() const override { return QStringLiteral("thunar"); }
    QString rootName() const override { return QStringLiteral("Macintosh HD"); }
    std::optional<FileManagerWindow> frontWindow() override;
    std::optional<GlobalMenuBar> globalMenuBar() override;
    std::optional<QString> frontFolder(QString* error) override;
    bool titleNamesFolderOnly(const QString& title) const override;
    bool showFolder(const QString& path) override;
    bool update(const QString& folder) override;
    bool showNewItem(const QString& folder, const QString& item) override;
    bool activate() override;
    QList<FileManagerPreference> wantedPreferences() override;
    void readPreferences(
        const QList<PreferenceKey>& keys, std::function<void(QList<PreferenceRead>)> done) override;
    void writePreferences(const QList<PreferenceChange>& changes, std::function<void(bool)> done) override;
    void syncPreferences() override;
    void quitForRestart(std::function<void()> done) override;

    // --- For tests
    // Starts the file manager (once); its process id.
    qint32 launch();
    qint32 pid() const;
    // A new window showing folder, in front, with the file manager made the front application.
    quint32 openWindow(const QString& folder);
    // The folder a window shows; empty for a window that shows none.
    QString folderOf(quint32 wid) const;
    // The front window shows something that is not a folder (a search, a smart folder).
    void showNoFolder(quint32 wid);
    // From now on window titles (the folder's last name) count as naming the folder by name alone,
    // as a file manager's that does not put the path in its titles.
    void setTitlesNameFolderOnly(bool nameOnly);
    // Every later question is refused with this reason ("-1743 Not authorised"); none: answered again.
    void setRefusal(std::optional<QString> reason);
    void setGlobalMenuBar(std::optional<GlobalMenuBar> bar);
    int questions() const; // frontFolder calls so far
    int restarts() const;
    int syncs() const;
    QStringList requests() const; // "show <path>", "update <path>", "select <folder> <item>"
    // What the preferences were when the file manager last quit for a restart.
    QMap<QString, plist::Value> preferencesAtRestart() const;
    QMap<QString, plist::Value> preferences() const; // "domain|key"
    // One preference as stored, and storing one directly (none removes it), as the user would.
    std::optional<plist::Value> preference(const QString& domain, const QString& key) const;
    void setPreference(const QString& domain, const QString& key, const std::optional<plist::Value>& value);
    // From now on reads of preferences answer "unknown" / writes are refused (and change nothing).
    void setPreferencesUnreadable(bool unreadable);
    void setPreferencesUnwritable(bool unwritable);

private:
    quint32 frontWindowNumber() const;

    std::shared_ptr<SimWorld> m_world;
    mutable std::mutex m_mutex; // the folder question comes from a background queue
    qint32 m_pid = 0;
    QHash<quint32, QString> m_folders;
    std::optional<QString> m_refusal;
    std::optional<GlobalMenuBar> m_menuBar;
    int m_questions = 0;
    int m_restarts = 0;
    int m_syncs = 0;
    QStringList m_requests;
    QMap<QString, plist::Value> m_preferences;
    QMap<QString, plist::Value> m_atRestart;
    bool m_unreadable = false;
    bool m_unwritable = false;
    bool m_nameOnlyTitles = false;
};
