/*
 * Drives the Start menu over a simulated desktop much as a user does: keys go to its search field,
 * rows are opened, and the resulting rows, launches, clipboard and visibility are checked. Typed
 * text lists apps and a web row at once; file names join when the scheduler's pending work runs.
 * Recent files come from the thread pool instead and reach an open menu through the event loop.
 * The clock is simulated too, so tests advance it before they open a menu again that was just
 * closed, to get past the re-open guard.
 */
#include "bar/bar_test_support.h"
#include "main/bar/bar_layout.h"
#include "main/bar/pins.h"
#include "main/core/bar_helpers.h"
#include "main/start/start_controller.h"
#include "main/start/web_search.h"

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>

namespace {

using Kind = StartResult::Kind;

struct StartMenuTest : SimBarTest {
    // Null until openMenu(), or the test itself, takes it from the primary bar; type(), key() and
    // titles() need that first.
    StartController* start = nullptr;

    // The wait sits in this destructor because its body runs before the members of SimBarTest, the
    // simulated desktop among them, are destroyed.
    ~StartMenuTest() override
    {
        // Recent-use searches run on the pool and read this desktop's ports.
        QThreadPool::globalInstance()->waitForDone(10000);
    }

    // Builds path and identifier from the name: Mail becomes /Applications/Mail.app and
    // com.example.Mail. Launches and pins are checked by that path.
    void installApps(const QStringList& names)
    {
        for (const QString& name : names) {
            sim.catalogue().add({ QStringLiteral("/Applications/") + name + QStringLiteral(".app"), name,
                QStringLiteral("com.example.") + name });
        }
    }

    // Starts the bars and opens the menu of the primary one. A failed ASSERT in here ends only
    // this helper, and the test that called it goes on.
    void openMenu()
    {
        startBars();
        start = manager->primary()->startCtl();
        start->toggle();
        ASSERT_TRUE(start->panel()->isVisible());
    }

    // Sends one key press for each character, so the field sees edits by a user. Text set with
    // setText() does not start a search.
    void type(const QString& text) { QTest::keyClicks(start->search(), text); }
    void key(Qt::Key k) { QTest::keyClick(start->search(), k); }

