#pragma once

#include <QString>
#include <QStringList>

class Defaults;
class FileManager;

// Sets the file manager's preferences to a File-Explorer-like set in one step (folders first,
// path bar, status bar, list view, ... in the file manager's own names), restarting it, and puts
// the user's earlier values back. The earlier values wait in "finderSetupBackup" of our own
// defaults: the first set-up's values, however often it runs again.
class FinderSetup {
public:
    FinderSetup(FileManager* fileManager, Defaults& defaults);
    // The application's, made once with its ports.
    static FinderSetup& shared();

    // The confirmation dialog of the settings window's button, then apply() or putBack().
    void ask();
    // The dialog's buttons in order: "Set Up", "Cancel", and "Put Back My Settings" while there is
    // a backup.
    QStringList dialogButtons() const;

    void apply();
    void putBack();
    bool hasBackup() const;
    // The wanted preferences' present values: "key=value" (true as 1) or "key=unset", by spaces.
    QString current() const;

    static inline const QString backupKey = QStringLiteral("finderSetupBackup");
    static inline const QString unsetMark = QStringLiteral("__unset__");

private:
    template <typename Write> void restartAround(Write write);

    FileManager* m_fileManager;
    Defaults& m_defaults;
};
