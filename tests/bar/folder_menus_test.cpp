/*
 * Builds folder menus over real temporary folders and checks their order, their limits and what
 * choosing an entry opens. A menu starts with an entry for the folder itself and a separator, so
 * the listing begins at index 2. Submenus fill themselves when they are about to show. Opened
 * paths are recorded by the fixture's simulated file actions, which the tests read back.
 */
#include "bar_test_support.h"

#include "main/bar/folder_menus.h"

#include <QGuiApplication>
#include <QScreen>
#include <QStyle>
#include <QTemporaryDir>
#include <QTest>

namespace {

void touch(const QString& path)
{
    // Opening for writing creates the empty file, and the destructor closes it. The parent folder
    // must exist already, since this creates none.
    QFile f(path);
    f.open(QIODevice::WriteOnly);
}

QStringList menuTitles(const QMenu* menu)
{
    QStringList out;
    for (QAction* a : menu->actions()) {
        out.append(a->isSeparator() ? QStringLiteral("--") : a->text());
    }
    return out;
}

} // namespace

struct FolderMenuTest : SimBarTest {
    // A new folder for each test, removed with its contents when the fixture ends. The menus are
    // locals of the test bodies, so they are gone by then.
    QTemporaryDir dir;
    QString path(const QString& name) const { return dir.path() + "/" + name; }
};

TEST_F(FolderMenuTest, FoldersFirstThenNamesAsPeopleReadThem)
{
    // The names tell orderings apart: by plain character codes "File10" would come before "File2",
    // and both before "file1". The dotted names must not be listed at all.
    for (const char* name : { "File10", "file1", "File2", "b.txt", "A.txt", ".hidden" }) {
        touch(path(name));
    }
    for (const char* name : { "zeta", "Alpha", "beta10", "beta9", ".git" }) {
        QDir(dir.path()).mkdir(name);
    }
    // The menu is made with no parent, so the test owns it and must delete it.
    std::unique_ptr<FolderMenu> menu(FolderMenus::shared().menu(dir.path(), nullptr));
    const QString name = QFileInfo(dir.path()).fileName();
    EXPECT_EQ(menuTitles(menu.get()),
        (QStringList { QString("Open “%1” in the file manager").arg(name), "--", "Alpha", "beta9", "beta10",
            "zeta", "A.txt", "b.txt", "file1", "File2", "File10" }));
    // Indexes 2 to 5 are the four folders and 6 is "A.txt", the first document. That puts "File2"
    // at index 9.
    for (int i = 2; i < 6; ++i) {
        EXPECT_TRUE(menu->actions()[i]->menu()) << "a folder has a submenu";
    }
    EXPECT_FALSE(menu->actions()[6]->menu());

    // Choosing a document opens it; choosing the first entry opens the folder.
    menu->actions()[9]->trigger();
    menu->actions()[0]->trigger();
    EXPECT_EQ(files.opened(), (QStringList { path("File2"), dir.path() }));
}

TEST_F(FolderMenuTest, ASubfolderIsListedWhenItFirstOpensAndKeepsThatListing)
{
    QDir(dir.path()).mkpath("inner/deeper");
    touch(path("inner/one"));
    std::unique_ptr<FolderMenu> menu(FolderMenus::shared().menu(dir.path(), nullptr));
    auto* sub = qobject_cast<FolderMenu*>(menu->actions()[2]->menu());
    ASSERT_TRUE(sub);
    EXPECT_EQ(sub->folder, path("inner"));
    EXPECT_TRUE(sub->actions().isEmpty()) << "not listed before it opens";
    // Emitting the signal by hand fills the submenu as opening it would, with no window shown.
    Q_EMIT sub->aboutToShow();
    EXPECT_EQ(menuTitles(sub).mid(2), (QStringList { "deeper", "one" }));
    touch(path("inner/two"));
    // The second showing must not read the folder again, so "two" stays out although it is on disk
    // by now.
    Q_EMIT sub->aboutToShow();
    EXPECT_EQ(menuTitles(sub).mid(2), (QStringList { "deeper", "one" }));
}

TEST_F(FolderMenuTest, LongEmptyAndMissingFolders)
{
    // The cases sit on both sides of the limit: 305 files give 2 + 300 + 1 = 303 actions, the last
    // one counting the 5 left out, while exactly 300 give 302 with no such entry. An empty folder
    // and a missing one look the same.
    const struct {
        int files;
        bool exists;
        int listed;
        QString last;
    } cases[] = {
        { 305, true, 300, "… 5 more — open in the file manager" },
        { 300, true, 300, "f300" },
        { 0, true, 0, "(empty)" },
        { 0, false, 0, "(empty)" },
    };
    for (const auto& c : cases) {
        QTemporaryDir parent;
        const QString folder = parent.path() + "/folder";
        if (c.exists) {
            QDir().mkpath(folder);
        }
        // Counting from 1 makes a file's number its place in the listing, so with 300 listed
        // "f300" stands at index 301.
        for (int i = 1; i <= c.files; ++i) {
            touch(folder + QString("/f%1").arg(i));
        }
        std::unique_ptr<FolderMenu> menu(FolderMenus::shared().menu(folder, nullptr));
        const QList<QAction*> actions = menu->actions();
        // One more action follows the listing when files are left out or when there are none to
        // list.
        const int extra = c.files > FolderMenus::maxEntries || c.files == 0 ? 1 : 0;
        ASSERT_EQ(actions.size(), 2 + c.listed + extra) << c.files;
        EXPECT_EQ(actions.last()->text(), c.last);
        if (c.listed > 0) {
            EXPECT_EQ(actions[2]->text(), "f1");
            EXPECT_EQ(actions[2 + c.listed - 1]->text(), QString("f%1").arg(c.listed));
        }
        // The "(empty)" entry is only a notice and can't be chosen, while the last entry of the
        // other cases can.
        if (c.files == 0) {
            EXPECT_FALSE(actions.last()->isEnabled());
        } else {
            EXPECT_TRUE(actions.last()->isEnabled());
        }
    }
    // The "more" entry opens the folder itself.
    QTemporaryDir parent;
    // 301 files are the fewest that bring up the "more" entry.
    for (int i = 0; i < 301; ++i) {
        touch(parent.path() + QString("/g%1").arg(i));
    }
    std::unique_ptr<FolderMenu> menu(FolderMenus::shared().menu(parent.path(), nullptr));
    menu->actions().last()->trigger();
    EXPECT_EQ(files.opened(), QStringList { parent.path() });
}

TEST_F(FolderMenuTest, ALongFolderMenuStaysOnTheScreenAndScrollsToItsLastEntry)
{
    for (int i = 1; i <= 305; ++i) {
        touch(path(QString("f%1").arg(i)));
    }
    std::unique_ptr<FolderMenu> menu(FolderMenus::shared().menu(dir.path(), nullptr));
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    menu->popup(screen.topLeft());
    // Showing a popup returns at once, so the size and place are read only after the window is
    // exposed.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(menu.get()));
    // One column no taller than the screen, within its sides: the rest of the entries and "… more"
    // come by scrolling.
    EXPECT_LE(menu->height(), screen.height());
    EXPECT_GE(menu->x(), screen.left());
    EXPECT_LE(menu->geometry().right(), screen.right());
    // The menu itself is passed along, so the answer is the one that holds for this menu.
    EXPECT_TRUE(menu->style()->styleHint(QStyle::SH_Menu_Scrollable, nullptr, menu.get()));
    menu->hide();
}
