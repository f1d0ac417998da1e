// The task button: what a click, a menu, a middle click and a drop do, and how the button looks.
#include "bar_test_support.h"

#include "main/bar/pins.h"
#include "main/bar/previews/preview.h"
#include "main/bar/tasks/task_host.h"
#include "main/core/notification_center.h"

#include <QMimeData>
#include <QTest>
#include <QUrl>

namespace {

// Fixture for a bar over the simulated desktop. The two ids name processes, while the quint32
// values from window() name single windows; several windows of one process end up on one button.
struct TaskButtonTest : SimBarTest {
    qint32 mail = 0;
    qint32 notes = 0;

    void SetUp() override
    {
        mail = app(QStringLiteral("Mail"));
        notes = app(QStringLiteral("Notes"));
    }

    // Starts the bars on the first call, so windows and settings a test made before it are there
    // when the first bar is built. The tick by hand makes the bar take in the world's present
    // state without moving the clock.
    Taskbar* bar()
    {
        if (!manager) {
            startBars();
        }
        manager->tick(true);
        return manager->primary();
    }

    // Finds the button by the process its app() reports. Where two processes share a button, app()
    // gives one of them, so a test must ask for that one. Each call also ticks the manager, so a
    // lookup in the middle of a test is a refresh too. Null when no button matches.
    TaskButton* buttonOf(qint32 pid)
    {
        for (TaskButton* b : taskButtons(bar())) {
            if (b->app()->processIdentifier() == pid) {
                return b;
            }
        }
        return nullptr;
    }

    // Flattens a menu to strings so that order, ticks and separators can be compared at once: a
    // separator becomes "-", and a checked action gets "✓" in front, so a checked "Sent" reads
    // "✓Sent".
    static QStringList entries(QMenu* menu)
    {
        QStringList out;
        for (QAction* a : menu->actions()) {
            out.append(a->isSeparator() ? QStringLiteral("-")
                                        : (a->isChecked() ? QStringLiteral("✓") : QString()) + a->text());
        }
        return out;
    }

