#include "platform/plist/regular_file.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <future>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using Outcome = RegularFileRead::Outcome;

// Reads in a thread of its own, so that a read that hangs fails the test instead of holding it: a
// FIFO's reader is let go by a writer coming and going.
RegularFileRead readGuarded(const QString& path, qint64 maxBytes, bool* finished)
{
    auto read = std::async(std::launch::async, [=] { return readRegularFile(path, maxBytes); });
    *finished = read.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    if (!*finished) {
        const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) {
            ::close(fd);
        }
    }
    return read.get();
}

TEST(RegularFile, OnlyARegularFileWithinTheLimitIsRead)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString fifo = dir.filePath(QStringLiteral("fifo"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString zero = dir.filePath(QStringLiteral("zero"));
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), zero));
    const QString folder = dir.filePath(QStringLiteral("folder"));
    ASSERT_TRUE(QDir().mkdir(folder));
    const auto file = [&](const char* name, const QByteArray& bytes) {
        const QString path = dir.filePath(QLatin1String(name));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    };
    const QString big = file("big", QByteArray(1001, 'b'));
    const QString full = file("full", QByteArray(1000, 'f'));
    const QString small = file("small", "<plist/>");
    const QString empty = file("empty", "");
    const QString linked = dir.filePath(QStringLiteral("linked"));
    ASSERT_TRUE(QFile::link(small, linked));

    struct Case {
        const char* name;
        QString path;
        Outcome outcome;
        QByteArray bytes;
    } cases[] = {
        { "a FIFO", fifo, Outcome::NotRegular, {} },
        { "a link to /dev/zero", zero, Outcome::NotRegular, {} },
        { "a folder", folder, Outcome::NotRegular, {} },
        { "one byte over the limit", big, Outcome::TooLarge, {} },
        { "at the limit", full, Outcome::Read, QByteArray(1000, 'f') },
        { "a small file", small, Outcome::Read, "<plist/>" },
        { "a link to a small file", linked, Outcome::Read, "<plist/>" },
        { "an empty file", empty, Outcome::Read, {} },
        { "nothing there", dir.filePath(QStringLiteral("none")), Outcome::Missing, {} },
        { "below a file", small + QStringLiteral("/below"), Outcome::Missing, {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bool finished = false;
        const RegularFileRead read = readGuarded(c.path, 1000, &finished);
        EXPECT_TRUE(finished) << "the read hung";
        EXPECT_EQ(read.outcome, c.outcome);
        EXPECT_EQ(read.bytes, c.bytes);
        EXPECT_EQ(read.problem.isEmpty(), c.outcome == Outcome::Read || c.outcome == Outcome::Missing);
    }
}

// A kernel file says it holds nothing or a page, whatever it holds: it is read all the same.
TEST(RegularFile, KernelFilesAreReadWhole)
{
    const RegularFileRead status = readRegularFile(QStringLiteral("/proc/self/status"), 64 * 1024);
    ASSERT_EQ(status.outcome, Outcome::Read);
    EXPECT_TRUE(status.bytes.contains("\nUid:"));
    EXPECT_EQ(readRegularFile(QStringLiteral("/proc/self/status"), 10).outcome, Outcome::TooLarge);
}

} // namespace

// A kept file is read again from its start each time: what changed in place is seen whole, a kernel
// file reads as it does through a fresh open, and a file that is not regular or grows past the limit
// gives nothing. A file put back after it went missing is found again.
TEST(KeptFile, ReadsTheWholeFileAgainEachTime)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("stat"));
    const auto put = [&](const QByteArray& bytes) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    };
    KeptFile kept(path, 100);
    EXPECT_EQ(kept.read(), QByteArray()) << "missing";
    put("cpu 1 2 3\n");
    EXPECT_EQ(kept.read(), "cpu 1 2 3\n");
    put("cpu 10 20 30 40\n");
    EXPECT_EQ(kept.read(), "cpu 10 20 30 40\n") << "longer, in place";
    put("cpu 9\n");
    EXPECT_EQ(kept.read(), "cpu 9\n") << "shorter, in place";
    put(QByteArray(101, 'x'));
    EXPECT_EQ(kept.read(), QByteArray()) << "past the limit";
    put(QByteArray(100, 'y'));
    EXPECT_EQ(kept.read(), QByteArray(100, 'y'));

    KeptFile proc(QStringLiteral("/proc/self/stat"), 1 << 20);
    EXPECT_TRUE(proc.read().startsWith(QByteArray::number(::getpid()) + " ("));
    EXPECT_TRUE(proc.read().startsWith(QByteArray::number(::getpid()) + " (")) << "read again from the start";

    const QString fifo = dir.filePath(QStringLiteral("fifo"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    EXPECT_EQ(KeptFile(fifo, 100).read(), QByteArray());
}