    // Headers are in this list too, so its positions are the row numbers that open() and rowMenu()
    // take.
    QStringList titles() const
    {
        QStringList out;
        for (const StartResult& r : start->results()) {
            out.append(r.title);
        }
        return out;
    }
    QString selectedTitle() const
    {
        const int row = start->selectedRow();
        return row < 0 ? QString() : start->results()[row].title;
    }
    // Gives the first row with this title, or -1 when there is none. open(-1) does nothing, so a
    // misspelt title shows up only in later checks.
    int rowOf(const QString& title) const { return int(titles().indexOf(title)); }
};

TEST_F(StartMenuTest, TypingListsMatchingAppsAndTheFilesArriveAfterwardsKeepingTheSelection)
{
    installApps({ QStringLiteral("Mail"), QStringLiteral("Maps"), QStringLiteral("Notes") });
    // The second file lies in a hidden folder and must not be listed, though its name matches.
    sim.fileSearch().setByName(QStringLiteral("ma"),
        { { QStringLiteral("/Users/someone/Documents/map.pdf"), {} },
            { QStringLiteral("/Users/someone/.trash/mad.txt"), {} } });
    openMenu();
    EXPECT_EQ(titles(), QStringList({ "All apps", "Mail", "Maps", "Notes" }));
    EXPECT_EQ(selectedTitle(), QStringLiteral("Mail"));

    type(QStringLiteral("ma"));
    EXPECT_EQ(titles(), QStringList({ "Apps", "Mail", "Maps", "Web", "Search the web for “ma”" }));
    EXPECT_TRUE(start->searching());
    key(Qt::Key_Down);
    EXPECT_EQ(selectedTitle(), QStringLiteral("Maps"));

    // The name search answers only now. Its rows are added below the others, and the selection
    // made in the meantime must stay on Maps and not jump back to the first app.
    sim.scheduler().runPending();
    EXPECT_EQ(titles(),
        QStringList(
            { "Apps", "Mail", "Maps", "Web", "Search the web for “ma”", "Files and folders", "map.pdf" }));
    EXPECT_EQ(start->results().last().subtitle, QStringLiteral("~/Documents"));
    EXPECT_EQ(selectedTitle(), QStringLiteral("Maps")); // the same row as before
    EXPECT_EQ(start->table()->count(), start->results().size());
}

TEST_F(StartMenuTest, FilesOfAnOlderTextOrOfAClosedMenuNeverAppear)
{
    installApps({ QStringLiteral("Mail") });
    sim.fileSearch().setByName(QStringLiteral("m"), { { QStringLiteral("/Users/someone/m-old.txt"), {} } });
    sim.fileSearch().setByName(QStringLiteral("ma"), { { QStringLiteral("/Users/someone/ma-new.txt"), {} } });
    openMenu();
    type(QStringLiteral("m"));
    type(QStringLiteral("a")); // before the search for "m" answered
    sim.scheduler().runPending();
    // Both searches are asked, but the text is already "ma" when the first one answers, so only
    // the file of the second is listed.
    EXPECT_EQ(sim.fileSearch().askedByName(), QStringList({ "m", "ma" }));
    EXPECT_FALSE(titles().contains(QStringLiteral("m-old.txt")));
    EXPECT_TRUE(titles().contains(QStringLiteral("ma-new.txt")));

    // The backspace leaves "m", and the menu is closed before the answer for it can come.
    type(QStringLiteral("\b"));
    start->close();
    sim.scheduler().runPending();
    EXPECT_FALSE(titles().contains(QStringLiteral("m-old.txt")));
}

TEST_F(StartMenuTest, TextSetByTheProgramIsNotASearch)
{
    installApps({ QStringLiteral("Mail") });
    openMenu();
    start->search()->setText(QStringLiteral("zzz"));
    EXPECT_EQ(titles(), QStringList({ "All apps", "Mail" }));
    // setText() alone left the old rows standing; update() reads the field and builds the rows for
    // zzz, which no app matches.
    start->update();
    EXPECT_EQ(titles(), QStringList({ "Web", "Search the web for “zzz”" }));
}

TEST_F(StartMenuTest, ReturnOnTheCalculatorCopiesTheAnswerAndCloses)
{
    openMenu();
    // Known text to start from, so the check below passes only if the answer was written.
    sim.clipboard().writeText(QStringLiteral("before"));
    type(QStringLiteral("1000*1000"));
    EXPECT_EQ(selectedTitle(), QStringLiteral("= 1,000,000"));
    key(Qt::Key_Return);
    // The row shows the number with separators, while the clipboard gets the plain digits.
    EXPECT_EQ(sim.clipboard().text(), QStringLiteral("1000000"));
    EXPECT_FALSE(start->panel()->isVisible());
    EXPECT_FALSE(start->searching());
}

TEST_F(StartMenuTest, EscapeFirstClearsTheTextThenCloses)
{
    installApps({ QStringLiteral("Mail") });
    openMenu();
    type(QStringLiteral("ma"));
    key(Qt::Key_Escape);
    EXPECT_TRUE(start->panel()->isVisible());
    EXPECT_TRUE(start->search()->text().isEmpty());
    EXPECT_EQ(titles(), QStringList({ "All apps", "Mail" }));
    key(Qt::Key_Escape);
    EXPECT_FALSE(start->panel()->isVisible());
    // The close counts for the re-open guard.
    manager->primary()->openStart();
    EXPECT_FALSE(start->panel()->isVisible());
    // The simulated clock had not moved since the close, so the first openStart() was refused; 0.3
    // seconds on, the guard is over.
    sim.scheduler().advance(0.3);
    manager->primary()->openStart();
    EXPECT_TRUE(start->panel()->isVisible());
    EXPECT_TRUE(start->search()->text().isEmpty());
}

TEST_F(StartMenuTest, RowsOpenWhatTheyStandFor)
{
    installApps({ QStringLiteral("Mail") });
    sim.fileSearch().setByName(QStringLiteral("mail"), { { QStringLiteral("/Users/someone/mail.txt"), {} } });
    Settings::setSearchEngine(7);
    openMenu();
    type(QStringLiteral("mail"));
    sim.scheduler().runPending();
    // A header opens nothing and leaves the menu open.
    start->open(rowOf(QStringLiteral("Apps")));
    start->open(-1);
    start->open(100);
    EXPECT_TRUE(start->panel()->isVisible());

    start->open(rowOf(QStringLiteral("Mail")));
    EXPECT_EQ(sim.catalogue().launched(), QStringList { QStringLiteral("/Applications/Mail.app") });
    EXPECT_FALSE(start->panel()->isVisible());

    sim.scheduler().advance(0.3);
    start->toggle();
    type(QStringLiteral("a&b+c d"));
    start->open(rowOf(QStringLiteral("Search the web for “a&b+c d”")));
    // The text is encoded as one value: & becomes %26, + becomes %2B and the space %20. Left as it
    // is, & would end the value and + could be read as a space.
    EXPECT_EQ(
        sim.urlOpener().opened(), QStringList { QStringLiteral("https://duckduckgo.com/?q=a%26b%2Bc%20d") });

    sim.scheduler().advance(0.3);
    start->toggle();
    type(QStringLiteral("mail"));
    sim.scheduler().runPending();
    start->open(rowOf(QStringLiteral("mail.txt")));
    EXPECT_EQ(files.opened(), QStringList { QStringLiteral("/Users/someone/mail.txt") });
}

// With no program to open a file or an address, Start says so instead of closing on nothing.
TEST_F(StartMenuTest, ARowNothingCanOpenIsToldToTheUser)
{
    sim.fileSearch().setByName(QStringLiteral("mail"), { { QStringLiteral("/Users/someone/mail.txt"), {} } });
    files.setCanOpen(false);
    sim.urlOpener().setCanOpen(false);
    QStringList told;
    openMenu();
    // Set only after openMenu(), which is where start gets its value.
    start->cannotOpen = [&](const QString& what) { told << what; };
    type(QStringLiteral("mail"));
    sim.scheduler().runPending();
    start->open(rowOf(QStringLiteral("mail.txt")));
    sim.scheduler().advance(0.3);
    start->toggle();
    type(QStringLiteral("mail"));
    sim.scheduler().runPending();
    start->open(rowOf(QStringLiteral("Search the web for “mail”")));
    // The file is named by its title and the web search by the typed text, not by path or address.
    EXPECT_EQ(told, QStringList({ QStringLiteral("mail.txt"), QStringLiteral("mail") }));
    EXPECT_TRUE(files.opened().isEmpty());
}

TEST_F(StartMenuTest, ContextMenusOfferWhatARowCanDo)
{
    installApps({ QStringLiteral("Mail") });
    sim.fileSearch().setByName(QStringLiteral("mail"), { { QStringLiteral("/Users/someone/mail.txt"), {} } });
    openMenu();
    type(QStringLiteral("mail"));
    sim.scheduler().runPending();
    using Item = StartController::RowMenuItem;
    using A = StartController::RowAction;
    const int app = rowOf(QStringLiteral("Mail"));
    const int file = rowOf(QStringLiteral("mail.txt"));
    EXPECT_EQ(start->rowMenu(app),
        QList<Item>({ { "Pin to taskbar", A::togglePin }, { "Pin to Start", A::toggleStartPin },
            { "Show in the file manager", A::reveal } }));
    EXPECT_EQ(start->rowMenu(file),
        QList<Item>({ { "Pin to Start", A::toggleStartPin }, { "Show in the file manager", A::reveal } }));
    EXPECT_EQ(start->rowMenu(rowOf(QStringLiteral("Search the web for “mail”"))), QList<Item>());
    EXPECT_EQ(start->rowMenu(0), QList<Item>());

    start->act(A::togglePin, QStringLiteral("/Applications/Mail.app"));
    EXPECT_EQ(Pins::all(), QStringList { QStringLiteral("/Applications/Mail.app") });
    start->act(A::reveal, QStringLiteral("/Users/someone/mail.txt"));
    EXPECT_EQ(files.revealed(), QStringList { QStringLiteral("/Users/someone/mail.txt") });
    EXPECT_FALSE(start->panel()->isVisible());
}

TEST_F(StartMenuTest, StartPinsToggleAndOnlyExistingOnesAreListed)
{
    QTemporaryDir dir;
    const QString kept = dir.filePath(QStringLiteral("Plans.pdf"));
    const QString gone = dir.filePath(QStringLiteral("Gone.pdf"));
    // Opening for writing creates the file. Gone.pdf is never created and so must not be listed.
    QFile(kept).open(QIODevice::WriteOnly);
    Settings::setStartPins({ kept, gone, kept });
    // A pin of the taskbar is listed even though its folder does not exist, unlike a Start pin.
    Pins::setAll({ dir.filePath(QStringLiteral("Deleted folder")) });
    openMenu();
    EXPECT_EQ(titles(),
        QStringList({ "Pinned to Start", "Plans", "Plans", "Pinned", "Deleted folder", "All apps" }));
    EXPECT_EQ(start->rowMenu(1).value(0).title, QStringLiteral("Unpin from Start"));

    // Unpinning takes every copy away; pinning again adds one at the end.
    start->act(StartController::RowAction::toggleStartPin, kept);
    // Both copies of kept are gone. The pin to the absent file stays stored, although no row shows
    // it.
    EXPECT_EQ(Settings::startPins(), QStringList { gone });
    start->act(StartController::RowAction::toggleStartPin, kept);
    EXPECT_EQ(Settings::startPins(), QStringList({ gone, kept }));
    EXPECT_EQ(titles().mid(0, 2), QStringList({ "Pinned to Start", "Plans" }));
}

TEST_F(StartMenuTest, RecentFilesAndWorkspacesJoinTheEmptyText)
{
    Settings::setStartRecent(true);
    sim.fileSearch().setRecent(RecentFiles::query,
        { { QStringLiteral("/Users/someone/Documents/report.odt"),
            QDateTime(QDate(2026, 12, 15), QTime(9, 0)) } });
    // The shared cache answers at once from the second call on.
    RecentFiles::list();
    // Without this wait the menu could open before the first search has stored its list, and the
    // Recent rows would be absent.
    ASSERT_TRUE(QThreadPool::globalInstance()->waitForDone(10000));
    Workspaces::setAll({ { QStringLiteral("Work"),
        { { QStringLiteral("/Applications/Mail.app"), {}, QStringLiteral("Mail"), {} } } } });
    openMenu();
    EXPECT_EQ(titles(), QStringList({ "Recent", "report.odt", "Workspaces", "Work", "All apps" }));
    EXPECT_EQ(start->results()[1].subtitle, QStringLiteral("~/Documents"));
    EXPECT_EQ(start->results()[3].subtitle, QStringLiteral("Mail"));
    Settings::setWorkspaces(false);
    start->update();
    EXPECT_FALSE(titles().contains(QStringLiteral("Workspaces")));
}

// The menu opens with what the last search found and shows a newer answer once it comes, unless
// the user has begun to type.
TEST_F(StartMenuTest, RecentFilesFoundAfterTheMenuOpenedAreShownInIt)
{
    Settings::setStartRecent(true);
    Settings::setWorkspaces(false);
    const QDateTime monday(QDate(2026, 12, 14), QTime(9, 0));
    sim.fileSearch().setRecent(
        RecentFiles::query, { { QStringLiteral("/Users/someone/Documents/first.odt"), monday } });
    RecentFiles::list();
    ASSERT_TRUE(QThreadPool::globalInstance()->waitForDone(10000));
    // The source changes after first.odt was stored. Opening the menu shows that stored answer and
    // starts a search, which finds second.odt.
    sim.fileSearch().setRecent(
        RecentFiles::query, { { QStringLiteral("/Users/someone/Documents/second.odt"), monday } });
    openMenu();
    EXPECT_EQ(titles(), QStringList({ "Recent", "first.odt", "All apps" }));
    ASSERT_TRUE(QThreadPool::globalInstance()->waitForDone(10000));
    // The pool is done, but its answer is delivered on the main thread, so events have to be
    // handled before the rows change.
    QCoreApplication::processEvents();
    EXPECT_EQ(titles(), QStringList({ "Recent", "second.odt", "All apps" }));

    // Typing: the query's rows stay as they are when the answer comes.
    start->close();
    sim.scheduler().advance(StartController::reopenGuard + 0.1);
    sim.fileSearch().setRecent(
        RecentFiles::query, { { QStringLiteral("/Users/someone/Documents/third.odt"), monday } });
    start->toggle();
    type(QStringLiteral("zz"));
    const QStringList typed = titles();
    ASSERT_TRUE(QThreadPool::globalInstance()->waitForDone(10000));
    QCoreApplication::processEvents();
    EXPECT_EQ(titles(), typed);
    EXPECT_FALSE(titles().contains(QStringLiteral("third.odt")));
}

TEST_F(StartMenuTest, AClickOutsideThePanelClosesIt)
{
    openMenu();
    // Through the window, as the window system delivers it (the panel grabs the pointer).
    QWidget* clock = manager->primary()->clock();
    // The middle of the clock, turned into coordinates of the bar's window: a point on the bar and
    // outside the Start panel.
    QTest::mouseClick(manager->primary()->panel()->windowHandle(), Qt::LeftButton, {},
        clock->mapTo(clock->window(), clock->rect().center()));
    EXPECT_FALSE(start->panel()->isVisible());
    // The re-open guard counts from the time of closing, so a click outside has to record it as
    // well.
    EXPECT_EQ(start->lastClosed, sim.scheduler().now());
}

TEST_F(StartMenuTest, WithoutItsBarTheMenuStandsOnTheFirstScreen)
{
    startBars();
    StartController orphan(nullptr);
    orphan.toggle();
    ASSERT_TRUE(orphan.panel()->isVisible());
    const Rect frame = fromQtRect(orphan.panel()->geometry());
    // With no bar to stand on, the panel is placed 8 from the left and 6 below the bar's height,
    // 440 wide and 560 high.
    EXPECT_EQ(frame, Rect(8, barHeight() + 6, 440, 560));
    EXPECT_EQ(orphan.results().size(), 1); // "All apps" alone
    orphan.close();
}

// The rows' texts as the list shows them.
QStringList shownRows(const StartController& start)
{
    // Reads the widget and not results(): headers are in capitals here, so "All apps" in the
    // results is "ALL APPS" in the table.
    QStringList out;
    for (int row = 0; row < start.table()->count(); ++row) {
        out.append(start.table()->item(row)->text());
    }
    return out;
}

// true: the bar has drawn its first frame and the menu has been prepared since; false: the menu
// opens before that.
struct StartPrepareTest : StartMenuTest, testing::WithParamInterface<bool> { };

TEST_P(StartPrepareTest, TheFirstSearchShowsTheSameRowsAndPreparingShowsFocusesAndTypesNothing)
{
    installApps({ QStringLiteral("Mail"), QStringLiteral("Maps"), QStringLiteral("Notes") });
    sim.fileSearch().setByName(
        QStringLiteral("ma"), { { QStringLiteral("/Users/someone/Documents/map.pdf"), {} } });
    startBars();
    start = manager->primary()->startCtl();
    if (GetParam()) {
        QWidget* bar = manager->primary()->panel();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(bar));
        QWidget* focused = QApplication::focusWidget();
        bar->repaint();
        // The bar's first frame leaves the preparation as pending work, which this call runs.
        sim.scheduler().runPending();
        ASSERT_TRUE(start->prepared());
        EXPECT_FALSE(start->panel()->isVisible());
        EXPECT_EQ(start->search()->text(), QString());
        EXPECT_EQ(start->table()->count(), 0);
        EXPECT_EQ(QApplication::focusWidget(), focused);
    }
    start->toggle();
    const QStringList empty = shownRows(*start);
    EXPECT_EQ(empty, QStringList({ "ALL APPS", "Mail", "Maps", "Notes" }));

