/*
 * Runs LinuxFileSearch on a temporary home folder and checks its two searches: recent, which
 * filters a recently-used list, and byName, which asks plocate or, when given no plocate path,
 * walks the home folder. The tests create real files first, because an entry whose file is gone is
 * left out of the results. Shell scripts play plocate, so its output, and whether it ever ends, is
 * up to each test.
 */
#include "platform/linux/linux_file_search.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

namespace {

// A home folder of the test's own, with a recently-used list and, when asked, a plocate stand-in.
class LinuxFileSearchTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    // A subfolder of dir, so that the list, the plocate script and its argument file lie outside
    // the searched home and cannot turn up as results.
    QString home;

    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        home = dir.filePath(QStringLiteral("home"));
        QDir().mkpath(home);
    }

    // Takes a path relative to home and makes its parent folders; write below takes a full path
    // whose folder must already exist.
    QString touch(const QString& relative, bool executable = false)
    {
        const QString path = home + u'/' + relative;
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write("x");
        f.close();
        if (executable) {
            f.setPermissions(f.permissions() | QFileDevice::ExeOwner);
        }
        return path;
    }

    QString write(const QString& path, const QByteArray& text, bool executable = false)
    {
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(text);
        f.close();
        if (executable) {
            f.setPermissions(f.permissions() | QFileDevice::ExeOwner);
        }
        return path;
    }

    // One bookmark of the list: a file, when it was last used, its type and the application.
    static QByteArray bookmark(const QString& path, const QDateTime& when, const char* mime, const char* app)
    {
        // One stamp fills the added, modified and visited times, so a bookmark has a single age
        // whichever of them is read.
        const QByteArray stamp = when.toUTC().toString(Qt::ISODateWithMs).toUtf8();
        return "<bookmark href=\"" + QUrl::fromLocalFile(path).toEncoded() + "\" added=\"" + stamp
            + "\" modified=\"" + stamp + "\" visited=\"" + stamp
            + "\"><info><metadata owner=\"http://freedesktop.org\"><mime:mime-type type=\"" + mime
            + "\"/><bookmark:applications><bookmark:application name=\"" + app + "\" exec=\"&apos;" + app
            + " %u&apos;\" modified=\"" + stamp
            + "\" count=\"1\"/></bookmark:applications></metadata></info></bookmark>\n";
    }

    // The file name is fixed, so a second call in the same test would replace the first list. The
    // two namespaces declare the prefixes that bookmark() uses.
    QString recentList(const QByteArray& bookmarks)
    {
        return write(dir.filePath(QStringLiteral("recently-used.xbel")),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<xbel version=\"1.0\" "
            "xmlns:bookmark=\"http://www.freedesktop.org/standards/desktop-bookmarks\" "
            "xmlns:mime=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
                + bookmarks + "</xbel>\n");
    }

    // Keeps the order of the results, so comparing with a QStringList checks the ranking as well
    // as the content.
    static QStringList paths(const QList<FoundFile>& files)
    {
        QStringList out;
        for (const FoundFile& f : files) {
            out.append(f.path);
        }
        return out;
    }
};

