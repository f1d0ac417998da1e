/*
 * Runs the built program as child processes whose home and configuration lie in a temporary
 * folder, on the simulated platform and without the session bus address. One path blocks until the
 * program ends and returns its output; the other leaves it running, owned here until the
 * destructor kills it. Running processes are watched by pid through /proc, so the waits need
 * Linux.
 */
#include "shell_copy.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <chrono>
#include <csignal>
#include <thread>

namespace {

// Bounds of every wait: generous, as a loaded machine may be slow; a test never asserts them.
constexpr int kWaitMs = 30000;

// Gives the trimmed text after the colon, such as "S (sleeping)" for State, or no value when the
// process is gone or has no such field.
std::optional<QByteArray> statusField(qint64 pid, const QByteArray& field)
{
    QFile f(QStringLiteral("/proc/%1/status").arg(pid));
    if (!f.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    for (const QByteArray& line : f.readAll().split('\n')) {
        // The colon keeps Seccomp from matching Seccomp_filters.
        if (line.startsWith(field + ':')) {
            return line.mid(field.size() + 1).trimmed();
        }
    }
    return std::nullopt;
}

// Tests the condition before the clock, so one that already holds returns without sleeping. The
// sleep blocks the thread, and no Qt events are handled meanwhile.
template <typename F> bool poll(F done)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > kWaitMs) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

} // namespace

ShellCopy::ShellCopy(bool copyExecutable)
{
    m_executable = QStringLiteral(MALVORY_BINARY);
    if (copyExecutable) {
        const QString copy = m_dir.filePath(QStringLiteral("bin/malvory"));
        // QFile::copy does not create missing folders, so this comes first.
        QDir().mkpath(m_dir.filePath(QStringLiteral("bin")));
        if (QFile::copy(m_executable, copy)) {
            QFile::setPermissions(copy, QFile::permissions(m_executable));
            m_executable = copy;
        }
    }
    QDir().mkpath(m_dir.filePath(QStringLiteral("home")));
    QDir().mkpath(m_dir.filePath(QStringLiteral("config")));
}

ShellCopy::~ShellCopy()
{
    // Each process is waited for after the kill, so none still uses the temporary folder when that
    // is removed after this body.
    for (auto& p : m_started) {
        if (p->state() != QProcess::NotRunning) {
            p->kill();
            p->waitForFinished(kWaitMs);
        }
    }
}

QString ShellCopy::settingsFile() const
{
    // A name that was never set gives a null string, which leads to this copy's own folder. After
    // shareConfigurationOf, both copies name the same file.
    const QString shared = m_variables.value(QStringLiteral("XDG_CONFIG_HOME"));
    if (!shared.isNull()) {
        return shared + QStringLiteral("/malvory/local.malvory.plist");
    }
    return m_dir.filePath(QStringLiteral("config/malvory/local.malvory.plist"));
}

QProcessEnvironment ShellCopy::environment() const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("MALVORY_PLATFORM"), QStringLiteral("sim"));
    env.insert(QStringLiteral("HOME"), m_dir.filePath(QStringLiteral("home")));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_dir.filePath(QStringLiteral("config")));
    env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    // Applied last, so a test's variable wins over the defaults above. Null removes a variable,
    // while an empty string that is not null sets it to empty.
    for (auto it = m_variables.cbegin(); it != m_variables.cend(); ++it) {
        if (it.value().isNull()) {
            env.remove(it.key());
        } else {
            env.insert(it.key(), it.value());
        }
    }
    return env;
}

ShellCopy::Finished ShellCopy::run(const QStringList& arguments)
{
    QProcess p;
    p.setProcessEnvironment(environment());
    p.start(m_executable, arguments);
    return wait(p);
}

// sh takes the program name as $0 and the arguments as $@, and exec replaces the shell, so exit
// code and output are the program's own.
ShellCopy::Finished ShellCopy::runThroughPath(const QStringList& arguments)
{
    QProcessEnvironment env = environment();
    const QFileInfo program(m_executable);
    env.insert(QStringLiteral("PATH"),
        program.absolutePath() + u':' + env.value(QStringLiteral("PATH"), QStringLiteral("/usr/bin:/bin")));
    QProcess p;
    p.setProcessEnvironment(env);
    // The copy lies in bin below this folder, so the bare name is no file here and has to come
    // from PATH.
    p.setWorkingDirectory(m_dir.path());
    // The shell's exec passes the name as typed; QProcess itself would pass the path it found.
    p.start(QStringLiteral("/bin/sh"),
        QStringList { QStringLiteral("-c"), QStringLiteral("exec \"$0\" \"$@\""), program.fileName() }
            + arguments);
    return wait(p);
}

ShellCopy::Finished ShellCopy::wait(QProcess& p)
{
    Finished f;
    // Kept before the kill: after a timeout the exit fields describe the killed process, and only
    // this tells the two apart.
    f.finished = p.waitForFinished(kWaitMs);
    if (!f.finished) {
        p.kill();
        p.waitForFinished(kWaitMs);
    }
    f.exitCode = p.exitCode();
    f.exitStatus = p.exitStatus();
    f.out = QString::fromUtf8(p.readAllStandardOutput());
    f.err = QString::fromUtf8(p.readAllStandardError());
    return f;
}

QProcess* ShellCopy::start(const QStringList& arguments, bool ignoreTerm)
{
    auto p = std::make_unique<QProcess>();
    p->setProcessEnvironment(environment());
    if (ignoreTerm) {
        // An ignored disposition survives exec: the program starts with SIGTERM ignored.
        p->setChildProcessModifier([] { ::signal(SIGTERM, SIG_IGN); });
    }
    p->start(m_executable, arguments);
    p->waitForStarted(kWaitMs);
    // The vector may move its pointers as it grows, but the QProcess stays put, so the returned
    // pointer is valid as long as this ShellCopy.
    m_started.push_back(std::move(p));
    return m_started.back().get();
}

bool ShellCopy::waitUntilStarted(qint64 pid)
{
    // The program catches SIGTERM once its features have started.
    return poll([pid] {
        const auto caught = statusField(pid, "SigCgt");
        // SigCgt is a hexadecimal mask with bit n-1 for signal n: SIGTERM is 15, so
        // 0000000000004000 means caught. A process that is gone counts as not started, and the
        // wait runs out.
        return caught && (caught->toULongLong(nullptr, 16) & (1ULL << (SIGTERM - 1)));
    });
}

bool ShellCopy::waitUntilFirstStartIsOver(qint64 pid) const
{
    const QString file = settingsFile();
    // Each of the two waits has its own bound. A file that is missing or lacks the key is simply
    // read again.
    return waitUntilStarted(pid) && poll([&file] {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) && f.readAll().contains("<key>openAtLoginChosen</key>");
    });
}

// Qt also returns false for a process it has already seen finish, so call this once per process.
bool ShellCopy::waitForFinished(QProcess* process)
{
    return process->waitForFinished(kWaitMs);
}

bool ShellCopy::isAlive(qint64 pid)
{
    const char s = state(pid);
    // A killed child keeps its /proc entry as a zombie, 'Z', until its parent collects it; it
    // counts as ended.
    return s != 0 && s != 'Z';
}

char ShellCopy::state(qint64 pid)
{
    const auto s = statusField(pid, "State");
    return s && !s->isEmpty() ? s->at(0) : 0;
}
