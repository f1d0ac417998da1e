/*
 * Checks how the types and extensions an application declares become a recent-files query, and how
 * the answer to it ends up at the top of a menu. The query tests call plain functions. The
 * fixture's tests put a simulated file search and simulated declarations behind the jump list,
 * while the last test runs the Linux ones over files in a temporary folder. Because the search
 * answers in the background, tests poll for up to ten seconds and let the thread pool finish
 * before the objects it reads go away.
 */
#include "bar_test_support.h"

#include "main/bar/buttons/jump_list.h"
#include "platform/linux/linux_app_document_types.h"
#include "platform/linux/linux_file_search.h"
#include "platform/sim/sim_app_document_types.h"

#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QMenu>
#include <QScreen>
#include <QTemporaryDir>
#include <QThread>
#include <QThreadPool>
#include <QTimeZone>
#include <QUrl>

TEST(JumpListQuery, KeepsOnlyUsableDistinctTypesAndExtensions)
{
    // What is left keeps its order: "rtf", "txt", "*", "rtf" comes to ext=rtf ext=txt, with the
    // repeat and the wildcard gone. The type public.plain-text goes as well, although it is
    // distinct.
    const auto q = JumpList::query(
        { { "public.rtf", "public.plain-text", "public.rtf" }, { "rtf", "txt", "*", "rtf" } });
    ASSERT_TRUE(q);
    EXPECT_EQ(q->text(), "days=60 type=public.rtf ext=rtf ext=txt");
    const auto mime = JumpList::query({ { "text/plain", "image/svg+xml", "text/rtf" }, {} });
    ASSERT_TRUE(mime);
    EXPECT_EQ(mime->types, (QStringList { "image/svg+xml", "text/rtf" }));
    // With every name dropped there is no query at all, rather than one without conditions.
    EXPECT_FALSE(JumpList::query({ { "public.data", "text/plain" }, { "*" } })) << "nothing usable";

    // Fifty distinct, usable names in each list, so only the limit can shorten them. It counts per
    // list: 40 types and 40 extensions, not 40 together.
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
    // Both checks see each name. A plus passes only in a type that has a slash, so "a+b" fails
    // both; a type takes one slash with something before it, so "a/b/c" and "/b" fail.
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

// The jump list asks the shared recent-files search, which answers from a cache and a background
// search: what it shows once that search has answered.
QStringList settledRecentFiles(const QString& app, const QStringList& expected)
{
    // The expected list only says when to stop looking. If it never comes, the last answer is
    // returned, so the caller's comparison fails showing what was really found.
    QDeadlineTimer deadline(10000);
    QStringList found = JumpList::recentFiles(app);
    while (found != expected && !deadline.hasExpired()) {
        QThread::msleep(10);
        found = JumpList::recentFiles(app);
    }
    // Each look starts a search: none is left running on the test's ports.
    QThreadPool::globalInstance()->waitForDone(10000);
    return found;
}

struct JumpListTest : SimBarTest {
    SimAppDocumentTypes declared;
    const QString home = "/home/ann";
    const QString app = "/usr/share/applications/writer.desktop";
    // Must stay the text that the types declared for app in the constructor come to: the type
    // first, then both extensions in their declared order. Change one and the other has to follow.
    const QString query = "days=60 type=text/rtf ext=rtf ext=txt";

    JumpListTest()
    {
        sim.platform().appDocumentTypes = &declared;
        sim.fileSearch().setHome(home);
        declared.types.insert(app, { { "text/rtf" }, { "rtf", "txt" } });
    }
    // The wait belongs in the destructor's body, which runs before declared and the base class are
    // destroyed.
    ~JumpListTest() override
    {
        // A menu's search runs on the pool and reads this desktop's ports.
        QThreadPool::globalInstance()->waitForDone(10000);
    }

    // The search's answer: the files with when they were last used, in no particular order.
    void found(const QList<std::pair<QString, int>>& files)
    {
        QList<FoundFile> list;
        for (const auto& [name, hoursAgo] : files) {
            // An absolute name is taken as it is, any other is put under home. Hours count back
            // from one fixed instant, so a larger number is older: 5 gives 15:00, 1 gives 19:00.
            list.append({ name.startsWith('/') ? name : home + "/" + name,
                QDateTime(QDate(2026, 6, 30), QTime(20, 0), Qt::UTC).addSecs(-3600 * hoursAgo) });
        }
        sim.fileSearch().setRecent(query, list);
    }
    QString inHome(const QString& relative) const { return home + "/" + relative; }
};

TEST_F(JumpListTest, RecentFilesOfTheApplicationNewestFirst)
{
    // Given out of order on purpose: ages 1, 2 and 5 must come out as b.RTF, letter, a.txt. The
    // two left out have age 0 and would otherwise lead the list.
    found({ { "a.txt", 5 }, { "b.RTF", 1 }, { "letter", 2 }, { ".cache/c.txt", 0 }, { "Library/d.txt", 0 } });
    EXPECT_EQ(settledRecentFiles(app, { inHome("b.RTF"), inHome("letter"), inHome("a.txt") }),
        (QStringList { inHome("b.RTF"), inHome("letter"), inHome("a.txt") }))
        << "hidden folders and the Library are left out";
    // Nothing is declared for this application, so it has no files even though the search has some
    // to give.
    EXPECT_TRUE(JumpList::recentFiles("/usr/share/applications/other.desktop").isEmpty());

    // Twelve files aged 0 to 11 hours: the ten newest, n0 to n9, stay and n10 and n11 fall off.
    QList<std::pair<QString, int>> many;
    for (int i = 0; i < 12; ++i) {
        many.append({ QString("n%1.txt").arg(i), i });
    }
    found(many);
    QStringList newest;
    for (int i = 0; i < 10; ++i) {
        newest.append(inHome(QString("n%1.txt").arg(i)));
    }
    EXPECT_EQ(settledRecentFiles(app, newest), newest);
}

TEST_F(JumpListTest, TheMenuBeginsWithTheRecentDocuments)
{
    found({ { "Documents/one.txt", 1 }, { "two.rtf", 2 }, { "three.txt", 3 } });
    // The result is not needed here. The call gets the answer into the cache, so that add() can
    // put the files in at once.
    settledRecentFiles(app, { inHome("Documents/one.txt"), inHome("two.rtf"), inHome("three.txt") });
    QMenu menu;
    menu.addAction("Quit");
    JumpList::add(&menu, app);
    const QList<QAction*> items = menu.actions();
    // The heading, three files, the separator and the entry that was there before.
    ASSERT_EQ(items.size(), 6);
    EXPECT_EQ(items[0]->text(), "Recent");
    EXPECT_FALSE(items[0]->isEnabled());
    EXPECT_EQ(items[1]->text(), "one.txt");
    EXPECT_EQ(items[1]->toolTip(), inHome("Documents"));
    EXPECT_EQ(items[3]->text(), "three.txt");
    EXPECT_TRUE(items[4]->isSeparator());
    EXPECT_EQ(items[5]->text(), "Quit");

    // The second file, two.rtf. It has to open by its full path, with the application the menu was
    // built for.
    items[2]->trigger();
    ASSERT_EQ(files.openedWith().size(), 1);
    EXPECT_EQ(files.openedWith()[0], (SimFileActions::OpenWith { { inHome("two.rtf") }, app }));

    // With the setting off the menu keeps its single entry, though the files are still in the
    // cache.
    Settings::setJumpLists(false);
    QMenu off;
    off.addAction("Quit");
    JumpList::add(&off, app);
    EXPECT_EQ(off.actions().size(), 1);
    Settings::setJumpLists(true);
}

// The menu shows the search's last answer at once and a newer one as it comes, in its place.
TEST_F(JumpListTest, ALaterAnswerReplacesTheRecentDocumentsOfTheOpenMenu)
{
    found({ { "before.txt", 1 } });
    settledRecentFiles(app, { inHome("before.txt") });
    // The cache still holds before.txt. The new answer is seen only by a later search, which add()
    // starts.
    found({ { "after.rtf", 1 }, { "after.txt", 2 } });
    QMenu menu;
    menu.addAction("Quit");
    JumpList::add(&menu, app);
    auto texts = [&] {
        QStringList list;
        for (QAction* a : menu.actions()) {
            list << (a->isSeparator() ? QStringLiteral("-") : a->text());
        }
        return list;
    };
    EXPECT_EQ(texts(), QStringList({ "Recent", "before.txt", "-", "Quit" }));
    QDeadlineTimer deadline(10000);
    // The count tells the two answers apart: one file makes four entries, two files make five. An
    // answer of the same length would not end this loop properly.
    while (texts().size() != 5 && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
    EXPECT_EQ(texts(), QStringList({ "Recent", "after.rtf", "after.txt", "-", "Quit" }));
}

// A pin's first jump list opens upward from the bar while the search has not answered; the files
// that come later grow it upward, and it ends inside the screen instead of hanging off its bottom.
TEST_F(JumpListTest, AMenuOpenedAboveTheBarGrowsUpwardWhenTheFilesCome)
{
    QList<std::pair<QString, int>> many;
    for (int i = 0; i < 10; ++i) {
        many.append({ QString("late%1.txt").arg(i), i });
    }
    // Unlike in the tests above, the answer is not waited for here, so the menu can open without
    // the files.
    found(many);
    QMenu menu;
    menu.addAction("Quit");
    JumpList::add(&menu, app);
    // The full menu has 13 entries: the heading, ten files, the separator and Quit. It must open
    // with fewer, or there is no growth to measure.
    ASSERT_LT(menu.actions().size(), 13) << "the search answered before the menu opened";
    QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    const QRect area = screen->availableGeometry();
    // Its bottom edge just above a bar at the bottom of the screen, as a bar button places it.
    const QPoint bottomLeft(area.left() + 100, area.bottom() - 48);
    // A QRect's bottom is its top plus its height less one, hence the 1: with a height of 100 and
    // a bottom at 800 the top is 701.
    menu.popup(bottomLeft - QPoint(0, menu.sizeHint().height() - 1));
    ASSERT_TRUE(menu.isVisible());
    const QRect before = menu.geometry();
    QDeadlineTimer deadline(10000);
    while (menu.actions().size() != 13 && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
    ASSERT_EQ(menu.actions().size(), 13);
    // Lets whatever the last entries left in the queue run before the geometry is read.
    QCoreApplication::processEvents();
    const QRect after = menu.geometry();
    EXPECT_GT(after.height(), before.height());
    EXPECT_TRUE(area.contains(after)) << after.y() << "+" << after.height() << " in " << area.height();
    // The bottom edge stays put, so all of the added height goes to the top.
    EXPECT_EQ(after.bottom(), before.bottom());
    menu.close();
    QThreadPool::globalInstance()->waitForDone(10000);
}

// The whole chain on Linux: a desktop entry's types and a recently-used list give the menu.
TEST(LinuxJumpList, ADesktopEntryAndTheRecentlyUsedListGiveTheApplicationsDocuments)
{
    QTemporaryDir dir;
    const QString home = dir.filePath("home");
    QDir().mkpath(home + "/Letters");
    auto touch = [](const QString& path) {
        QFile f(path);
        return f.open(QIODevice::WriteOnly);
    };
    // Each file is one case. The letter fits by type and extension, notes.TXT only by its
    // extension in capitals, and typed, which has no extension, only by its type. old.txt fits but
    // its 70 days exceed the query's 60, and image.png fits nothing.
    const QString letter = home + "/Letters/a letter.rtf";
    const QString notes = home + "/notes.TXT";
    const QString typed = home + "/typed";
    const QString old = home + "/old.txt";
    const QString image = home + "/image.png";
    for (const QString& f : { letter, notes, typed, old, image }) {
        ASSERT_TRUE(touch(f));
    }
    const QDateTime now = QDateTime::currentDateTimeUtc();
    auto bookmark = [](const QString& path, const QDateTime& when, const char* mime) {
        // The href is a URL, so the space in "a letter.rtf" has to be encoded.
        return "<bookmark href=\"" + QUrl::fromLocalFile(path).toEncoded() + "\" added=\""
            + when.toString(Qt::ISODateWithMs).toUtf8()
            + "\"><info><metadata owner=\"http://freedesktop.org\">" + "<mime:mime-type type=\"" + mime
            + "\"/></metadata></info></bookmark>\n";
    };
    QFile list(dir.filePath("recently-used.xbel"));
    ASSERT_TRUE(list.open(QIODevice::WriteOnly));
    // The letter is written before the notes but is a day older, so the expected order can only
    // come from the times. The image is the newest and would lead if it were let in.
    list.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<xbel version=\"1.0\" "
               "xmlns:bookmark=\"http://www.freedesktop.org/standards/desktop-bookmarks\" "
               "xmlns:mime=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
        + bookmark(letter, now.addDays(-2), "text/rtf") + bookmark(notes, now.addDays(-1), "text/x-log")
        + bookmark(typed, now.addDays(-3), "application/rtf") + bookmark(old, now.addDays(-70), "text/plain")
        + bookmark(image, now, "image/png") + "</xbel>\n");
    list.close();
    QFile entry(dir.filePath("writer.desktop"));
    ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
    entry.write("[Desktop Entry]\nName=Writer\nMimeType=application/rtf;text/plain;\nExec=writer %F\n"
                "[Desktop Action New]\nMimeType=image/png;\n");
    entry.close();

    SimDesktop sim;
    sim.install();
    LinuxFileSearch search(home, {}, list.fileName());
    LinuxAppDocumentTypes declared;
    // These replace the simulated ports that install() set up, so they come after it. Both point
    // to locals, and settledRecentFiles waits for the pool before those go out of scope.
    sim.platform().fileSearch = &search;
    sim.platform().appDocumentTypes = &declared;

    const DocumentTypes types = declared.documentTypes(entry.fileName());
    // The entry's order is kept, and the semicolon at the end adds no empty type.
    EXPECT_EQ(types.types, (QStringList { "application/rtf", "text/plain" }));
    // The entry names no extensions; they are derived from its types.
    EXPECT_TRUE(types.extensions.contains("rtf"));
    EXPECT_FALSE(types.extensions.contains("png")) << "another group's types are not the application's";
    EXPECT_TRUE(declared.documentTypes(dir.filePath("missing.desktop")).types.isEmpty());

    // text/plain says nothing of the application; its extension "txt" still counts.
    EXPECT_EQ(settledRecentFiles(entry.fileName(), { notes, letter, typed }),
        (QStringList { notes, letter, typed }));
}