    // Compares the bare action text, without the tick that entries() adds: look for "Sent", not
    // "✓Sent". Null when there is no such action, which one test uses to show that an entry is
    // absent.
    static QAction* entry(QMenu* menu, const QString& text)
    {
        for (QAction* a : menu->actions()) {
            if (a->text() == text) {
                return a;
            }
        }
        return nullptr;
    }
};

TEST_F(TaskButtonTest, AClickMinimisesTheFocusedWindow)
{
    const quint32 w = window(mail, QStringLiteral("Inbox"));
    sim.world().setFrontmost(mail);
    TaskButton* button = buttonOf(mail);
    // Checked before the click, since the same click on an unfocused button raises the window
    // instead of minimising it.
    ASSERT_TRUE(button && button->isFocusedLook());
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_TRUE(sim.world().window(w)->minimized);
}

TEST_F(TaskButtonTest, AClickRestoresAndRaisesAMinimisedWindow)
{
    // The last argument creates the window already minimised. Notes is in front afterwards, so the
    // click has to restore the window, raise it and switch application.
    const quint32 w = window(mail, QStringLiteral("Inbox"), Rect(100, 100, 800, 600), true);
    sim.world().setFrontmost(notes);
    QTest::mouseClick(buttonOf(mail), Qt::LeftButton);
    EXPECT_FALSE(sim.world().window(w)->minimized);
    EXPECT_EQ(sim.world().frontmost(), mail);
    EXPECT_EQ(sim.world().frontToBack().first(), w);
}

TEST_F(TaskButtonTest, AClickRaisesAnUnfocusedWindowAndActivatesItsApplication)
{
    const quint32 inbox = window(mail, QStringLiteral("Inbox"));
    window(notes, QStringLiteral("Shopping"));
    sim.world().setFrontmost(notes);
    QTest::mouseClick(buttonOf(mail), Qt::LeftButton);
    // The click acts on the world at once, so these three checks need no clock. The button's look
    // is drawn from the bar's own picture of the world and needs the refresh below.
    EXPECT_EQ(sim.world().frontmost(), mail);
    EXPECT_EQ(sim.world().frontToBack().first(), inbox);
    EXPECT_FALSE(sim.world().window(inbox)->minimized);
    // The bar follows after the refresh.
    sim.scheduler().advance(0.2);
    EXPECT_TRUE(buttonOf(mail)->isFocusedLook());
}

TEST_F(TaskButtonTest, ADragSidewaysIsNoClick)
{
    const quint32 w = window(mail, QStringLiteral("Inbox"));
    sim.world().setFrontmost(mail);
    TaskButton* button = buttonOf(mail);
    // Press and release are 10 pixels apart and both lie within the button, so it is the distance
    // that rules out the click, not a release outside.
    QTest::mousePress(button, Qt::LeftButton, {}, QPoint(5, 5));
    QTest::mouseRelease(button, Qt::LeftButton, {}, QPoint(15, 5));
    EXPECT_FALSE(sim.world().window(w)->minimized);
}

TEST_F(TaskButtonTest, SeveralWindowsWithClickListShowTheirListAndAPickRestoresAndRaises)
{
    window(mail, QStringLiteral("Inbox"));
    const quint32 draft = window(mail, QStringLiteral("Draft"), Rect(100, 100, 800, 600), true);
    window(mail, QStringLiteral("Sent"));
    sim.world().setFrontmost(mail);
    TaskButton* button = buttonOf(mail);
    ASSERT_EQ(button->items().size(), 3);
    // Calls the click handler directly. It returns with the menu still open, which lets the test
    // read windowMenu() and pick from it.
    button->clicked();
    QMenu* menu = button->windowMenu();
    ASSERT_TRUE(menu);
    // The list runs from front to back, so the window made last comes first. Sent is the front
    // window of the frontmost application and has the tick; a minimised window is marked in its
    // text.
    EXPECT_EQ(entries(menu),
        (QStringList {
            QStringLiteral("✓Sent"), QStringLiteral("Draft  (minimized)"), QStringLiteral("Inbox") }));
    // trigger() runs the action without a mouse event, so the menu does not close by itself and
    // the next line does it.
    entry(menu, QStringLiteral("Draft  (minimized)"))->trigger();
    menu->close();
    EXPECT_FALSE(sim.world().window(draft)->minimized);
    EXPECT_EQ(sim.world().frontToBack().first(), draft);
}

TEST_F(TaskButtonTest, SeveralWindowsWithoutClickListOpenThePreviews)
{
    // The test above gets its list without touching this setting. Switched off, the same click on
    // a button with several windows must leave windowMenu() null and show the previews for this
    // button.
    Settings::setClickList(false);
    window(mail, QStringLiteral("Inbox"));
    window(mail, QStringLiteral("Sent"));
    TaskButton* button = buttonOf(mail);
    button->clicked();
    EXPECT_FALSE(button->windowMenu());
    EXPECT_EQ(button->host()->previews()->shownFor(), button);
}

TEST_F(TaskButtonTest, Look)
{
    // Both Mail windows are minimised, so the whole button counts as minimised: faded, with a
    // narrow indicator. Notes has one window in front and shows the opposite of each value.
    window(mail, QStringLiteral("Inbox"), Rect(100, 100, 800, 600), true);
    window(mail, QStringLiteral("Draft"), Rect(100, 100, 800, 600), true);
    window(notes, QStringLiteral("Shopping"));
    sim.world().setFrontmost(notes);
    TaskButton* minimised = buttonOf(mail);
    TaskButton* focused = buttonOf(notes);
    EXPECT_EQ(minimised->alpha(), 0.6);
    EXPECT_EQ(focused->alpha(), 1.0);
    EXPECT_EQ(focused->indicatorWidth(), 16);
    EXPECT_EQ(focused->indicatorColour(), BarColors::blue());
    EXPECT_EQ(minimised->indicatorWidth(), 6);
    // Exact comparison works here because QColor keeps 16 bits a channel: 0.6 * 65535 is 39321
    // with nothing lost, and dividing back gives 0.6f.
    EXPECT_EQ(minimised->indicatorColour().alphaF(), 0.6f);
    ASSERT_TRUE(minimised->windowCountBadge());
    EXPECT_EQ(minimised->windowCountBadge()->text(), QStringLiteral("2"));
    // The count badge is for several windows; a button with one has a null badge, not one that
    // reads "1".
    EXPECT_FALSE(focused->windowCountBadge());
    // The cast cuts off the fraction: 0.22 * 255 is 56.1, so the expected alpha is 56.
    EXPECT_EQ(focused->background().alpha(), int(0.22 * 255));
    EXPECT_EQ(minimised->background().alpha(), 0);
    EXPECT_EQ(focused->height(), 40); // barHeight 44 - 4
    EXPECT_EQ(focused->width(), 42); // iconSize 30 + 12
    // The tooltip has the application's name first and then its windows from front to back, so
    // Draft, made later, stands above Inbox.
    EXPECT_EQ(minimised->toolTip(), plainToolTip(QStringLiteral("Mail\n• Draft\n• Inbox")));
}

TEST_F(TaskButtonTest, OneWindowAfterAnUpdateDrawsUnminimisedAgain)
{
    window(mail, QStringLiteral("Inbox"), Rect(100, 100, 800, 600), true);
    TaskButton* button = buttonOf(mail);
    ASSERT_EQ(button->alpha(), 0.6);
    // The same window element in a new item whose last argument says it is not minimised. It is
    // handed straight to update(), so the fade must be worked out again from the new items and not
    // kept from the first drawing.
    auto item = std::make_shared<WinItem>(
        button->items().first()->el, button->app(), QStringLiteral("Inbox"), false);
    button->update({ item });
    EXPECT_EQ(button->alpha(), 1.0);
}

TEST(Badge, LongTextsShowAs99Plus)
{
    // Length decides, not the number: "999" has three characters and stays, while "1234" and
    // "new!" have four and both become "99+".
    const std::pair<const char*, const char*> cases[]
        = { { "12", "12" }, { "999", "999" }, { "1234", "99+" }, { "new!", "99+" } };
    for (const auto& [text, shown] : cases) {
        QLabel* badge = makeBadge(QString::fromUtf8(text), BarColors::red(), nullptr);
        EXPECT_EQ(badge->text(), QString::fromUtf8(shown));
        EXPECT_EQ(badge->height(), 13);
        // The width may grow with the text but not fall below the height of 13, so a single digit
        // still gets a badge as wide as it is high.
        EXPECT_GE(badge->width(), 13);
        // Made with a null parent, so no widget owns the badge and the test must delete it.
        delete badge;
    }
}

TEST_F(TaskButtonTest, TitlesFromOtherProgramsAreNeitherMarkupNorMnemonics)
{
    window(mail, QStringLiteral("<b>R&D</b>"));
    window(mail, QStringLiteral("Q&A"));
    TaskButton* button = buttonOf(mail);
    // A tooltip can be read as rich text, so the title's tags and ampersand have to arrive escaped
    // to be shown as typed.
    EXPECT_TRUE(button->toolTip().contains(QStringLiteral("&lt;b&gt;R&amp;D&lt;/b&gt;")));
    button->clicked();
    ASSERT_TRUE(button->windowMenu());
    // Menu texts need another treatment: Qt takes a single "&" as the mark of a mnemonic, so it is
    // doubled, while "<b>" stays because menu entries are plain text.
    EXPECT_EQ(entries(button->windowMenu()),
        (QStringList { QStringLiteral("Q&&A"), QStringLiteral("<b>R&&D</b>") }));
    button->windowMenu()->close();
}

TEST_F(TaskButtonTest, ContextMenuOfOneAndOfSeveralWindows)
{
    window(mail, QStringLiteral("Inbox"));
    window(notes, QStringLiteral("a"));
    window(notes, QStringLiteral("b"));
    // buildContextMenu() builds the menu without showing it, and the caller owns the result. The
    // first entry depends on the number of windows: one for Mail, two for Notes.
    std::unique_ptr<QMenu> one(buttonOf(mail)->buildContextMenu());
    EXPECT_EQ(entries(one.get()),
        (QStringList { QStringLiteral("Close window"), QStringLiteral("Pin to taskbar"), QStringLiteral("-"),
            QStringLiteral("Quit Mail") }));
    std::unique_ptr<QMenu> several(buttonOf(notes)->buildContextMenu());
    EXPECT_EQ(entries(several.get()).first(), QStringLiteral("Close all windows"));
}

TEST_F(TaskButtonTest, CloseAllWindowsPressesEachCloseButton)
{
    const quint32 a = window(notes, QStringLiteral("a"));
    const quint32 b = window(notes, QStringLiteral("b"));
    const quint32 other = window(mail, QStringLiteral("Inbox"));
    std::unique_ptr<QMenu> menu(buttonOf(notes)->buildContextMenu());
    entry(menu.get(), QStringLiteral("Close all windows"))->trigger();
    // window() gives null for a window that is gone, so these checks mean closed and not merely
    // hidden. The Mail window shows that the action keeps to its own button's windows.
    EXPECT_FALSE(sim.world().window(a));
    EXPECT_FALSE(sim.world().window(b));
    EXPECT_TRUE(sim.world().window(other));
}

TEST_F(TaskButtonTest, QuitAsksTheApplicationToEnd)
{
    window(mail, QStringLiteral("Inbox"));
    std::unique_ptr<QMenu> menu(buttonOf(mail)->buildContextMenu());
    entry(menu.get(), QStringLiteral("Quit Mail"))->trigger();
    EXPECT_TRUE(sim.world().app(mail)->terminated);
}

// Two processes of one application share a button; Quit used to end only the first of them.
TEST_F(TaskButtonTest, QuitOfAGroupEndsEveryProcessNotOnlyTheFirst)
{
    const qint32 first = app(QStringLiteral("XTerm"));
    const qint32 second = app(QStringLiteral("XTerm"));
    window(first, QStringLiteral("one"));
    window(second, QStringLiteral("two"));
    TaskButton* button = buttonOf(first);
    ASSERT_TRUE(button);
    // Two items on one button prove that the processes were grouped. Without that the test could
    // pass with a button for each process and say nothing about groups.
    ASSERT_EQ(button->items().size(), 2);
    std::unique_ptr<QMenu> menu(button->buildContextMenu());
    entry(menu.get(), QStringLiteral("Quit XTerm"))->trigger();
    EXPECT_TRUE(sim.world().app(first)->terminated);
    EXPECT_TRUE(sim.world().app(second)->terminated);
    // Mail runs as well but is not in the group, so ending every process of the button must not
    // reach it.
    EXPECT_FALSE(sim.world().app(mail)->terminated);
}

TEST_F(TaskButtonTest, PinAndUnpinFromTheContextMenu)
{
    const QString path = QStringLiteral("/Applications/Mail.app");
    // The catalogue entry has the same path as the running Mail application, and that path is what
    // the pin list stores.
    sim.catalogue().add({ path, QStringLiteral("Mail"), QStringLiteral("com.example.Mail") });
    window(mail, QStringLiteral("Inbox"));
    std::unique_ptr<QMenu> menu(buttonOf(mail)->buildContextMenu());
    entry(menu.get(), QStringLiteral("Pin to taskbar"))->trigger();
    EXPECT_EQ(Pins::all(), QStringList { path });
    // A new menu is needed because the entry's text is chosen when the menu is built: "Pin" before
    // the first trigger, "Unpin" after it.
    std::unique_ptr<QMenu> again(buttonOf(mail)->buildContextMenu());
    entry(again.get(), QStringLiteral("Unpin from taskbar"))->trigger();
    EXPECT_TRUE(Pins::all().isEmpty());
}

TEST_F(TaskButtonTest, MiddleClickOpensANewWindowOnlyWhenAskedFor)
{
    window(mail, QStringLiteral("Inbox"));
    window(notes, QStringLiteral("Shopping"));
    sim.world().setFrontmost(notes);
    QTest::mouseClick(buttonOf(mail), Qt::MiddleButton);
    // A whole second passes so that a delayed key press would show up too, not just a change of
    // the frontmost application.
    sim.scheduler().advance(1);
    EXPECT_EQ(sim.world().frontmost(), notes);
    EXPECT_TRUE(keys.presses().isEmpty());

    Settings::setMiddleClick(true);
    QTest::mouseClick(buttonOf(mail), Qt::MiddleButton);
    EXPECT_EQ(sim.world().frontmost(), mail);
    // Mail comes to the front at once but the key press waits 0.25 s: nothing after 0.24 s, one
    // press after 0.01 s more.
    sim.scheduler().advance(0.24);
    EXPECT_TRUE(keys.presses().isEmpty());
    sim.scheduler().advance(0.01);
    EXPECT_EQ(keys.presses(), (QList<SimSyntheticKeys::Press> { { 45, 0x100000 } }));
}

TEST_F(TaskButtonTest, DroppedFilesOpenInTheApplication)
{
    window(mail, QStringLiteral("Inbox"));
    TaskButton* button = buttonOf(mail);
    // This local hides the fixture's member of the same name, hence this->files further down. The
    // drag events hold a pointer to it, so it must outlive them.
    QMimeData files;
    files.setUrls({ QUrl::fromLocalFile(QStringLiteral("/tmp/a.txt")),
        QUrl::fromLocalFile(QStringLiteral("/tmp/b.txt")) });
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction | Qt::LinkAction, &files, Qt::LeftButton, {});
    QCoreApplication::sendEvent(button, &enter);
    EXPECT_TRUE(enter.isAccepted());
    EXPECT_TRUE(button->dropHighlight());
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction | Qt::LinkAction, &files, Qt::LeftButton, {});
    QCoreApplication::sendEvent(button, &drop);
    EXPECT_TRUE(drop.isAccepted());
    // The highlight set by the drag entering has to go with the drop, since no leave event follows
    // a drop.
    EXPECT_FALSE(button->dropHighlight());
    EXPECT_EQ(files.urls().size(), 2);
    // One record with two paths: the files are opened together in a single call, not one call for
    // each file.
    EXPECT_EQ(this->files.openedWith(),
        (QList<SimFileActions::OpenWith> { { { QStringLiteral("/tmp/a.txt"), QStringLiteral("/tmp/b.txt") },
            QStringLiteral("/Applications/Mail.app") } }));
}

