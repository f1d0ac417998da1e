/*
 * Tests saving, opening, listing, deleting and decoding window layouts against a simulated
 * desktop. The fixture's desk gives the Workspaces functions three callbacks: one lists windows,
 * one counts refreshes, and one places a window through a Snapper. Layouts travel as JSON bytes in
 * the simulated defaults under Workspaces::key, so a test can plant damaged data there or carry
 * bytes across a pretended restart. The passes an open makes after its first run on the simulated
 * scheduler, so tests advance that clock and read the refresh count to see how many took place.
 * The last two tests check name trimming and the JSON format with no desktop.
 */
#include "bar/bar_test_support.h"
#include "main/core/tracking_hold.h"
#include "main/snap/snapper.h"
#include "main/start/workspaces.h"

#include <QAction>
#include <QApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QMenu>
#include <QPointer>
#include <QTest>
#include <QTimer>

namespace {

using Workspaces::SavedApp;
using Workspaces::SavedWindow;
using Workspaces::Workspace;

struct WorkspacesTest : SimBarTest {
    Snapper snapper { SnapPorts::of(sim.platform()) }; // goes before the desktop it runs on
    // Goes up once per pass of an open, which is how the tests below count passes.
    int refreshes = 0;
    Workspaces::Desk desk;

    // The lambdas capture this and look up the manager and the snapper at each call, so the desk
    // must not outlive the fixture.
    WorkspacesTest()
    {
        startBars();
        desk = { [this] { return manager->listWindows(true); }, [this] { ++refreshes; },
            [this](const AxElement& el, const Rect& r) { snapper.place(el, r); } };
    }