TEST_F(LinuxFileSearchTest, RecentUseFollowsTheQueryTerms)
{
    const QDateTime now = QDateTime::currentDateTime();
    const QString report = touch(QStringLiteral("Documents/report.odt"));
    const QString old = touch(QStringLiteral("Documents/old.odt"));
    const QString tool = touch(QStringLiteral("bin/tool"), true);
    const QString entry = touch(QStringLiteral("apps/editor.desktop"));
    // Three of the seven bookmarks must not show up in any result: gone.txt was never created,
    // /etc/hosts is outside home, and the last is a web address. The tool and the desktop entry
    // carry the same time, and are expected in the order they have here.
    const QString list = recentList(
        bookmark(report, now.addDays(-1), "application/vnd.oasis.opendocument.text", "libreoffice")
        + bookmark(old, now.addDays(-30), "application/vnd.oasis.opendocument.text", "libreoffice")
        + bookmark(tool, now, "application/x-executable", "nautilus")
        + bookmark(entry, now, "application/x-desktop", "nautilus")
        + bookmark(home + QStringLiteral("/gone.txt"), now, "text/plain", "gedit")
        + bookmark(QStringLiteral("/etc/hosts"), now, "text/plain", "gedit")
        + "<bookmark href=\"https://example.com/\" visited=\"2026-01-01T00:00:00Z\"/>\n");
    LinuxFileSearch search(home, {}, list);

    // Each term takes out one file: days=7 the one used 30 days ago, -apps the desktop entry and
    // -executables the tool, which leaves the report.
    EXPECT_EQ(paths(search.recent(QStringLiteral("days=7 -apps -executables"), 10).value()),
        QStringList { report });
    // Most recently used first, whatever the list's own order.
    EXPECT_EQ(
        paths(search.recent(QStringLiteral("days=7"), 10).value()), QStringList({ tool, entry, report }));
    // Without a days term age doesn't matter, so the file from 30 days ago is back.
    EXPECT_EQ(
        paths(search.recent(QStringLiteral("app=libreoffice"), 10).value()), QStringList({ report, old }));
    // An application may also be given as the path of its desktop file: the folder, the suffix and
    // the case are ignored, so LibreOffice.desktop matches the name libreoffice.
    EXPECT_EQ(
        paths(search.recent(QStringLiteral("app=/usr/share/applications/LibreOffice.desktop"), 10).value()),
        QStringList({ report, old }));
    EXPECT_EQ(search.recent(QStringLiteral(""), 1).value().size(), 1);
    // A query that isn't understood, or a negative number of days, gives nullopt, which a caller
    // can tell from an empty list of matches.
    EXPECT_EQ(search.recent(QStringLiteral("kMDItemLastUsedDate >= $time.today(-7)"), 10), std::nullopt);
    EXPECT_EQ(search.recent(QStringLiteral("days=-1"), 10), std::nullopt);
    // A damaged or missing list gives what could be read.
    write(list,
        "<xbel><bookmark href=\"" + QUrl::fromLocalFile(report).toEncoded() + "\" visited=\"x\"><info>");
    // The damaged list has a visited time that is no date and ends inside an open element, yet the
    // file it names is still returned.
    EXPECT_EQ(paths(search.recent(QString(), 10).value()), QStringList { report });
    QFile::remove(list);
    // A missing list counts as an empty one, not as a query that was refused.
    EXPECT_EQ(search.recent(QString(), 10), QList<FoundFile>());
}

TEST_F(LinuxFileSearchTest, TheNewestUsesAreKeptWhenTheListHoldsMoreThanAsked)
{
    // The list keeps files in the order they were first added: the newest uses come last.
    const QDateTime start = QDateTime::currentDateTime().addDays(-10);
    QByteArray bookmarks;
    QStringList newestFirst;
    // Uses are one minute apart from ten days ago, so the last, 449 minutes later, is still in the
    // past. Asking for 400 must drop f0 to f49; stopping after the first 400 bookmarks would lose
    // f400 to f449 instead.
    for (int i = 0; i < 450; ++i) {
        const QString file = touch(QStringLiteral("f%1.txt").arg(i));
        bookmarks += bookmark(file, start.addSecs(60 * i), "text/plain", "gedit");
        newestFirst.prepend(file);
    }
    LinuxFileSearch search(home, {}, recentList(bookmarks));
    EXPECT_EQ(paths(search.recent(QString(), 400).value()), newestFirst.mid(0, 400));
}

TEST_F(LinuxFileSearchTest, WithoutPlocateTheHomeFolderIsWalkedIgnoringCaseAndAccents)
{
    const QString cv = touch(QStringLiteral("Documents/Résumé 2026.pdf"));
    const QString older = touch(QStringLiteral("Archive/deep/er/resume-old.txt"));
    touch(QStringLiteral(".config/resume.cfg")); // hidden: not walked
    touch(QStringLiteral("apps/resume.desktop")); // an application
    touch(QStringLiteral("Documents/other.txt"));
    const QDateTime now = QDateTime::currentDateTime();
    // Gives the older file the more recent use, two days after the CV's, and the results below are
    // expected in that order.
    const QString list = recentList(bookmark(older, now, "text/plain", "gedit")
        + bookmark(cv, now.addDays(-2), "application/pdf", "evince"));
    LinuxFileSearch search(home, {}, list);
    // Matching goes both ways: capitals without accents find "Résumé", and the accented query
    // below finds it too.
    EXPECT_EQ(paths(search.byName(QStringLiteral("RESUME"), 10)), QStringList({ older, cv }));
    EXPECT_EQ(paths(search.byName(QStringLiteral("résumé 2026"), 10)), QStringList { cv });
    // Two files match, so this shows the limit at work in the folder walk.
    EXPECT_EQ(search.byName(QStringLiteral("resume"), 1).size(), 1);
    EXPECT_TRUE(search.byName(QStringLiteral("nothing like it"), 10).isEmpty());
}

