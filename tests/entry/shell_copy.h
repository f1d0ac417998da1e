#pragma once

#include <QHash>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>
#include <vector>

// The built program, run as a user would. Each ShellCopy is a private copy of the executable file
// in a folder of its own, with its own settings and home folders: the program quits other copies of
// its own executable, so tests that run side by side must not share one.
class ShellCopy {
public:
    struct Finished {
        bool finished = false; // false: still running when the wait ran out (then killed)
        int exitCode = -1;
        QProcess::ExitStatus exitStatus = QProcess::NormalExit;
        QString out;
        QString err;
    };

    // copyExecutable false: run the built file itself (for flags that never start the shell).
    explicit ShellCopy(bool copyExecutable = true);
    ~ShellCopy(); // kills whatever it started

    QString executable() const { return m_executable; }
    QString folder() const { return m_dir.path(); }
    QString settingsFile() const;

    // An environment variable of the runs and starts from now on; a null value removes it.
    void setVariable(const QString& name, const QString& value) { m_variables.insert(name, value); }
    // Runs with other's configuration folder (the settings file and the lock on it).
    void shareConfigurationOf(const ShellCopy& other)
    {
        setVariable(QStringLiteral("XDG_CONFIG_HOME"), other.folder() + QStringLiteral("/config"));
    }

    // Runs to the end (bounded wait) and returns what it printed.
    Finished run(const QStringList& arguments);
    // The same, started as an installed program is: by its bare file name, found through PATH (the
    // executable's folder first), from another folder. Its argv[0] is then that bare name.
    Finished runThroughPath(const QStringList& arguments);
    // Starts the program; the process stays owned by this copy.
    QProcess* start(const QStringList& arguments, bool ignoreTerm = false);
    // Until the process has finished its start-up (its stop-signal handling is in place).
    static bool waitUntilStarted(qint64 pid);
    // Until a first start (no settings file before it) has run its start-up to the end: its main
    // loop then writes the choices a first start makes, which it only does once the start-up has
    // given the loop back. A stop signal is read from early in the start-up on, but only once the
    // start-up is over, which a loaded machine may take seconds to reach.
    bool waitUntilFirstStartIsOver(qint64 pid) const;
    static bool waitForFinished(QProcess* process);
    static bool isAlive(qint64 pid);
    // The process's state letter from /proc ('T' stopped, ...), 0 when gone.
    static char state(qint64 pid);

private:
    QProcessEnvironment environment() const;
    static Finished wait(QProcess& p);

    QTemporaryDir m_dir;
    QString m_executable;
    std::vector<std::unique_ptr<QProcess>> m_started;
    QHash<QString, QString> m_variables;
};