    // A window without a frame reads as an empty Rect. The window itself must exist: the lookup is
    // dereferenced unchecked.
    Rect frameOf(quint32 wid) { return sim.world().window(wid)->frame.value_or(Rect()); }
    // Changes the position alone. No saved frame in these tests starts at (1, 2), so a window
    // still there was not placed again.
    void moveAway(quint32 wid)
    {
        sim.world().setAttribute(wid, QStringLiteral("AXPosition"), AxValue::point({ 1, 2 }));
    }
    // The key must hold a value, since the lookup is dereferenced unchecked. A value that is not
    // data reads as empty bytes.
    QByteArray stored() { return sim.defaults().object(Workspaces::key)->asData().value_or(QByteArray()); }
    void store(const QByteArray& json) { sim.defaults().set(Workspaces::key, plist::Value(json)); }
};

// Takes a layout through save, stored bytes, all() and open, then checks that an open which found
// every window makes no later pass.
TEST_F(WorkspacesTest, SavedWindowsGoBackToTheirFramesAfterARestart)
{
    const qint32 mail = app(QStringLiteral("Mail"));
    const quint32 inbox = window(mail, QStringLiteral("Inbox"), Rect(10, 40, 700, 500));
    const quint32 draft = window(mail, QStringLiteral("Draft"), Rect(300, 200, 400, 300));
    const qint32 notes = app(QStringLiteral("Notes"));
    window(notes, QStringLiteral("Hidden away"), Rect(0, 0, 100, 100), true); // minimised: not saved
    const quint32 list = window(notes, QStringLiteral("List"), Rect(800, 100, 300, 600));

    Workspaces::save(QStringLiteral("  Work"), desk);
    const QList<Workspace> saved = Workspaces::all();
    ASSERT_EQ(saved.size(), 1);
    ASSERT_EQ(saved[0].apps.size(), 2);
    // Two windows of Mail and one of Notes; the minimised one is left out. Summing both
    // applications keeps the check free of the order in which they were saved.
    EXPECT_EQ(saved[0].apps[0].windows.size() + saved[0].apps[1].windows.size(), 3);
    // Kept before the windows move, so the bytes put back below describe the old frames.
    const QByteArray written = stored();

    // A restart: another desktop with the same stored list and the windows elsewhere.
    for (quint32 wid : { inbox, draft, list }) {
        moveAway(wid);
    }
    store(written);
    Workspaces::open(Workspaces::all().value(0), desk);
    EXPECT_EQ(frameOf(inbox), Rect(10, 40, 700, 500));
    EXPECT_EQ(frameOf(draft), Rect(300, 200, 400, 300));
    EXPECT_EQ(frameOf(list), Rect(800, 100, 300, 600));
    // Everything was there: one pass, no retry.
    moveAway(inbox);
    // Long enough for later passes to run, had any been queued: a second pass would put the inbox
    // back at (10, 40) and raise the count to 2.
    sim.scheduler().advance(2);
    EXPECT_EQ(frameOf(inbox).origin, (Point { 1, 2 }));
    EXPECT_EQ(refreshes, 1);
}

// The saved application is not running at first, so open launches it and later passes wait for its
// window.
TEST_F(WorkspacesTest, AnApplicationLaunchedByTheWorkspaceGetsItsWindowWhenItAppears)
{
    // The catalogue has to know the bundle before open can launch it; the next test leaves its
    // absent application out and sees no launch.
    sim.catalogue().add({ QStringLiteral("/Applications/Mail.app"), QStringLiteral("Mail"),
        QStringLiteral("com.example.Mail") });
    const Workspace ws { QStringLiteral("Mail"),
        { { QStringLiteral("/Applications/Mail.app"), QStringLiteral("com.example.Mail"),
            QStringLiteral("Mail"), { { 50, 60, 500, 400 } } } } };
    Workspaces::open(ws, desk);
    EXPECT_EQ(sim.catalogue().launched(), QStringList { QStringLiteral("/Applications/Mail.app") });
    sim.scheduler().advance(1.6); // two more passes find nothing
    // Launching added a process to the simulated world but no window. The last process in the list
    // is taken as the launched one and is given a window by hand.
    const QList<qint32> running = sim.world().apps();
    ASSERT_FALSE(running.isEmpty());
    // Created minimised and with another frame, so the next pass has two things to do: bring the
    // window out and place it.
    const quint32 late = window(running.last(), QStringLiteral("Inbox"), Rect(0, 0, 100, 100), true);
    // The 1.6 seconds above covered two passes, so 0.8 more brings the third, the first that can
    // see the window.
    sim.scheduler().advance(0.8);
    EXPECT_EQ(frameOf(late), Rect(50, 60, 500, 400));
    EXPECT_FALSE(sim.world().window(late)->minimized);
    const int passes = refreshes;
    sim.scheduler().advance(5);
    EXPECT_EQ(refreshes, passes); // all there: the passes stopped
}

// Mail has one saved frame for two open windows, and Gone can't be found. The first listed window
// takes the frame, the other stays, and the passes run to their limit.
TEST_F(WorkspacesTest, AMissingApplicationKeepsThePassesGoingToTheLastAndExtraWindowsStay)
{
    const qint32 mail = app(QStringLiteral("Mail"), std::nullopt);
    const quint32 first = window(mail, QStringLiteral("One"));
    const quint32 second = window(mail, QStringLiteral("Two"));
    // The manager's order decides which window gets the single saved frame, so the test reads that
    // order instead of assuming the order of creation.
    const QList<WinItemRef> order = manager->listWindows(true);
    // The list identifies windows by accessibility element and the simulated world by window
    // number; the element's id links the two.
    const quint32 firstInList
        = order.first()->el.id == sim.world().window(first)->element.id ? first : second;
    const quint32 secondInList = firstInList == first ? second : first;
    // Read before the open, so the later comparison shows that the extra window kept its frame.
    const Rect untouched = frameOf(secondInList);
    const Workspace ws { QStringLiteral("W"),
        { // matched by its path alone: no identifier saved
            { QStringLiteral("/Applications/Mail.app"), std::nullopt, QStringLiteral("Mail"),
                { { 5, 6, 300, 200 } } },
            { QStringLiteral("/Applications/Gone.app"), QStringLiteral("com.example.Gone"),
                QStringLiteral("Gone"), { { 0, 0, 10, 10 } } } } };
    Workspaces::open(ws, desk);
    EXPECT_EQ(frameOf(firstInList), Rect(5, 6, 300, 200));
    EXPECT_EQ(frameOf(secondInList), untouched);
    sim.scheduler().advance(20);
    // The pass made by open itself counts as the first of the 15. Twenty seconds is more than the
    // other 14 need: at 0.8 seconds apart they take 11.2.
    EXPECT_EQ(refreshes, 15);
    EXPECT_TRUE(sim.catalogue().launched().isEmpty());
}

// Saving compares names without regard to case, while removing wants the exact name.
TEST_F(WorkspacesTest, SavingReplacesNamesIgnoringCaseAndDeletingMatchesExactly)
{
    auto names = [] {
        QStringList out;
        for (const Workspace& ws : Workspaces::all()) {
            out.append(ws.name);
        }
        return out;
    };
    // setAll keeps names that differ only in case, which sets up two entries for one save to
    // replace.
    Workspaces::setAll(
        { { QStringLiteral("work"), {} }, { QStringLiteral("Home"), {} }, { QStringLiteral("WORK"), {} } });
    Workspaces::save(QStringLiteral("Work"), desk);
    // Both "work" and "WORK" went and the new entry was added at the end, hence Home first.
    EXPECT_EQ(names(), QStringList({ "Home", "Work" }));
    // Differs from the stored "Work" in case, so nothing is removed.
    Workspaces::remove(QStringLiteral("work"));
    EXPECT_EQ(names(), QStringList({ "Home", "Work" }));
    Workspaces::remove(QStringLiteral("Work"));
    EXPECT_EQ(names(), QStringList({ "Home" }));
    // The switch lives under a key of its own.
    Settings::setWorkspaces(false);
    EXPECT_EQ(names(), QStringList({ "Home" }));
}

// Decoding drops a damaged entry by itself and keeps its neighbours; the next save sets the old
// bytes aside before it writes.
TEST_F(WorkspacesTest, OneDamagedEntryLosesNothing)
{
    // The middle entry has text where a number belongs and lacks the other window values. The last
    // one has its keys in another order plus an unknown key, and neither of these stops it from
    // being read.
    const QByteArray damaged
        = R"([{"name":"Good","apps":[]},)"
          R"({"name":"Bad","apps":[{"path":"/Applications/X.app","windows":[{"x":"one"}]}]},)"
          R"({"apps":[],"name":"Also good","extra":1}])";
    store(damaged);
    QStringList names;
    for (const Workspace& ws : Workspaces::all()) {
        names.append(ws.name);
    }
    EXPECT_EQ(names, QStringList({ "Good", "Also good" }));
    EXPECT_EQ(stored(), damaged); // reading writes nothing

    Workspaces::save(QStringLiteral("New"), desk);
    // Two readable entries and the new one. The written list no longer holds "Bad", which is why
    // the former bytes must survive under unreadableKey.
    EXPECT_EQ(Workspaces::all().size(), 3);
    EXPECT_EQ(sim.defaults().object(Workspaces::unreadableKey)->asData(), damaged);
}

TEST_F(WorkspacesTest, AValueThatIsNoListReadsAsNoWorkspaces)
{
    // Three ways to be no list: JSON with an object at the top, bytes that are no JSON, and a
    // string value whose text would parse but which isn't data.
    for (const plist::Value& value : { plist::Value(QByteArray("{\"name\":1}")),
             plist::Value(QByteArray("not json")), plist::Value(QStringLiteral("[]")) }) {
        sim.defaults().set(Workspaces::key, value);
        EXPECT_TRUE(Workspaces::all().isEmpty());
        // The caller owns the returned menu, so each round of the loop frees its own.
        std::unique_ptr<QMenu> menu(Workspaces::submenu());
        ASSERT_GE(menu->actions().size(), 1);
        EXPECT_EQ(menu->actions()[0]->text(), QStringLiteral("No workspaces yet"));
        EXPECT_FALSE(menu->actions()[0]->isEnabled());
    }
    // Saving works over an unusable value too; the string from the last round is still stored
    // here.
    Workspaces::save(QStringLiteral("Only"), desk);
    EXPECT_EQ(Workspaces::all().size(), 1);
}

TEST_F(WorkspacesTest, TheSubmenuListsOpensAndDeletes)
{
    // Listed twice in "Pair & co" below only to reach a count of two; the menu counts entries, not
    // distinct applications.
    const SavedApp one { QStringLiteral("/Applications/A.app"), std::nullopt, QStringLiteral("A"), {} };
    Workspaces::setAll({ { QStringLiteral("Solo"), { one } }, { QStringLiteral("Pair & co"), { one, one } },
        { QStringLiteral("Empty"), {} } });
    std::unique_ptr<QMenu> menu(Workspaces::submenu());
    QStringList texts;
    for (QAction* a : menu->actions()) {
        texts.append(a->isSeparator() ? QStringLiteral("---") : a->text());
    }
    EXPECT_EQ(texts,
        QStringList({ "Solo   (1 app)", "Pair & co   (2 apps)", "Empty   (0 apps)", "---",
            "Save current windows as a workspace…", "Delete" }));
    // The delete entries sit in a submenu of the last action, in the order of the stored list, so
    // index 1 is "Pair & co".
    QMenu* deleting = menu->actions().last()->menu();
    ASSERT_TRUE(deleting);
    ASSERT_EQ(deleting->actions().size(), 3);
    deleting->actions()[1]->trigger();
    ASSERT_EQ(Workspaces::all().size(), 2);
    EXPECT_EQ(Workspaces::all()[1].name, QStringLiteral("Empty"));
}

// The name is asked for once the menu has closed and its click has been handled, not inside that
// click: the dialog's loop would run on the menu's stack while the closed menu goes.
TEST_F(WorkspacesTest, TheNameIsAskedForOnceTheMenuHasClosed)
{
    // The QPointer turns null when the menu is destroyed, which lets the end of the test prove
    // that the closed menu was freed.
    const QPointer<QMenu> menu = Workspaces::submenu();
    showContextMenu(menu, QPoint(100, 100));
    ASSERT_TRUE(menu && menu->isVisible());
    QAction* save = nullptr;
    for (QAction* a : menu->actions()) {
        if (a->text() == QStringLiteral("Save current windows as a workspace…")) {
            save = a;
        }
    }
    ASSERT_TRUE(save);
    bool clicking = false;
    int asked = 0;
    QTimer answer;
    // The dialog runs an event loop of its own, so the code below can't answer it. This timer
    // fires inside that loop, records the state at that moment and rejects the dialog.
    QObject::connect(&answer, &QTimer::timeout, [&] {
        if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            ++asked;
            EXPECT_FALSE(clicking) << "asked inside the menu's click";
            EXPECT_FALSE(menu && menu->isVisible()) << "asked while the menu shows";
            dialog->reject();
        }
    });
    answer.start(5);
    // True just while mouseClick runs. A dialog opened within the click would block there, and the
    // timer would find the flag still set.
    clicking = true;
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(save).center());
    clicking = false;
    // Limits the wait to ten seconds, so a prompt that doesn't come fails the count below instead
    // of hanging the run.
    const QDeadlineTimer until(10000);
    while (asked == 0 && !until.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    answer.stop();
    EXPECT_EQ(asked, 1);
    // Lets events left by the dialog run and then flushes deferred deletions, since the menu may
    // still be waiting for its own.
    QCoreApplication::processEvents();
    flushDeletes();
    EXPECT_TRUE(menu.isNull()) << "the closed menu stays behind";
    EXPECT_TRUE(Workspaces::all().isEmpty()) << "cancelled: nothing saved";
}