    type(QStringLiteral("ma"));
    EXPECT_EQ(start->search()->text(), QStringLiteral("ma"));
    EXPECT_EQ(shownRows(*start), QStringList({ "APPS", "Mail", "Maps", "WEB", "Search the web for “ma”" }));
    EXPECT_EQ(selectedTitle(), QStringLiteral("Mail"));
    sim.scheduler().runPending();
    EXPECT_EQ(shownRows(*start),
        QStringList(
            { "APPS", "Mail", "Maps", "WEB", "Search the web for “ma”", "FILES AND FOLDERS", "map.pdf" }));

    // Preparing again, or late, leaves the open menu as it is.
    start->prepare();
    EXPECT_TRUE(start->prepared());
    EXPECT_EQ(shownRows(*start),
        QStringList(
            { "APPS", "Mail", "Maps", "WEB", "Search the web for “ma”", "FILES AND FOLDERS", "map.pdf" }));
    EXPECT_EQ(selectedTitle(), QStringLiteral("Mail"));
    EXPECT_EQ(start->search()->text(), QStringLiteral("ma"));
    start->close();
}

// Runs the test twice, without and with the preparation beforehand, so both orders have to give
// the same rows.
INSTANTIATE_TEST_SUITE_P(FirstFrame, StartPrepareTest, testing::Bool());