TEST_F(LinuxFileSearchTest, PlocateGetsTheTextAsOneArgumentAndOnlyHomeFilesCount)
{
    const QString report = touch(QStringLiteral("Documents/report.txt"));
    const QString args = dir.filePath(QStringLiteral("args"));
    // The script records its arguments one a line, then prints four paths whatever it was asked.
    // Only the report may remain: /etc/report.conf is outside home, gone-report.txt does not exist
    // and report.desktop is an application.
    const QString locate = write(dir.filePath(QStringLiteral("plocate")),
        "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" + args.toUtf8()
            + "'\n"
              "printf '%s\\n' /etc/report.conf '"
            + report.toUtf8() + "' '" + home.toUtf8() + "/gone-report.txt' '" + home.toUtf8()
            + "/apps/report.desktop'\n",
        true);
    // The entry has to exist, or it would be dropped as a missing file and the test would say
    // nothing about applications.
    touch(QStringLiteral("apps/report.desktop"));
    LinuxFileSearch search(home, locate, dir.filePath(QStringLiteral("none.xbel")));
    EXPECT_EQ(paths(search.byName(QStringLiteral("report"), 10)), QStringList { report });

    // A text that looks like an option or a command stays a text.
    const QString hostile = QStringLiteral("-e; rm -rf ~ $(id) report");
    // The results don't matter here; the run overwrites the argument file, which is read next.
    search.byName(hostile, 10);
    QFile f(args);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The "--" ends plocate's options, so a text starting with "-e" is taken as a pattern. It
    // arrives on one line, unsplit and with $(id) unexpanded, as no shell has read it.
    EXPECT_EQ(
        QString::fromUtf8(f.readAll()), QStringLiteral("--ignore-case\n--basename\n--\n") + hostile + u'\n');
}

TEST_F(LinuxFileSearchTest, APlocateThatNeverEndsIsStoppedWithWhatItSaid)
{
    const QString report = touch(QStringLiteral("report.txt"));
    // With exec the sleep takes the shell's place, so stopping the process stops the sleep itself
    // and leaves no child holding the output open.
    const QString locate = write(dir.filePath(QStringLiteral("plocate")),
        "#!/bin/sh\nprintf '%s\\n' '" + report.toUtf8() + "'\nexec sleep 60\n", true);
    LinuxFileSearch search(home, locate, dir.filePath(QStringLiteral("none.xbel")));
    EXPECT_EQ(paths(search.byName(QStringLiteral("report"), 10)), QStringList { report });
}

// A plocate that prints a line no path can be (garbage without line breaks) ends the search with
// what it said before; nothing of the garbage is held.
TEST_F(LinuxFileSearchTest, APlocateThatPrintsGarbageEndsTheSearch)
{
    const QString first = touch(QStringLiteral("report one.txt"));
    // A real file that matches, so its absence from the result can only come from the search
    // ending at the garbage before it.
    const QString later = touch(QStringLiteral("report two.txt"));
    // Prints one good path, 100000 bytes without a line break, then the second path, and stays
    // running. The search has to give up at the overlong line rather than skip it and read on.
    const QString locate = write(dir.filePath(QStringLiteral("plocate")),
        "#!/bin/sh\nprintf '%s\\n' '" + first.toUtf8()
            + "'\nhead -c 100000 /dev/zero | tr '\\0' 'x'\nprintf '\\n%s\\n' '" + later.toUtf8()
            + "'\nexec sleep 60\n",
        true);
    LinuxFileSearch search(home, locate, dir.filePath(QStringLiteral("none.xbel")));
    EXPECT_EQ(paths(search.byName(QStringLiteral("report"), 10)), QStringList { first });
}

} // namespace