// A name with nothing left after trimming gives nullopt rather than an empty string; spaces
// between words stay.
TEST(WorkspacePrompt, NamesAreTrimmedOfSpacesAndTabsOnly)
{
    EXPECT_EQ(Workspaces::promptedName(QStringLiteral("  Work \t")), QStringLiteral("Work"));
    EXPECT_EQ(Workspaces::promptedName(QStringLiteral(" \t ")), std::nullopt);
    EXPECT_EQ(Workspaces::promptedName(QString()), std::nullopt);
    EXPECT_EQ(Workspaces::promptedName(QStringLiteral("Two words")), QStringLiteral("Two words"));
}

// Encodes and decodes a list with a fractional coordinate, an application without an identifier
// and one without windows, and expects an equal list back.
TEST(WorkspaceFormat, WritesTheKeysItReads)
{
    const QList<Workspace> list { { QStringLiteral("W"),
        { { QStringLiteral("/a.app"), QStringLiteral("id.a"), QStringLiteral("A"), { { 1.5, 2, 3, 4 } } },
            { QStringLiteral("/b.app"), std::nullopt, QStringLiteral("B"), {} } } } };
    const QByteArray json = Workspaces::encode(list);
    // An absent identifier leaves its key out instead of writing null, so the key occurs once for
    // the two applications.
    EXPECT_FALSE(json.contains("bundleID\":null"));
    EXPECT_EQ(json.count("bundleID"), 1);
    // Starts false, so the final check passes only if decode sets it.
    bool complete = false;
    EXPECT_EQ(Workspaces::decode(json, &complete), list);
    EXPECT_TRUE(complete);
}

} // namespace