// Once the open panel has drawn, its input method is readied (by a key that types nothing), once.
TEST_F(StartMenuTest, TheOpenPanelReadiesItsInputMethodOnceAndTypesNothing)
{
    installApps({ QStringLiteral("Mail") });
    openMenu();
    EXPECT_TRUE(sim.shellWindows().primed().isEmpty()) << "not before the panel's first frame";
    ASSERT_TRUE(QTest::qWaitForWindowExposed(start->panel()));
    // Repainting draws the panel's frame at once, and runPending() then does the work that this
    // frame has scheduled.
    start->panel()->repaint();
    sim.scheduler().runPending();
    const QList<quintptr> once { quintptr(start->panel()->winId()) };
    EXPECT_EQ(sim.shellWindows().primed(), once);
    EXPECT_EQ(start->search()->text(), QString());
    EXPECT_EQ(shownRows(*start), QStringList({ "ALL APPS", "Mail" }));
    EXPECT_EQ(selectedTitle(), QStringLiteral("Mail"));

    start->close();
    sim.scheduler().advance(0.3);
    start->toggle();
    ASSERT_TRUE(start->panel()->isVisible());
    start->panel()->repaint();
    sim.scheduler().runPending();
    // A second opening and another frame add nothing; comparing the whole list checks both the
    // window and that it is there once.
    EXPECT_EQ(sim.shellWindows().primed(), once);
    start->close();
}