// Holding files over a button raises its window, and the bar redraws under the drag: the drop
// still reaches the button and opens the files in its application.
TEST_F(TaskButtonTest, FilesDroppedAfterTheHoverRaiseStillOpen)
{
    window(mail, QStringLiteral("Inbox"));
    window(notes, QStringLiteral("Todo"));
    sim.world().setFrontmost(notes);
    // A QPointer turns null when the button is deleted, so the later assertion can tell a living
    // button from a dangling pointer.
    QPointer<TaskButton> button = buttonOf(mail);
    ASSERT_TRUE(button);
    ASSERT_FALSE(button->isFocusedLook());
    QMimeData files;
    files.setUrls({ QUrl::fromLocalFile(QStringLiteral("/tmp/a.txt")) });
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &files, Qt::LeftButton, {});
    QCoreApplication::sendEvent(button, &enter);
    ASSERT_TRUE(enter.isAccepted());
    // Long enough for the hover to raise the window and for the bar to notice the change while the
    // drag is still on.
    sim.scheduler().advance(1.5);
    ASSERT_EQ(sim.world().frontmost(), mail) << "the hover raised Mail";
    ASSERT_EQ(buttonOf(mail), button.data()) << "the button under the drag was replaced";
    // A button dropped with deleteLater() would still look alive here. Running the deferred
    // deletes first makes the next assertion mean something.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(button);
    EXPECT_FALSE(button->isHidden()) << "taken off the row";
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &files, Qt::LeftButton, {});
    QCoreApplication::sendEvent(button, &drop);
    EXPECT_TRUE(drop.isAccepted());
    EXPECT_EQ(this->files.openedWith(),
        (QList<SimFileActions::OpenWith> {
            { { QStringLiteral("/tmp/a.txt") }, QStringLiteral("/Applications/Mail.app") } }));
    // With the drag over, the row is drawn afresh: Mail's button shows its window in front.
    sim.scheduler().runPending();
    // Looked up again, because the redraw after the drag may put a new button in the row.
    TaskButton* after = buttonOf(mail);
    ASSERT_TRUE(after);
    EXPECT_TRUE(after->isFocusedLook());
    EXPECT_FALSE(after->dropHighlight());
}

