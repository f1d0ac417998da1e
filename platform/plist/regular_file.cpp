#include "regular_file.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString errnoText()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

// Opens path for reading when it is a regular file, filling st; else -1, with r's outcome and
// problem saying why.
int openRegular(const QString& path, struct stat& st, RegularFileRead& r)
{
    const QByteArray name = QFile::encodeName(path);
    if (::stat(name.constData(), &st) != 0) {
        // A file in the way of a folder of the path: there is no such file either.
        r.outcome = errno == ENOENT || errno == ENOTDIR ? RegularFileRead::Outcome::Missing
                                                        : RegularFileRead::Outcome::Failed;
        r.problem = r.outcome == RegularFileRead::Outcome::Missing ? QString() : errnoText();
        return -1;
    }
    auto notRegular = [&r] {
        r.outcome = RegularFileRead::Outcome::NotRegular;
        r.problem = QStringLiteral("it is not a regular file");
        return -1;
    };
    if (!S_ISREG(st.st_mode)) {
        return notRegular();
    }
    // Non-blocking, in case something else was put in its place since the look above.
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        r.problem = errnoText();
        return -1;
    }
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return notRegular();
    }
    return fd;
}

// One byte past the limit, so that an oversized file is refused, not cut short. Kernel files say
// they hold 0 or 4096 bytes whatever they hold: a page at least, so that they come in one read.
qsizetype firstBufferSize(const struct stat& st, qint64 maxBytes)
{
    return qsizetype(std::min<qint64>(std::max<qint64>(st.st_size, 4096), maxBytes) + 1);
}

// Reads fd from its start into bytes, grown as needed, up to its end or one byte past maxBytes:
// how many bytes were read, or -1 (errno says why).
qsizetype readFromStart(int fd, QByteArray& bytes, qint64 maxBytes)
{
    qsizetype have = 0;
    for (;;) {
        if (have == bytes.size()) {
            if (have > maxBytes) {
                break;
            }
            bytes.resize(std::min<qsizetype>(have * 2 + 1, qsizetype(maxBytes + 1)));
        }
        const ssize_t n = ::pread(fd, bytes.data() + have, size_t(bytes.size() - have), off_t(have));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return -1;
        }
        if (n == 0) {
            break;
        }
        have += n;
    }
    return have;
}

} // namespace

RegularFileRead readRegularFile(const QString& path, qint64 maxBytes)
{
    RegularFileRead r;
    struct stat st { };
    const int fd = openRegular(path, st, r);
    if (fd < 0) {
        return r;
    }
    QByteArray bytes;
    bytes.resize(firstBufferSize(st, maxBytes));
    const qsizetype have = readFromStart(fd, bytes, maxBytes);
    if (have < 0) {
        r.problem = errnoText();
        ::close(fd);
        return r;
    }
    ::close(fd);
    if (have > maxBytes) {
        r.outcome = RegularFileRead::Outcome::TooLarge;
        r.problem = QStringLiteral("it is larger than %1 bytes").arg(maxBytes);
        return r;
    }
    bytes.truncate(have);
    r.outcome = RegularFileRead::Outcome::Read;
    r.bytes = bytes;
    r.ownerId = qint64(st.st_uid);
    r.groupId = qint64(st.st_gid);
    r.permissions = int(st.st_mode & 07777);
    return r;
}

QString notTheUsersOwn(const RegularFileRead& read)
{
    if (read.ownerId != qint64(::getuid())) {
        return QStringLiteral("it belongs to another user");
    }
    // A group of the user's own (one private group per user) is no one else.
    if ((read.permissions & S_IWOTH) != 0
        || ((read.permissions & S_IWGRP) != 0 && read.groupId != qint64(::getgid()))) {
        return QStringLiteral("other users may change it");
    }
    return {};
}

KeptFile::KeptFile(QString path, qint64 maxBytes)
    : m_path(std::move(path))
    , m_maxBytes(maxBytes)
{
}

KeptFile::~KeptFile()
{
    if (m_fd >= 0) {
        ::close(m_fd);
    }
}

QByteArray KeptFile::read()
{
    if (m_fd < 0) {
        RegularFileRead why;
        struct stat st { };
        m_fd = openRegular(m_path, st, why);
        if (m_fd < 0) {
            return {};
        }
        m_buffer.resize(firstBufferSize(st, m_maxBytes));
    }
    const qsizetype have = readFromStart(m_fd, m_buffer, m_maxBytes);
    if (have < 0) {
        ::close(m_fd);
        m_fd = -1;
        return {};
    }
    if (have > m_maxBytes) {
        return {};
    }
    return m_buffer.first(have);
}