TEST(StartRows, HeightsFollowTheKindAndTheSubtitle)
{
    // The third field is the subtitle: it is empty for Mail, which gets 32, and "~" for the file,
    // which gets 40.
    EXPECT_EQ(StartController::rowHeight({ Kind::header, QStringLiteral("Apps"), {}, {}, {} }), 24);
    EXPECT_EQ(StartController::rowHeight({ Kind::app, QStringLiteral("Mail"), {}, {}, {} }), 32);
    EXPECT_EQ(
        StartController::rowHeight({ Kind::file, QStringLiteral("a"), QStringLiteral("~"), {}, {} }), 40);
}

} // namespace

// Without an icon theme the Start menu's symbol-only buttons and the power menu's rows still show a
// symbol: the shell draws its own.
TEST_F(StartMenuTest, WithoutAnIconThemeThePowerButtonAndMenuRowsHaveIcons)
{
    // Theme names are shared by the whole program, so both are kept and put back for the tests
    // that follow.
    const QString theme = QIcon::themeName();
    const QString fallback = QIcon::fallbackThemeName();
    QIcon::setThemeName(QStringLiteral("malvory-no-such-theme"));
    QIcon::setFallbackThemeName(QStringLiteral("malvory-no-such-theme"));
    openMenu();
    const QIcon power = start->panel()->powerButton()->icon();
    // Drawn while the theme is still missing, because an icon may look up its picture only when
    // asked for a pixmap.
    const QPixmap drawn = power.pixmap(24, 24);
    // Put back before the ASSERT below, which leaves the function early if it fails.
    QIcon::setThemeName(theme);
    QIcon::setFallbackThemeName(fallback);
    ASSERT_FALSE(power.isNull());
    const QImage image = drawn.toImage();
    bool inked = false;
    for (int y = 0; y < image.height() && !inked; ++y) {
        for (int x = 0; x < image.width() && !inked; ++x) {
            // One pixel that is not fully transparent is enough and ends both loops.
            inked = qAlpha(image.pixel(x, y)) > 0;
        }
    }
    EXPECT_TRUE(inked) << "the drawn symbol is not blank";
}
