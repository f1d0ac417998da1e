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

} // namespace

RegularFileRead readRegularFile(const QString& path, qint64 maxBytes)
{
    RegularFileRead r;
    const QByteArray name = QFile::encodeName(path);
    struct stat st { };
    if (::stat(name.constData(), &st) != 0) {
        // A file in the way of a folder of the path: there is no such file either.
        r.outcome = errno == ENOENT || errno == ENOTDIR ? RegularFileRead::Outcome::Missing
                                                        : RegularFileRead::Outcome::Failed;
        r.problem = r.outcome == RegularFileRead::Outcome::Missing ? QString() : errnoText();
        return r;
    }
    auto notRegular = [&r] {
        r.outcome = RegularFileRead::Outcome::NotRegular;
        r.problem = QStringLiteral("it is not a regular file");
        return r;
    };
    if (!S_ISREG(st.st_mode)) {
        return notRegular();
    }
    // Non-blocking, in case something else was put in its place since the look above.
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        r.problem = errnoText();
        return r;
    }
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return notRegular();
    }
    // One byte past the limit, so that an oversized file is refused, not cut short. Kernel files
    // say they hold 0 or 4096 bytes whatever they hold: a page at least, so that they come in one read.
    QByteArray bytes;
    bytes.resize(qsizetype(std::min<qint64>(std::max<qint64>(st.st_size, 4096), maxBytes) + 1));
    qsizetype have = 0;
    for (;;) {
        if (have == bytes.size()) {
            if (have > maxBytes) {
                break;
            }
            bytes.resize(std::min<qsizetype>(have * 2 + 1, qsizetype(maxBytes + 1)));
        }
        const ssize_t n = ::read(fd, bytes.data() + have, size_t(bytes.size() - have));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            r.problem = errnoText();
            ::close(fd);
            return r;
        }
        if (n == 0) {
            break;
        }
        have += n;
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
    return r;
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
        const QByteArray name = QFile::encodeName(m_path);
        struct stat st { };
        if (::stat(name.constData(), &st) != 0 || !S_ISREG(st.st_mode)) {
            return {};
        }
        m_fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
        if (m_fd < 0) {
            return {};
        }
        if (::fstat(m_fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            ::close(m_fd);
            m_fd = -1;
            return {};
        }
        m_buffer.resize(qsizetype(std::min<qint64>(std::max<qint64>(st.st_size, 4096), m_maxBytes) + 1));
    }
    qsizetype have = 0;
    for (;;) {
        if (have == m_buffer.size()) {
            if (have > m_maxBytes) {
                break;
            }
            m_buffer.resize(std::min<qsizetype>(have * 2 + 1, qsizetype(m_maxBytes + 1)));
        }
        const ssize_t n = ::pread(m_fd, m_buffer.data() + have, size_t(m_buffer.size() - have), off_t(have));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            ::close(m_fd);
            m_fd = -1;
            return {};
        }
        if (n == 0) {
            break;
        }
        have += n;
    }
    if (have > m_maxBytes) {
        return {};
    }
    return m_buffer.first(have);
}
