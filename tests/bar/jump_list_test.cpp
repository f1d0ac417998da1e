#include "bar_test_support.h"

#include "main/bar/jump_list.h"
#include "platform/linux/linux_recent_documents.h"
#include "platform/sim/sim_recent_documents.h"

#include <QMenu>
#include <QTemporaryDir>
#include <QTimeZone>

TEST(JumpListQuery, KeepsOnlyUsableDistinctTypesAndExtensions)
{
    const auto q = JumpList::query(
        { { "public.rtf", "public.plain-text", "public.rtf" }, { "rtf", "txt", "*", "rtf" } });
    ASSERT_TRUE(q);
    EXPECT_EQ(q->text(),
        "(kMDItemContentType == \"public.rtf\" || kMDItemFSName == \"*.rtf\"c || kMDItemFSName == \"*.txt\"c)"
        " && kMDItemLastUsedDate >= $time.today(-60)");
    const auto mime = JumpList::query({ { "text/plain", "image/svg+xml", "text/rtf" }, {} });
    ASSERT_TRUE(mime);
    EXPECT_EQ(mime->types, (QStringList { "image/svg+xml", "text/rtf" }));
    EXPECT_FALSE(JumpList::query({ { "public.data", "text/plain" }, { "*" } })) << "nothing usable";

    DocumentTypes many;
    for (int i = 0; i < 50; ++i) {
        many.types << QString("x-type/t%1").arg(i);
        many.extensions << QString("e%1").arg(i);
    }
    const auto capped = JumpList::query(many);
    EXPECT_EQ(capped->types.size(), 40);
    EXPECT_EQ(capped->extensions.size(), 40);
}

TEST(JumpListQuery, TheNameCheck)
{
    const struct {
        const char* name;
        bool extension;
        bool type;
    } cases[] = {
        { "rtf", true, true },
        { "tar.gz", true, true },
        { "my_ext-2", true, true },
        { "\xc3\xbc\xd9\xa3", true, true }, // a letter and a digit of other scripts
        { "", false, false },
        { "my ext", false, false },
        { "a\"b", false, false },
        { "*", false, false },
        { "a)||(b", false, false },
        { "image/svg+xml", false, true },
        { "a+b", false, false },
        { "a/b/c", false, false },
        { "/b", false, false },
        { "text/pl ain", false, false },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(JumpList::usableExtension(QString::fromUtf8(c.name)), c.extension) << c.name;
        EXPECT_EQ(JumpList::usableType(QString::fromUtf8(c.name)), c.type) << c.name;
    }
}

struct JumpListTest : SimBarTest {
    QTemporaryDir home;
    QByteArray oldHome = qgetenv("HOME");
    SimRecentDocuments recent;
    const QString app = "/usr/share/applications/writer.desktop";

    JumpListTest()
    {
        qputenv("HOME", home.path().toUtf8());
        sim.platform().recentDocuments = &recent;
        sim.scheduler().setDateTime(QDateTime(QDate(2026, 6, 30), QTime(12, 0), Qt::UTC));
        recent.types.insert(app, { { "text/rtf" }, { "rtf", "txt" } });
    }
    ~JumpListTest() override { qputenv("HOME", oldHome); }

    void use(const QString& relative, int daysAgo, const QString& type = {})
    {
        const QString path = relative.startsWith('/') ? relative : home.path() + "/" + relative;
        recent.documents.append(
            { path, type, QDateTime(QDate(2026, 6, 30).addDays(-daysAgo), QTime(9, 0), Qt::UTC) });
    }
    QString inHome(const QString& relative) const { return home.path() + "/" + relative; }
};

TEST_F(JumpListTest, RecentFilesOfTheApplicationNewestFirst)
{
    use("a.txt", 5);
    use("b.RTF", 1);
    use("letter", 2, "text/rtf");
    use("image.png", 0);
    use(".cache/c.txt", 0);
    use("Library/d.txt", 0);
    use("/tmp/elsewhere.txt", 0);
    use("old.txt", 61);
    use("edge.txt", 60);
    EXPECT_EQ(JumpList::recentFiles(app),
        (QStringList { inHome("b.RTF"), inHome("letter"), inHome("a.txt"), inHome("edge.txt") }));
    EXPECT_TRUE(JumpList::recentFiles("/usr/share/applications/other.desktop").isEmpty());

    for (int i = 0; i < 12; ++i) {
        use(QString("n%1.txt").arg(i), 3);
    }
    EXPECT_EQ(JumpList::recentFiles(app).size(), 10);
}

