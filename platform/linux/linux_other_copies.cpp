#include "linux_other_copies.h"

#include "config_files.h"
#include "platform/plist/regular_file.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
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

// A process's status and stat files are a few kilobytes.
constexpr qint64 procFileBytes = 64 * 1024;

// The real user id of a process, from its status file.
std::optional<uid_t> realUid(const QString& procDir)
{
    const RegularFileRead f = readRegularFile(procDir + QStringLiteral("/status"), procFileBytes);
    if (f.outcome != RegularFileRead::Outcome::Read) {
        return std::nullopt;
    }
    for (const QByteArray& line : f.bytes.split('\n')) {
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
    const RegularFileRead f = readRegularFile(procDir + QStringLiteral("/stat"), procFileBytes);
    if (f.outcome != RegularFileRead::Outcome::Read) {
        return std::nullopt;
    }
    const QByteArray& text = f.bytes;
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

LinuxOtherCopies::LinuxOtherCopies(QString lockPath)
    : m_lockPath(std::move(lockPath))
{
}

LinuxOtherCopies::~LinuxOtherCopies()
{
    forget();
    if (m_lockFd >= 0) {
        ::close(m_lockFd);
    }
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

qint32 LinuxOtherCopies::takeOrFindHolder()
{
    if (m_holding) {
        return 0;
    }
    if (m_lockFd < 0) {
        QString error;
        if (!makePrivateFolder(QFileInfo(m_lockPath).absolutePath(), &error)) {
            return 0;
        }
        // A record lock (not an open-file one): the kernel then names its owner. Only this object
        // opens the file, so no other close() in this process can drop the lock.
        m_lockFd = ::open(QFile::encodeName(m_lockPath).constData(),
            O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
        if (m_lockFd < 0) {
            return 0;
        }
    }
    struct flock lock { };
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    if (::fcntl(m_lockFd, F_SETLK, &lock) == 0) {
        m_holding = true;
        return 0;
    }
    struct flock probe { };
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET;
    if (::fcntl(m_lockFd, F_GETLK, &probe) != 0 || probe.l_type == F_UNLCK) {
        return 0;
    }
    return qint32(probe.l_pid);
}

QList<qint32> LinuxOtherCopies::find()
{
    forget();
    QList<qint32> out;
    const qint32 pid = takeOrFindHolder();
    if (pid <= 0 || pid == ::getpid()) {
        return out;
    }
    const QString dir = QStringLiteral("/proc/") + QString::number(pid);
    // Another user's lock on a file of ours cannot be one of our copies to end.
    if (realUid(dir) != ::getuid()) {
        return out;
    }
    Copy copy;
    copy.pidfd = pidfdOpen(pid);
    const auto st = startTimeAndState(dir);
    // Checked again with the descriptor held: while the lock is still that process's, the
    // descriptor is of the holder and not of a process that took its number after it ended.
    if (!st || st->second == 'Z' || takeOrFindHolder() != pid) {
        if (copy.pidfd >= 0) {
            ::close(copy.pidfd);
        }
        return out;
    }
    copy.startTime = st->first;
    m_found.insert(pid, copy);
    out << pid;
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
    const auto st = startTimeAndState(QStringLiteral("/proc/") + QString::number(pid));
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
    const auto st = startTimeAndState(QStringLiteral("/proc/") + QString::number(pid));
    return !st || st->first != it->startTime || st->second == 'Z';
}
