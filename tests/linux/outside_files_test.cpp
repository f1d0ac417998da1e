/*
 * Puts a FIFO, a link to /dev/zero, a folder and an oversized file in turn where the Linux ports
 * read the screenshot location, the recent files, the autostart entry and a desktop entry, and
 * checks that they answer as if nothing were there. The reads go through ends(), which runs them
 * in a thread of their own, because one that blocks would otherwise hold the whole test program.
 * Two of the tests then read regular files as well, so that a reader that finds nothing anywhere
 * does not pass.
 */
#include "linux_fixture.h"
#include "platform/linux/linux_app_document_types.h"
#include "platform/linux/linux_file_search.h"
#include "platform/linux/linux_login_items.h"
#include "platform/linux/linux_screen_capture.h"
#include "platform/linux/linux_screenshot_folder.h"
#include "platform/linux/linux_settings_store.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <chrono>
#include <fcntl.h>
#include <functional>
#include <future>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// What other programs may have put where the shell reads its files: each is read as "nothing
// there", at once.
enum class Kind { Fifo, DevZero, Folder, Oversized };

struct OutsideFilesTest : ConfigHomeTest {
    // Puts a thing of kind at path.
    static void place(Kind kind, const QString& path, qint64 oversize)
    {
        QDir().mkpath(QFileInfo(path).path());
        // Whatever lies at path has to go first, since mkfifo and link fail on an existing name.
        // remove() takes files, FIFOs and links, removeRecursively() a folder; with the link gone
        // first, nothing is followed through it.
        QFile::remove(path);
        QDir(path).removeRecursively();
        switch (kind) {
        case Kind::Fifo:
            // A plain open for reading blocks here until a writer comes, whereas /dev/zero opens
            // at once but its data never ends.
            ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
            break;
        case Kind::DevZero:
            ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), path));
            break;
        case Kind::Folder:
            ASSERT_TRUE(QDir().mkpath(path));
            break;
        case Kind::Oversized: {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            // Sets the length without writing the content, which keeps even the 40 MiB case quick.
            ASSERT_TRUE(f.resize(oversize));
            break;
        }
        }
    }
    static void clear(const QString& path)
    {
        QFile::remove(path);
        QDir(path).removeRecursively();
    }
    // Runs call in a thread of its own; whether it ended in time (a writer coming and going lets a
    // FIFO's reader go, so that a hang fails the test instead of holding it).
    template <typename T> static bool ends(const std::function<T()>& call, const QString& fifo, T* result)
    {
        // The launch policy matters: a deferred call would not start until get(), and wait_for
        // would report it as deferred, never as ready.
        auto run = std::async(std::launch::async, call);
        const bool ended = run.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
        if (!ended) {
            // With O_NONBLOCK this open cannot hang: it succeeds if a reader is at the FIFO and
            // fails at once if none is. Closing the descriptor then gives the reader its end of
            // file.
            const int fd = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0) {
                ::close(fd);
            }
        }
        *result = run.get();
        // The result is filled in even when the call was late; only the return value tells whether
        // it ended within ten seconds.
        return ended;
    }
};

const std::pair<Kind, const char*> kinds[]
    = { { Kind::Fifo, "a FIFO" }, { Kind::DevZero, "a link to /dev/zero" }, { Kind::Folder, "a folder" },
          { Kind::Oversized, "an oversized file" } };

TEST_F(OutsideFilesTest, TheScreenshotLocationFallsBackToTheDesktop)
{
    const QString plist = LinuxSettingsStore::pathFor(QStringLiteral("com.apple.screencapture"));
    const QString desktop = QDir::homePath() + QStringLiteral("/Desktop");
    // Taken before anything is placed at plist, as the answer each bad kind has to reproduce.
    const QString unset = LinuxScreenCapture().defaultFolder();
    for (const auto& [kind, name] : kinds) {
        SCOPED_TRACE(name);
        // The size counts for Kind::Oversized only: 2 << 20 is 2097152 bytes, or 2 MiB.
        place(kind, plist, 2 << 20);
        QString folder;
        EXPECT_TRUE(ends<QString>([&] { return LinuxScreenshotFolder(plist).path(); }, plist, &folder));
        EXPECT_EQ(folder, desktop);
        EXPECT_TRUE(ends<QString>([] { return LinuxScreenCapture().defaultFolder(); }, plist, &folder));
        EXPECT_EQ(folder, unset);
        clear(plist);
    }
    // A regular one is read.
    QFile f(plist);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>location</key>"
            "<string>/elsewhere</string></dict></plist>");
    f.close();
    EXPECT_EQ(LinuxScreenshotFolder(plist).path(), QStringLiteral("/elsewhere"));
    EXPECT_EQ(LinuxScreenCapture().defaultFolder(), QStringLiteral("/elsewhere"));
    clear(plist);
}

TEST_F(OutsideFilesTest, ARecentListThatIsNoFileGivesNoRecentFiles)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QString list = home.filePath(QStringLiteral("recently-used.xbel"));
    for (const auto& [kind, name] : kinds) {
        SCOPED_TRACE(name);
        place(kind, list, 40 << 20);
        LinuxFileSearch search(home.path(), QString(), list);
        std::optional<QList<FoundFile>> found;
        EXPECT_TRUE(ends<std::optional<QList<FoundFile>>>(
            [&] { return search.recent(QString(), 10); }, list, &found));
        // A list has to be there and be empty: a bad recent list means no files, not a missing
        // result.
        ASSERT_TRUE(found.has_value());
        EXPECT_TRUE(found->isEmpty());
        clear(list);
    }
}

TEST_F(OutsideFilesTest, AnAutostartEntryOrDesktopEntryThatIsNoFileIsNone)
{
    const QString autostart = LinuxLoginItems::entryPath();
    QTemporaryDir apps;
    ASSERT_TRUE(apps.isValid());
    const QString entry = apps.filePath(QStringLiteral("viewer.desktop"));
    for (const auto& [kind, name] : kinds) {
        SCOPED_TRACE(name);
        place(kind, autostart, 2 << 20);
        // Starts as the answer that must not come back, so the check below cannot pass on the
        // initial value.
        LoginItems::Status status = LoginItems::Status::Enabled;
        EXPECT_TRUE(ends<LoginItems::Status>(
            [] { return LinuxLoginItems(QStringLiteral("/usr/bin/malvory")).status(); }, autostart, &status));
        EXPECT_EQ(status, LoginItems::Status::NotRegistered);
        clear(autostart);

        place(kind, entry, 2 << 20);
        DocumentTypes types;
        EXPECT_TRUE(
            ends<DocumentTypes>([&] { return LinuxAppDocumentTypes().documentTypes(entry); }, entry, &types));
        EXPECT_TRUE(types.types.isEmpty());
        EXPECT_TRUE(types.extensions.isEmpty());
        clear(entry);
    }
    // Regular ones are read.
    QString error;
    LinuxLoginItems items(QStringLiteral("/usr/bin/malvory"));
    ASSERT_TRUE(items.registerMainApp(&error)) << qPrintable(error);
    EXPECT_EQ(items.status(), LoginItems::Status::Enabled);
    clear(autostart);
    QFile f(entry);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The lines end in CRLF and the list in a semicolon, yet exactly one type must come out:
    // image/png, without a carriage return and without an empty second entry.
    f.write("[Desktop Entry]\r\nName=Viewer\r\nMimeType=image/png;\r\n");
    f.close();
    EXPECT_EQ(
        LinuxAppDocumentTypes().documentTypes(entry).types, QStringList { QStringLiteral("image/png") });
}

} // namespace
