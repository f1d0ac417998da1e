#include "linux_fixture.h"
#include "platform/linux/files_qt_reads.h"
#include "platform/linux/linux_app_document_types.h"
#include "platform/linux/linux_file_search.h"
#include "platform/linux/linux_login_items.h"
#include "platform/linux/linux_screen_capture.h"
#include "platform/linux/linux_screenshot_folder.h"
#include "platform/linux/linux_settings_store.h"

#include <QDir>
#include <QFile>
#include <QIcon>
#include <QScopeGuard>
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
        QFile::remove(path);
        QDir(path).removeRecursively();
        switch (kind) {
        case Kind::Fifo:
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
        auto run = std::async(std::launch::async, call);
        const bool ended = run.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
        if (!ended) {
            const int fd = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0) {
                ::close(fd);
            }
        }
        *result = run.get();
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
    const QString unset = LinuxScreenCapture().defaultFolder();
    for (const auto& [kind, name] : kinds) {
        SCOPED_TRACE(name);
        place(kind, plist, 2 << 20);
        QString folder;
        EXPECT_TRUE(ends<QString>([&] { return LinuxScreenshotFolder(plist).path(); }, plist, &folder));
        EXPECT_EQ(folder, desktop);
        EXPECT_TRUE(ends<QString>([] { return LinuxScreenCapture().defaultFolder(); }, plist, &folder));
        EXPECT_EQ(folder, unset);
        clear(plist);
    }
    // The user's folder names, which Qt would read for the Desktop folder.
    const QString userDirs = configHome() + QStringLiteral("/user-dirs.dirs");
    for (const auto& [kind, name] : kinds) {
        SCOPED_TRACE(name);
        place(kind, userDirs, 2 << 20);
        QString folder;
        EXPECT_TRUE(ends<QString>([&] { return LinuxScreenshotFolder(plist).path(); }, userDirs, &folder));
        EXPECT_EQ(folder, desktop);
        EXPECT_TRUE(ends<QString>([] { return LinuxScreenCapture().defaultFolder(); }, userDirs, &folder));
        EXPECT_EQ(folder, desktop);
        clear(userDirs);
    }
    {
        QFile names(userDirs);
        ASSERT_TRUE(names.open(QIODevice::WriteOnly));
        names.write("# written by xdg-user-dirs-update\nXDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\n"
                    "XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n");
    }
    EXPECT_EQ(LinuxScreenshotFolder(plist).path(), QDir::homePath() + QStringLiteral("/Schreibtisch"));
    clear(userDirs);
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

// The folders Run and the address bar's places name: each the home folder's of its standard name
// when the user's folder names are anything but a small regular file, at once.
TEST_F(OutsideFilesTest, TheUserFoldersAreTheStandardOnesWhenTheirNamesAreNoFile)
{
    using K = UserFolders::Kind;
    const QString home = QDir::homePath();
    const std::pair<K, QString> standard[] = { { K::desktop, home + QStringLiteral("/Desktop") },
        { K::documents, home + QStringLiteral("/Documents") },
        { K::downloads, home + QStringLiteral("/Downloads") },
        { K::pictures, home + QStringLiteral("/Pictures") }, { K::music, home + QStringLiteral("/Music") },
        { K::videos, home + QStringLiteral("/Videos") } };
    const QString userDirs = configHome() + QStringLiteral("/user-dirs.dirs");
    const LinuxUserFolders folders;
    for (const auto& [kind, name] : kinds) {
        SCOPED_TRACE(name);
        place(kind, userDirs, 2 << 20);
        QStringList got;
        EXPECT_TRUE(ends<QStringList>(
            [&] {
                QStringList paths;
                for (const auto& [k, path] : standard) {
                    paths << folders.path(k);
                }
                return paths;
            },
            userDirs, &got));
        QStringList expected;
        for (const auto& [k, path] : standard) {
            expected << path;
        }
        EXPECT_EQ(got, expected);
        clear(userDirs);
    }
    // A regular one names them; a kind it leaves out keeps its standard folder.
    {
        QFile names(userDirs);
        ASSERT_TRUE(names.open(QIODevice::WriteOnly));
        names.write("XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\nXDG_DOWNLOAD_DIR=\"/srv/T\\\"l\"\n"
                    "XDG_VIDEOS_DIR=\"$HOME/Vid\xc3\xa9os\"\n");
    }
    EXPECT_EQ(folders.path(K::documents), home + QStringLiteral("/Dokumente"));
    EXPECT_EQ(folders.path(K::downloads), QStringLiteral("/srv/T\"l"));
    EXPECT_EQ(folders.path(K::videos), home + QStringLiteral("/Vidéos"));
    EXPECT_EQ(folders.path(K::music), home + QStringLiteral("/Music"));
    clear(userDirs);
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
    f.write("[Desktop Entry]\r\nName=Viewer\r\nMimeType=image/png;\r\n");
    f.close();
    EXPECT_EQ(
        LinuxAppDocumentTypes().documentTypes(entry).types, QStringList { QStringLiteral("image/png") });
}

