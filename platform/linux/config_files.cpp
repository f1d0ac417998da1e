#include "config_files.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString describeErrno(const QString& what, const QString& path)
{
    return QStringLiteral("%1 %2: %3").arg(what, path, QString::fromLocal8Bit(std::strerror(errno)));
}

bool writeAll(int fd, const QByteArray& bytes)
{
    const char* p = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, size_t(left));
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        p += n;
        left -= n;
    }
    return true;
}

} // namespace

QString configHome()
{
    const QString xdg = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (!xdg.isEmpty() && QDir::isAbsolutePath(xdg)) {
        return QDir::cleanPath(xdg);
    }
    return QDir::homePath() + QStringLiteral("/.config");
}

bool makePrivateFolder(const QString& path, QString* error)
{
    const QString clean = QDir::cleanPath(QDir(path).absolutePath());
    QFileInfo info(clean);
    if (info.isDir()) {
        return true;
    }
    if (info.exists()) {
        *error = clean + QStringLiteral(" is not a folder");
        return false;
    }
    const QString parent = info.path();
    if (parent != clean && !makePrivateFolder(parent, error)) {
        return false;
    }
    if (::mkdir(QFile::encodeName(clean).constData(), 0700) != 0 && errno != EEXIST) {
        *error = describeErrno(QStringLiteral("cannot make"), clean);
        return false;
    }
    return true;
}

QString resolveLinks(const QString& path)
{
    QString at = QFileInfo(path).absoluteFilePath();
    // Bounded, as the system's own resolution is: a loop of links is written as the link itself.
    for (int hops = 0; hops < 40; ++hops) {
        const QFileInfo info(at);
        if (!info.isSymLink()) {
            return at;
        }
        at = info.symLinkTarget(); // absolute, relative targets resolved against the link's folder
    }
    return QFileInfo(path).absoluteFilePath();
}

namespace {

QString temporaryPrefix(const QFileInfo& target)
{
    return QStringLiteral(".") + target.fileName() + u'.';
}

// Whether the file at path (its links already followed) may be replaced: nothing there, or a regular
// file of this user. A link still there (one of a loop) is itself replaced, as rename does; a
// device, a FIFO or a folder is never written over, nor another user's file.
bool mayReplace(const QString& path, QString* error)
{
    struct stat st { };
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0) {
        // Missing, or its folder is: the write itself says what is wrong, if anything.
        return true;
    }
    if (!S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) {
        *error = path + QStringLiteral(" is not a regular file; it was left as it is");
        return false;
    }
    if (st.st_uid != ::getuid()) {
        *error = path + QStringLiteral(" belongs to another user; it was left as it is");
        return false;
    }
    return true;
}

} // namespace

void removeLeftoverTemporaries(const QString& path)
{
    const QFileInfo target(resolveLinks(path));
    QString notOurs;
    if (!mayReplace(target.absoluteFilePath(), &notOurs)) {
        // Never written there, so nothing of ours is left there either.
        return;
    }
    const QString prefix = temporaryPrefix(target);
    QDir folder(target.absolutePath());
    for (const QString& name :
        folder.entryList({ prefix + QStringLiteral("??????") }, QDir::Files | QDir::Hidden | QDir::System)) {
        // Only the six letters and digits mkostemp puts there: never a file the user named alike.
        const QString tail = name.mid(prefix.size());
        if (std::all_of(tail.begin(), tail.end(),
                [](QChar c) { return c.unicode() < 128 && (c.isLetterOrNumber()); })) {
            ::unlink(QFile::encodeName(folder.filePath(name)).constData());
        }
    }
}

bool writeFileAtomically(const QString& linkOrPath, const QByteArray& bytes, int mode, QString* error)
{
    // A file kept elsewhere through a link (a dotfile manager's) is replaced where it lies, and the
    // link stays a link.
    const QString path = resolveLinks(linkOrPath);
    const QFileInfo target(path);
    if (!mayReplace(path, error)) {
        return false;
    }
    QByteArray temporary = QFile::encodeName(
        target.absolutePath() + u'/' + temporaryPrefix(target) + QStringLiteral("XXXXXX"));
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) {
        *error = describeErrno(QStringLiteral("cannot write into"), target.absolutePath());
        return false;
    }
    auto fail = [&](const QString& what) {
        *error = describeErrno(what, path);
        ::close(fd);
        ::unlink(temporary.constData());
        return false;
    };
    if (::fchmod(fd, mode_t(mode)) != 0) {
        return fail(QStringLiteral("cannot set the mode of"));
    }
    if (!writeAll(fd, bytes)) {
        return fail(QStringLiteral("cannot write"));
    }
    if (::fsync(fd) != 0) {
        return fail(QStringLiteral("cannot sync"));
    }
    if (::close(fd) != 0) {
        *error = describeErrno(QStringLiteral("cannot write"), path);
        ::unlink(temporary.constData());
        return false;
    }
    // Something else may have been put in its place while the file was written.
    if (!mayReplace(path, error)) {
        ::unlink(temporary.constData());
        return false;
    }
    if (::rename(temporary.constData(), QFile::encodeName(path).constData()) != 0) {
        *error = describeErrno(QStringLiteral("cannot replace"), path);
        ::unlink(temporary.constData());
        return false;
    }
    // The rename itself reaches the disk with the folder.
    const int dir
        = ::open(QFile::encodeName(target.absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}
