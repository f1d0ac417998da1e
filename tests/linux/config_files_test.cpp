#include "file_size_limit.h"
#include "platform/linux/config_files.h"
#include "test_printers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

QByteArray contentsOf(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void putFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

// What is at path without following a link: its type letter and owner, as `ls -l` would show them.
QString kindAt(const QString& path)
{
    struct stat st { };
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0) {
        return u"nothing"_s;
    }
    const QString owner = u" of "_s + QString::number(st.st_uid);
    if (S_ISLNK(st.st_mode)) {
        return u"link to "_s + QFile::symLinkTarget(path);
    }
    if (S_ISFIFO(st.st_mode)) {
        return u"fifo"_s + owner;
    }
    if (S_ISCHR(st.st_mode)) {
        return u"device"_s + owner;
    }
    return (S_ISREG(st.st_mode) ? u"file"_s : u"other"_s) + owner;
}

// Everything in a folder, hidden files included: a write leaves no temporary file behind.
QStringList entriesOf(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
}

constexpr uid_t someoneElse = 65534; // nobody

} // namespace

// A disk that fills while the new file is written: the write fails with the reason, the earlier file
// stays byte for byte, and the temporary file is gone.
TEST(WriteFileAtomically, AWriteThatFailsPartWayLeavesTheEarlierFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(u"settings.plist"_s);
    putFile(path, "the earlier, good file");
    QString error;
    bool written = true;
    {
        FileSizeLimit full(16);
        ASSERT_TRUE(full.inForce());
        written = writeFileAtomically(path, QByteArray(4096, 'n'), 0600, &error);
    }
    EXPECT_FALSE(written);
    EXPECT_TRUE(error.contains(QString::fromLocal8Bit(std::strerror(EFBIG)))) << qPrintable(error);
    EXPECT_EQ(contentsOf(path), QByteArray("the earlier, good file"));
    EXPECT_EQ(entriesOf(dir.path()), QStringList { u"settings.plist"_s });
}

namespace {
struct TargetCase {
    const char* what;
    // Makes what stands at the written path (path, in the test's folder); false when it cannot be
    // made here.
    std::function<bool(const QString& folder, const QString& path)> make;
    const char* refusal; // what the error says, or null when the file is written (through the link)
    bool needsRoot;
};
} // namespace

// A link is followed only to a regular file of the user's own (a dotfile manager's file); anything
// else there, through a link or in the file's own place, is refused with the reason and left alone:
// a device, a FIFO, another user's file.
TEST(WriteFileAtomically, OnlyARegularFileOfTheUsersOwnIsReplaced)
{
    const bool root = ::getuid() == 0;
    auto fifo = [](const QString& at) { return ::mkfifo(QFile::encodeName(at).constData(), 0600) == 0; };
    auto device = [](const QString& at) {
        // The same device as /dev/zero, made where the test may lose it.
        return ::mknod(QFile::encodeName(at).constData(), S_IFCHR | 0600, makedev(1, 5)) == 0;
    };
    auto othersFile = [](const QString& at) {
        putFile(at, "another user's");
        return ::chown(QFile::encodeName(at).constData(), someoneElse, someoneElse) == 0;
    };
    auto linked = [](const QString& folder, const QString& path) {
        QDir().mkpath(folder + u"/elsewhere"_s);
        return QFile::link(u"../elsewhere/target"_s, path);
    };
    const QList<TargetCase> cases = {
        { "a link to the user's own file",
            [&](const QString& f, const QString& p) {
                putFile(f + u"/elsewhere/target"_s, "the user's");
                return linked(f, p);
            },
            nullptr, false },
        { "a link to a FIFO",
            [&](const QString& f, const QString& p) {
                return linked(f, p) && fifo(f + u"/elsewhere/target"_s);
            },
            "is not a regular file", false },
        { "a FIFO in the file's place", [&](const QString&, const QString& p) { return fifo(p); },
            "is not a regular file", false },
        { "a link to a device",
            [&](const QString& f, const QString& p) {
                return linked(f, p) && device(f + u"/elsewhere/target"_s);
            },
            "is not a regular file", true },
        { "a link to another user's file",
            [&](const QString& f, const QString& p) {
                return linked(f, p) && othersFile(f + u"/elsewhere/target"_s);
            },
            "belongs to another user", true },
        { "another user's file in the file's place",
            [&](const QString&, const QString& p) { return othersFile(p); }, "belongs to another user",
            true },
    };
    for (const TargetCase& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.needsRoot && !root) {
            std::printf("(%s: only root can make it; not checked)\n", c.what);
            continue;
        }
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString folder = dir.path() + u"/config"_s;
        QDir().mkpath(folder);
        const QString path = folder + u"/malvory.desktop"_s;
        const QString target = dir.path() + u"/elsewhere/target"_s;
        if (!c.make(dir.path(), path)) {
            std::printf("(%s: cannot be made here: %s; not checked)\n", c.what, std::strerror(errno));
            continue;
        }
        const QString linkBefore = kindAt(path);
        const QString targetBefore = kindAt(target);
        QString error;
        const bool written = writeFileAtomically(path, "[Desktop Entry]\n", 0644, &error);
        EXPECT_EQ(written, c.refusal == nullptr) << qPrintable(error);
        EXPECT_EQ(kindAt(path), linkBefore) << "the link or the file in its place changed";
        if (!c.refusal) {
            EXPECT_EQ(contentsOf(path), QByteArray("[Desktop Entry]\n"));
            EXPECT_EQ(kindAt(target), u"file of %1"_s.arg(::getuid()));
        } else {
            EXPECT_EQ(kindAt(target), targetBefore) << "what the link leads to was replaced";
            // Named where it lies, which the user may not know when a link leads there.
            const QString named = linkBefore.startsWith(u"link"_s) ? target : path;
            EXPECT_EQ(error, named + u" "_s + QString::fromLatin1(c.refusal) + u"; it was left as it is"_s);
        }
        EXPECT_EQ(entriesOf(folder), QStringList { u"malvory.desktop"_s }) << "a temporary file was left";
        if (QFileInfo::exists(dir.path() + u"/elsewhere"_s)) {
            EXPECT_EQ(entriesOf(dir.path() + u"/elsewhere"_s), QStringList { u"target"_s })
                << "a temporary file was left beside the target";
        }
    }
}