TEST_F(TaskButtonTest, DragsWithoutFilesOrOntoAnApplicationWithoutBundleAreRefused)
{
    // Built by hand with nothing but a name, so the application has no bundle: nothing to open
    // files with and nothing to pin.
    SimAppSpec bare;
    bare.name = QStringLiteral("Bare");
    const qint32 pid = sim.world().addApp(bare);
    window(pid, QStringLiteral("w"));
    window(mail, QStringLiteral("Inbox"));
    QMimeData text;
    text.setText(QStringLiteral("hello"));
    QDragEnterEvent noFiles(QPoint(5, 5), Qt::CopyAction, &text, Qt::LeftButton, {});
    // Mail does have a bundle, so the missing files are the one reason for this refusal. The
    // second drag turns it round: a file, but no bundle.
    QCoreApplication::sendEvent(buttonOf(mail), &noFiles);
    EXPECT_FALSE(noFiles.isAccepted());

    QMimeData files;
    files.setUrls({ QUrl::fromLocalFile(QStringLiteral("/tmp/a.txt")) });
    QDragEnterEvent noBundle(QPoint(5, 5), Qt::CopyAction, &files, Qt::LeftButton, {});
    TaskButton* button = buttonOf(pid);
    QCoreApplication::sendEvent(button, &noBundle);
    EXPECT_FALSE(noBundle.isAccepted());
    EXPECT_FALSE(button->dropHighlight());
    std::unique_ptr<QMenu> menu(button->buildContextMenu());
    EXPECT_FALSE(entry(menu.get(), QStringLiteral("Pin to taskbar")));
}

