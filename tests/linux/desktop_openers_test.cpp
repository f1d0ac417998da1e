// Opening files, folders and addresses without xdg-open: the desktop's other openers, found on PATH.
#include "platform/linux/desktop_openers.h"
#include "platform/linux/linux_file_actions.h"
#include "platform/linux/linux_file_search.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Checks commandFor alone, with no process started. The gio row expects the extra word "open"
// before the target, and each target stays one list element, spaces and semicolons included. With
// no opener, or a target such as "--help" that an opener would read as an option, there is no
// command.
TEST(DesktopOpeners, TheFirstOpenerOnThePathTakesTheTargetAsAnArgumentOfItsOwn)
{
    struct Case {
        QStringList installed;
        QString target;
        std::optional<QStringList> line;
    } cases[] = {
        { { "xdg-open", "gio" }, "/home/u/a b.txt", QStringList { "/bin/xdg-open", "/home/u/a b.txt" } },
        { { "gio", "exo-open" }, "/home/u/a;b.txt", QStringList { "/bin/gio", "open", "/home/u/a;b.txt" } },
        { { "exo-open" }, "https://example.org/?q=a&b",
            QStringList { "/bin/exo-open", "https://example.org/?q=a&b" } },
        { {}, "/home/u/a.txt", std::nullopt },
        { { "xdg-open" }, "--help", std::nullopt },
    };
    for (const Case& c : cases) {
        // Stands in for the search on PATH: an empty string means that the name is not installed.
        const auto find = [&](const QString& name) {
            return c.installed.contains(name) ? QStringLiteral("/bin/") + name : QString();
        };
        EXPECT_EQ(DesktopOpeners::commandFor(c.target, find), c.line) << c.target.toStdString();
    }
}

// A fake opener that writes its arguments, one a line, beside itself.
struct FakeOpeners : ::testing::Test {
    QTemporaryDir dir;
    // Initialised before the constructor body replaces PATH, so it holds the value from before the
    // test.
    QByteArray savedPath = qgetenv("PATH");

    // With the test's folder as the whole PATH, openers installed on the machine are not found.
    // For the same reason the script below names /bin/mv in full.
    FakeOpeners() { qputenv("PATH", dir.path().toLocal8Bit()); }
    ~FakeOpeners() override { qputenv("PATH", savedPath); }

    void install(const QString& name)
    {
        QFile script(dir.filePath(name));
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        // The arguments go to a .tmp file that is then renamed, so argumentsOf, which waits for
        // the .out file, cannot read a half-written one. The quoted "$@" keeps an argument with
        // spaces on one line.
        script.write("#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$0.tmp\" && /bin/mv \"$0.tmp\" \"$0.out\"\n");
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    // What the opener was started with, once it has run.
    QStringList argumentsOf(const QString& name)
    {
        QFile out(dir.filePath(name + QStringLiteral(".out")));
        QDeadlineTimer deadline(20000);
        // The opener runs on its own after open returns, so its file is polled for up to 20
        // seconds, with events processed meanwhile. If it doesn't appear, the empty list returned
        // fails the caller's comparison.
        while (!out.exists() && !deadline.hasExpired()) {
            QTest::qWait(20);
        }
        if (!out.open(QIODevice::ReadOnly)) {
            return {};
        }
        return QString::fromLocal8Bit(out.readAll()).split(u'\n', Qt::SkipEmptyParts);
    }
};

TEST_F(FakeOpeners, WithoutXdgOpenAFileAndAnAddressOpenThroughGio)
{
    install(QStringLiteral("gio"));
    // A shell would split this name at the spaces and the semicolon; it has to reach gio as one
    // argument.
    QFile file(dir.filePath(QStringLiteral("notes; rm -rf.txt")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    LinuxFileActions files;
    ASSERT_TRUE(files.open(file.fileName()));
    EXPECT_EQ(argumentsOf(QStringLiteral("gio")), QStringList({ QStringLiteral("open"), file.fileName() }));

    // Without this, argumentsOf would find the first run's output at once and not wait for the
    // second.
    QFile::remove(dir.filePath(QStringLiteral("gio.out")));
    LinuxUrlOpener urls;
    ASSERT_TRUE(urls.openUrl(QStringLiteral("https://example.org/a?b=c")));
    EXPECT_EQ(argumentsOf(QStringLiteral("gio")),
        QStringList({ QStringLiteral("open"), QStringLiteral("https://example.org/a?b=c") }));
}

#ifdef MALVORY_HAVE_X11
// A folder goes to the file manager the shell drives, before any opener; a file goes there only
// when no opener is installed.
TEST_F(FakeOpeners, FoldersOpenInTheFileManagerAndFilesToWithoutAnOpener)
{
    install(QStringLiteral("filemanager"));
    // Both programs are present, so the folder reaching filemanager shows that it goes before
    // xdg-open.
    install(QStringLiteral("xdg-open"));
    const QString entry = dir.filePath(QStringLiteral("thunar.desktop"));
    QFile desktop(entry);
    ASSERT_TRUE(desktop.open(QIODevice::WriteOnly));
    desktop.write(("[Desktop Entry]\nType=Application\nName=Files\nExec="
        + dir.filePath(QStringLiteral("filemanager")).toLocal8Bit() + " %F\n"));
    desktop.close();
    LinuxFileActions files;
    files.setFileManager([entry] { return std::optional<QString>(entry); });
    const QString folder = dir.filePath(QStringLiteral("a folder"));
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(files.open(folder));
    EXPECT_EQ(argumentsOf(QStringLiteral("filemanager")), QStringList { folder });

    // Leaves no opener on PATH, so the file has only the file manager to go to. The output of the
    // folder's run is removed too, or it would be read again.
    QFile::remove(dir.filePath(QStringLiteral("xdg-open")));
    QFile::remove(dir.filePath(QStringLiteral("filemanager.out")));
    QFile file(dir.filePath(QStringLiteral("a.txt")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    ASSERT_TRUE(files.open(file.fileName()));
    EXPECT_EQ(argumentsOf(QStringLiteral("filemanager")), QStringList { file.fileName() });
}
#endif

TEST_F(FakeOpeners, WithNoOpenerAndNoFileManagerNothingClaimsToOpen)
{
    // Nothing is installed and setFileManager is not called, so the folder, the file and the
    // address must each report failure.
    LinuxFileActions files;
    EXPECT_FALSE(files.open(dir.path()));
    QFile file(dir.filePath(QStringLiteral("a.txt")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    EXPECT_FALSE(files.open(file.fileName()));
    EXPECT_FALSE(LinuxUrlOpener().openUrl(QStringLiteral("https://example.org/")));
}

} // namespace
