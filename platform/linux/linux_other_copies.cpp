#include "linux_other_copies.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <csignal>
#include <poll.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// Called through syscall(): Debian 12's <sys/pidfd.h> declares them without C linkage.
int pidfdOpen(qint32 pid)
{
    return int(::syscall(SYS_pidfd_open, pid, 0));
}

int pidfdSendSignal(int pidfd, int signal)
{
    return int(::syscall(SYS_pidfd_send_signal, pidfd, signal, nullptr, 0));
}

struct FileId {
    dev_t dev = 0;
    ino_t ino = 0;
    bool operator==(const FileId&) const = default;
};

std::optional<FileId> fileId(const QString& path)
{
    struct stat st { };
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) {
        return std::nullopt;
    }
    return FileId { st.st_dev, st.st_ino };
}

// The real user id of a process, from its status file.
std::optional<uid_t> realUid(const QString& procDir)
{
    QFile f(procDir + QStringLiteral("/status"));
    if (!f.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    for (const QByteArray& line : f.readAll().split('\n')) {
        if (line.startsWith("Uid:")) {
            bool ok = false;
            const uid_t uid = line.mid(4).simplified().split(' ').value(0).toUInt(&ok);
            return ok ? std::optional<uid_t>(uid) : std::nullopt;
        }
    }
    return std::nullopt;
}

// Field 22 of the stat file (start time in clock ticks) and the state letter; nothing when gone.
std::optional<std::pair<quint64, char>> startTimeAndState(const QString& procDir)
{
    QFile f(procDir + QStringLiteral("/stat"));
    if (!f.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    const QByteArray text = f.readAll();
    // The command name may hold spaces and parentheses: fields start after the last ')'.
    const qsizetype close = text.lastIndexOf(')');
    if (close < 0) {
        return std::nullopt;
    }
    const QList<QByteArray> fields = text.mid(close + 2).split(' ');
    if (fields.size() < 20) {
        return std::nullopt;
    }
    bool ok = false;
    const quint64 start = fields[19].toULongLong(&ok); // field 22 is the 20th after the name
    if (!ok || fields[0].isEmpty()) {
        return std::nullopt;
    }
    return std::make_pair(start, fields[0][0]);
}

} // namespace

LinuxOtherCopies::LinuxOtherCopies(QString procRoot)
    : m_proc(std::move(procRoot))
{
}

LinuxOtherCopies::~LinuxOtherCopies()
{
    forget();
}

void LinuxOtherCopies::forget()
{
    for (const Copy& c : std::as_const(m_found)) {
        if (c.pidfd >= 0) {
            ::close(c.pidfd);
        }
    }
    m_found.clear();
}

QList<qint32> LinuxOtherCopies::find()
{
    forget();
    QList<qint32> out;
    const auto own = fileId(m_proc + QStringLiteral("/self/exe"));
    if (!own) {
        return out;
    }
    const uid_t uid = ::getuid();
    const qint32 self = ::getpid();
    const QStringList entries = QDir(m_proc).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString& name : entries) {
        bool ok = false;
        const qint32 pid = name.toInt(&ok);
        if (!ok || pid <= 0 || pid == self) {
            continue;
        }
        const QString dir = m_proc + u'/' + name;
        if (fileId(dir + QStringLiteral("/exe")) != own || realUid(dir) != uid) {
            continue;
        }
        Copy copy;
        copy.pidfd = pidfdOpen(pid);
        const auto st = startTimeAndState(dir);
        if (!st || st->second == 'Z') {
            if (copy.pidfd >= 0) {
                ::close(copy.pidfd);
            }
            continue;
        }
        copy.startTime = st->first;
        // Checked again with the descriptor held: if the process behind it still lives, the number
        // was not reused between the look and the open, and the look was at this very process.
        const bool same = fileId(dir + QStringLiteral("/exe")) == own
            && (copy.pidfd < 0 || pidfdSendSignal(copy.pidfd, 0) == 0);
        if (!same) {
            if (copy.pidfd >= 0) {
                ::close(copy.pidfd);
            }
            continue;
        }
        m_found.insert(pid, copy);
        out << pid;
    }
    std::sort(out.begin(), out.end());
    return out;
}

bool LinuxOtherCopies::send(qint32 pid, int signal)
{
    const auto it = m_found.constFind(pid);
    if (it == m_found.constEnd()) {
        return false;
    }
    if (it->pidfd >= 0) {
        return pidfdSendSignal(it->pidfd, signal) == 0;
    }
    // Without process descriptors: only while the number still names the process that was found.
    const auto st = startTimeAndState(m_proc + u'/' + QString::number(pid));
    if (!st || st->first != it->startTime || st->second == 'Z') {
        return false;
    }
    return ::kill(pid, signal) == 0;
}

bool LinuxOtherCopies::terminate(qint32 pid)
{
    return send(pid, SIGTERM);
}

bool LinuxOtherCopies::forceTerminate(qint32 pid)
{
    return send(pid, SIGKILL);
}

bool LinuxOtherCopies::isTerminated(qint32 pid)
{
    const auto it = m_found.constFind(pid);
    if (it == m_found.constEnd()) {
        return true;
    }
    if (it->pidfd >= 0) {
        // The descriptor turns readable when the process has ended (reaped or not).
        pollfd p { it->pidfd, POLLIN, 0 };
        return ::poll(&p, 1, 0) > 0;
    }
    const auto st = startTimeAndState(m_proc + u'/' + QString::number(pid));
    return !st || st->first != it->startTime || st->second == 'Z';
}