TEST_F(JumpListTest, TheMenuBeginsWithTheRecentDocuments)
{
    use("Documents/one.txt", 1);
    use("two.rtf", 2);
    use("three.txt", 3);
    QMenu menu;
    menu.addAction("Quit");
    JumpList::add(&menu, app);
    const QList<QAction*> items = menu.actions();
    ASSERT_EQ(items.size(), 6);
    EXPECT_EQ(items[0]->text(), "Recent");
    EXPECT_FALSE(items[0]->isEnabled());
    EXPECT_EQ(items[1]->text(), "one.txt");
    EXPECT_EQ(items[1]->toolTip(), inHome("Documents"));
    EXPECT_EQ(items[3]->text(), "three.txt");
    EXPECT_TRUE(items[4]->isSeparator());
    EXPECT_EQ(items[5]->text(), "Quit");

    items[2]->trigger();
    ASSERT_EQ(files.openedWith().size(), 1);
    EXPECT_EQ(files.openedWith()[0], (SimFileActions::OpenWith { { inHome("two.rtf") }, app }));

    Settings::setJumpLists(false);
    QMenu off;
    off.addAction("Quit");
    JumpList::add(&off, app);
    EXPECT_EQ(off.actions().size(), 1);
    Settings::setJumpLists(true);
}

TEST(LinuxRecentDocuments, ReadsTheRecentlyUsedListAndTheDesktopEntry)
{
    QTemporaryDir data;
    const QByteArray old = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", data.path().toUtf8());
    QFile list(data.path() + "/recently-used.xbel");
    list.open(QIODevice::WriteOnly);
    list.write(R"(<?xml version="1.0" encoding="UTF-8"?>
<xbel version="1.0" xmlns:bookmark="http://www.freedesktop.org/standards/desktop-bookmarks"
      xmlns:mime="http://www.freedesktop.org/standards/shared-mime-info">
  <bookmark href="file:///home/me/Letters/a%20letter.rtf" added="2026-06-01T10:00:00Z"
            modified="2026-06-20T10:00:00.123456Z" visited="2026-06-02T10:00:00Z">
    <info><metadata owner="http://freedesktop.org"><mime:mime-type type="text/rtf"/></metadata></info>
  </bookmark>
  <bookmark href="https://example.com/page" added="2026-06-01T10:00:00Z"/>
  <bookmark href="file:///home/me/notes.txt" added="2026-06-03T10:00:00Z">
  <bookmark href="file:///home/me/broken
)");
    list.close();
    QFile entry(data.path() + "/writer.desktop");
    entry.open(QIODevice::WriteOnly);
    entry.write("[Desktop Entry]\nName=Writer\nMimeType=text/rtf;text/plain;\nExec=writer %F\n"
                "[Desktop Action New]\nMimeType=image/png;\n");
    entry.close();

    LinuxRecentDocuments docs;
    const QList<RecentDocument> found = docs.recentDocuments();
    ASSERT_EQ(found.size(), 2) << "the web page is no file; the list breaks off after the second file";
    EXPECT_EQ(found[0].path, "/home/me/Letters/a letter.rtf");
    EXPECT_EQ(found[0].mimeType, "text/rtf");
    EXPECT_EQ(found[0].lastUsed, QDateTime(QDate(2026, 6, 20), QTime(10, 0, 0, 123), Qt::UTC));
    EXPECT_EQ(found[1].path, "/home/me/notes.txt");

    const DocumentTypes types = docs.documentTypes(data.path() + "/writer.desktop");
    EXPECT_EQ(types.types, (QStringList { "text/rtf", "text/plain" }));
    EXPECT_TRUE(types.extensions.contains("rtf"));
    EXPECT_TRUE(types.extensions.contains("txt"));
    EXPECT_FALSE(types.extensions.contains("png"));
    EXPECT_TRUE(docs.documentTypes(data.path() + "/missing.desktop").types.isEmpty());

    if (old.isNull()) {
        qunsetenv("XDG_DATA_HOME");
    } else {
        qputenv("XDG_DATA_HOME", old);
    }
}
