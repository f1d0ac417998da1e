#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class SettingsStore;
class FileManager;
struct PreferenceChange;

// Sets the file manager's preferences to a File-Explorer-like set in one step (folders first,
// path bar, status bar, list view, ... in the file manager's own names), restarting it, and puts
// the user's earlier values back. The earlier values wait in "finderSetupBackup" of our own
// defaults: the first set-up's values, however often it runs again. The file manager is asked
// without waiting for it: each step goes on when its answer comes, on the main thread.
class FileManagerSetup {
public:
    // How a set-up or a putting back ended.
    enum class Outcome {
        done,
        notRead, // a preference could not be read: nothing was written, no backup made
        notChanged, // a write was refused or unanswered: a backup is kept for a later try
        busy, // another one was still under way: nothing was done
    };
    using Finished = std::function<void(Outcome)>;

    FileManagerSetup(FileManager* fileManager, SettingsStore& defaults);
    // The application's, made once with its ports.
    static FileManagerSetup& shared();

    // The confirmation dialog of the settings window's button, then apply() or putBack(); a
    // failure is told through tellUser.
    void ask();
    // The dialog's buttons in order: "Set Up", "Cancel", and "Put Back My Settings" while there is
    // a backup.
    QStringList dialogButtons() const;

    void apply(Finished finished = {});
    void putBack(Finished finished = {});
    bool hasBackup() const;
    bool busy() const { return m_busy; }
    // The wanted preferences' present values: "key=value" (true as 1), "key=unset", or
    // "key=unknown" when the file manager did not say, by spaces.
    void current(std::function<void(QString)> done) const;
    // What the user reads after an outcome; empty for one that needs no word.
    static QString messageFor(Outcome outcome);
    // Shows ask()'s failure message; a message box that does not hold up the caller unless replaced.
    std::function<void(const QString&)> tellUser;

    static inline const QString backupKey = QStringLiteral("finderSetupBackup");
    static inline const QString unsetMark = QStringLiteral("__unset__");

private:
    // Marks a set-up or putting back as running; false, with the busy outcome, while one already is.
    bool begin(const Finished& finished);
    void restartAround(QList<PreferenceChange> changes, std::function<void(bool)> written);
    void finish(const Finished& finished, Outcome outcome);

    FileManager* m_fileManager;
    SettingsStore& m_defaults;
    bool m_busy = false;
    // Answers of the file manager hold this weakly: a set-up that has gone drops them.
    std::shared_ptr<FileManagerSetup*> m_self = std::make_shared<FileManagerSetup*>(this);
};