// Qt reads the index and the cache of the icon theme in use, the themes it inherits and hicolor in
// every folder of its search paths, blocking: a folder where one of them is no regular file of its
// size is no longer searched, and theme icons are then looked up at once.
TEST_F(OutsideFilesTest, IconThemeFoldersWithAnIndexOrCacheThatIsNoFileAreNotSearched)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString home = root.filePath(QStringLiteral("home-icons"));
    const QString system = root.filePath(QStringLiteral("system-icons"));
    const QString chosen = QIcon::themeName();
    const QStringList searched = QIcon::themeSearchPaths();
    const auto restore = qScopeGuard([&] {
        QIcon::setThemeName(chosen);
        QIcon::setThemeSearchPaths(searched);
    });
    const auto writeIndex = [](const QString& path, const QByteArray& text) {
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        return f.open(QIODevice::WriteOnly) && f.write(text) == text.size();
    };
    // "Chosen" in the system folder inherits "Parent"; hicolor is everyone's fallback.
    ASSERT_TRUE(writeIndex(system + QStringLiteral("/Chosen/index.theme"),
        "[Icon Theme]\nName=Chosen\nInherits=Parent\nDirectories=16\n\n[16]\nSize=16\n"));
    ASSERT_TRUE(writeIndex(system + QStringLiteral("/hicolor/index.theme"), "[Icon Theme]\nName=Hicolor\n"));
    QIcon::setThemeName(QStringLiteral("Chosen"));

    const QStringList files { QStringLiteral("Chosen/index.theme"), QStringLiteral("Parent/index.theme"),
        QStringLiteral("hicolor/index.theme"), QStringLiteral("hicolor/icon-theme.cache") };
    for (const auto& [kind, name] : kinds) {
        for (const QString& file : files) {
            if (kind == Kind::Oversized && file.endsWith(QLatin1String(".cache"))) {
                continue; // a cache is mapped, not read: any size will do
            }
            SCOPED_TRACE(std::string(name) + " as " + file.toStdString());
            const QString path = home + u'/' + file;
            place(kind, path, 2 << 20);
            QIcon::setThemeSearchPaths({ home, system, QStringLiteral(":/icons") });
            const QList<SkippedIconFolder> skipped = vetIconThemeFolders();
            ASSERT_EQ(skipped.size(), 1);
            EXPECT_EQ(skipped[0].folder, home);
            EXPECT_EQ(skipped[0].file, path);
            EXPECT_EQ(QIcon::themeSearchPaths(), QStringList({ system, QStringLiteral(":/icons") }));
            bool has = true;
            EXPECT_TRUE(
                ends<bool>([] { return QIcon::hasThemeIcon(QStringLiteral("no-such-icon")); }, path, &has));
            EXPECT_FALSE(has);
            clear(path);
        }
    }
    // Regular ones, and a theme nobody uses, leave every folder searched.
    ASSERT_TRUE(writeIndex(home + QStringLiteral("/Parent/index.theme"), "[Icon Theme]\nName=Parent\n"));
    ASSERT_TRUE(QDir().mkpath(home + QStringLiteral("/Unused")));
    ASSERT_EQ(::mkfifo(QFile::encodeName(home + QStringLiteral("/Unused/index.theme")).constData(), 0600), 0);
    QIcon::setThemeSearchPaths({ home, system });
    EXPECT_TRUE(vetIconThemeFolders().isEmpty());
    EXPECT_EQ(QIcon::themeSearchPaths(), QStringList({ home, system }));
}

} // namespace