// While a button's menu is open the heartbeat and rebuilds wait, so nothing deletes the button
// or its bar under the menu; they go on when the menu closes, and the old bar goes later.
TEST_F(TaskButtonTest, ARebuildWaitsWhileAButtonsMenuIsOpen)
{
    window(mail, QStringLiteral("Inbox"));
    window(mail, QStringLiteral("Sent"));
    // Both are QPointers because the test follows their lifetimes: alive while the menu is open,
    // alive just after it closes, and gone once deferred deletes have run.
    QPointer<TaskButton> button = buttonOf(mail);
    QPointer<Taskbar> oldBar = manager->primary();
    QTest::mousePress(button, Qt::RightButton);
    // The menu is a child of the button, so deleting the button would delete the open menu with
    // it.
    QMenu* menu = button->findChild<QMenu*>();
    ASSERT_TRUE(menu && menu->isVisible());

    // A settings change asks for a rebuild, and two seconds give it and the heartbeat time to run.
    // The same bar and the same beat count show that both were held back.
    NotificationCenter::shared().post(Settings::changed);
    const int beat = manager->beat();
    sim.scheduler().advance(2.0);
    EXPECT_EQ(manager->primary(), oldBar);
    EXPECT_EQ(manager->beat(), beat);
    EXPECT_TRUE(button);

    // A choice in the menu that changes the pins reloads every bar while the menu closes.
    entry(menu, QStringLiteral("Pin to taskbar"))->trigger();
    menu->close();
    EXPECT_NE(manager->primary(), oldBar);
    // The new bar is in place, yet the old button still exists: close() is called on a menu that
    // belongs to it, so its deletion has to wait until control has left the menu.
    EXPECT_TRUE(button);
    flushDeletes();
    EXPECT_FALSE(button);
    EXPECT_FALSE(oldBar);
}

} // namespace
