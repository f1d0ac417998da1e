/*
 * Runs the address bar against a simulated desktop and checks what its view shows and what the
 * file manager is asked to do. Placement comes first, as plain arithmetic on rectangles. The later
 * tests build a bar over simulated ports with a recording view, change windows, settings,
 * clipboard or notifications, and let simulated time pass before they look. That order matters: a
 * new folder in the file manager reaches the bar at a half-second tick, so a check made before the
 * tick still sees the earlier folder. Three tests also put a real AddressPanel on the bar to
 * exercise its Qt widgets.
 */
#include "file_manager_fixture.h"
#include "main/core/settings.h"
#include "main/filemanager/address_bar.h"
#include "main/filemanager/address_panel.h"
#include "main/filemanager/address_placement.h"
#include "main/filemanager/file_manager_setup.h"
#include "platform/port/synthetic_keys.h"
#include "platform/sim/sim_desktop.h"

#include <QAbstractButton>
#include <QAction>
#include <QContextMenuEvent>
#include <QFileInfo>
#include <QMenu>
#include <QPointer>
#include <QTest>

namespace {

// Keeps each key press in the order it came instead of passing it on, so a test can check both the
// press and the moment it was made.
class RecordingKeys : public SyntheticKeys {
public:
    void press(quint16 keyCode, quint64 modifiers) override { presses.append({ keyCode, modifiers }); }
    QList<std::pair<quint16, quint64>> presses;
};

// Member order carries the lifetimes: `bar` is declared after `home`, `sim` and `keys`, so it is
// destroyed before the things it points to. `view` is a bare pointer to an object the bar's side
// owns, valid only while that owner keeps it.
class AddressBarTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        sim.install();
        // The switch is reached through static calls and some tests turn it off, so every test
        // starts by turning it on.
        Settings::setAddressBar(true);
    }

    // The bar over the simulated desktop, its panel a recording one.
    void makeBar(bool testHook = false)
    {
        // The setting is written before the bar is built and started, so it is already in place
        // whenever the bar reads it.
        if (testHook) {
            sim.defaults().set(QStringLiteral("addressBarTestHook"), true);
        }
        // All ports come from the simulation except the keys, which are swapped for the recorder
        // before the bar is constructed.
        AddressBar::Ports ports = AddressBar::Ports::of(sim.platform());
        ports.keys = &keys;
        // The pointer is noted before ownership goes to the caller. Until the bar calls this
        // factory `view` stays null, which is why shown() tests it and some tests assert it first.
        bar = std::make_unique<AddressBar>(ports, [this](AddressBar&) {
            auto v = std::make_unique<RecordingView>();
            view = v.get();
            return v;
        });
        bar->start();
        // Runs the work that is already due without moving the clock, so a test starts at time
        // zero with the first file manager question asked.
        sim.scheduler().runPending();
    }

    QStringList shown() const { return view ? view->shown() : QStringList(); }

    TempHome home;
    SimDesktop sim;
    RecordingKeys keys;
    std::unique_ptr<AddressBar> bar;
    RecordingView* view = nullptr;
};

} // namespace

// The bar starts 12 points after the menus and ends 10 before the right limit. In the first case
// that is 400 + 12 = 412 and 1100 - 10 - 412 = 678. Its height is the menu bar's less 6, at most
// 24, and it is centred: a 24-point bar gives 18 at 876 + 3 = 879, and a 38-point one gives 24 at
// 862 + 7 = 869. Under 220 points of width there is no bar, and above 680 it is cut to 680.
TEST(AddressPlacementTest, TheBarFillsTheFreeStretchOfTheMenuBar)
{
    struct Case {
        const char* name;
        double screenWidth;
        double menuBar;
        double menusEnd;
        std::optional<double> notch;
        QList<GlobalMenuBar::StatusItem> items;
        std::optional<Rect> expected; // interface coordinates on a 900-point-high screen
    } cases[] = {
        { "between the menus and the first status item", 1440, 24, 400, {},
            { { 1100, 0, 30 }, { 1300, 0, 30 } }, Rect(412, 879, 678, 18) },
        { "exactly 220 points", 1440, 24, 400, {}, { { 642, 0, 30 } }, Rect(412, 879, 220, 18) },
        { "219.5 points hide", 1440, 24, 400, {}, { { 641.5, 0, 30 } }, std::nullopt },
        { "never wider than 680", 2560, 24, 100, {}, { { 2000, 0, 30 } }, Rect(112, 879, 680, 18) },
        { "a notch: 24 high, up to the notch", 1512, 38, 396, 662, {}, Rect(408, 869, 244, 24) },
        { "no status item: 300 from the right", 1440, 24, 400, {}, {}, Rect(412, 879, 680, 18) },
        { "items outside the stretch are passed over", 1440, 24, 400, {},
            { { 500, 0, 30 }, { 1000, 10, 30 }, { 1000, 0, 500 } }, Rect(412, 879, 680, 18) },
        { "a hidden menu bar hides", 1440, 0, 400, {}, {}, std::nullopt },
        { "a menu bar under 20 points hides", 1440, 19.5, 400, {}, {}, std::nullopt },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Rect screen(0, 0, c.screenWidth, 900);
        const Rect visible(0, 0, c.screenWidth, 900 - c.menuBar);
        // A notch takes the place of the status items as the right limit. In the case of items
        // passed over, counting the one at 500 would leave 78 points and hide the bar, and
        // counting one at 1000 would leave 578, so the full 680 proves that none was taken.
        const double right = c.notch ? *c.notch : AddressPlacement::statusItemsStart(screen, c.items);
        // For a menu bar under 20 points the right limit is fixed at 1100. That leaves 678 points
        // of width, enough for a bar, so an empty result can only come from the menu bar's height.
        const auto got = c.menuBar >= 20 ? AddressPlacement::inMenuBar(screen, visible, c.menusEnd, right)
                                         : AddressPlacement::inMenuBar(screen, visible, c.menusEnd, 1100);
        EXPECT_EQ(got.has_value(), c.expected.has_value());
        // Reads the two values only when both exist; a mismatch in presence has already been
        // reported by the line above.
        if (got && c.expected) {
            EXPECT_EQ(*got, *c.expected)
                << got->x() << "," << got->y() << " " << got->width() << "x" << got->height();
        }
    }
}

// Accessibility coordinates count down from the top of the screen and the result counts up from
// the bottom, hence 900 - 51 - 22 = 827 with a title bar and 900 - 50 = 850 without one. A window
// at the very top would put the bar at 900, off the screen, so it is held at 900 - 24 = 876. The
// width is the window's less 122: 800 gives 678, while 300 would leave 178, and no bar is placed.
TEST(AddressPlacementTest, WithoutAGlobalMenuBarTheBarRidesOnTheWindowTitleBar)
{
    // A window at (100, 50) in Accessibility coordinates, 800 x 600 with a 24-point title bar, on a
    // 900-point-high screen: the bar is 22 high, one point below the window's top edge.
    const auto bar = AddressPlacement::onWindow({ QStringLiteral("Work"), Rect(100, 50, 800, 600), 24 }, 900);
    ASSERT_TRUE(bar);
    EXPECT_EQ(*bar, Rect(128, 900 - 51 - 22, 678, 22));
    // No title bar: just above the window.
    EXPECT_EQ(
        AddressPlacement::onWindow({ QString(), Rect(100, 50, 800, 600), 0 }, 900), Rect(128, 850, 678, 24));
    EXPECT_EQ(
        AddressPlacement::onWindow({ QString(), Rect(100, 0, 800, 600), 0 }, 900), Rect(128, 876, 678, 24));
    // A narrow window leaves no room.
    EXPECT_FALSE(AddressPlacement::onWindow({ QString(), Rect(100, 50, 300, 600), 24 }, 900));
}

// The expected frame follows the placement arithmetic: x is 300 + 12, y is 875 + 3 and the height
// is 25 - 6 = 19. The room of 1100 - 10 - 312 = 778 points is cut to 680.
TEST_F(AddressBarTest, TheBarFollowsTheFrontFolderAndHidesWithTheFileManager)
{
    const quint32 wid = sim.fileManager().openWindow(home / QStringLiteral("Documents/Work"));
    makeBar();
    ASSERT_TRUE(view);
    EXPECT_TRUE(view->visible);
    // The simulated screen: 1440 x 900 with a 25-point menu bar; menus end at 300, a status item at 1100.
    EXPECT_EQ(view->frame(), Rect(312, 878, 680, 19));
    EXPECT_EQ(shown(), QStringList({ "me", "Documents", "Work" }));
    EXPECT_EQ(bar->folder(), home / QStringLiteral("Documents/Work"));
    EXPECT_TRUE(view->upEnabled);
    EXPECT_TRUE(view->newEnabled);

    sim.fileManager().showFolder(home / QStringLiteral("Fotos Übersee/日本"));
    // Nothing tells the bar that the folder changed; it finds out at its next tick, half a second
    // on.
    sim.scheduler().advance(0.5);
    EXPECT_EQ(shown(), QStringList({ "me", "Fotos Übersee", "日本" }));

    sim.fileManager().showFolder(QStringLiteral("/"));
    sim.scheduler().advance(0.5);
    EXPECT_EQ(shown(), QStringList({ "Macintosh HD" }));
    // The root has no parent, so going up is off, yet it is still a known folder and new items
    // stay on offer.
    EXPECT_FALSE(view->upEnabled);
    EXPECT_TRUE(view->newEnabled);

    const qint32 other = sim.world().addApp({ .name = QStringLiteral("Mail") });
    sim.world().setFrontmost(other);
    // Hiding needs no tick: the change of front application is handled by work that is due at
    // once. The same holds for showing the bar again below.
    sim.scheduler().runPending();
    EXPECT_FALSE(view->visible);

    // Lets many ticks' worth of time go by while the bar is hidden, so its return is tested after
    // a real pause and not only after an immediate switch back.
    sim.scheduler().advance(5);
    sim.world().focusWindow(wid);
    sim.world().setFrontmost(sim.fileManager().pid());
    sim.scheduler().runPending();
    EXPECT_TRUE(view->visible);
    // Back in front, it is followed again at every tick.
    sim.fileManager().showFolder(home / QStringLiteral("Documents"));
    sim.scheduler().advance(0.5);
    EXPECT_EQ(shown(), QStringList({ "me", "Documents" }));

    Settings::setAddressBar(false);
    sim.scheduler().advance(0.5);
    EXPECT_FALSE(view->visible);
    // The switch goes back on before the Accessibility permission is taken away, so what keeps the
    // bar hidden at the next tick is the missing permission alone.
    Settings::setAddressBar(true);
    sim.accessibility().setTrusted(false);
    sim.scheduler().advance(0.5);
    EXPECT_FALSE(view->visible);
}

// The places after the home folder are the user's folders the platform names, those that exist, in
// a fixed order; never Qt's, which reads their names blocking.
TEST_F(AddressBarTest, ThePlacesAreTheUserFoldersThePlatformNames)
{
    using K = UserFolders::Kind;
    // Each place takes its title from the last part of its path, so documents set to Docs is
    // listed as "Docs" and music set to a nested folder as "日本". Downloads is not set here and
    // still has to appear, between documents and pictures.
    sim.userFolders().setPath(K::documents, home / QStringLiteral("Docs"));
    sim.userFolders().setPath(K::pictures, home / QStringLiteral("Photos 2024"));
    sim.userFolders().setPath(K::music, home / QStringLiteral("Fotos Übersee/日本"));
    sim.userFolders().setPath(K::videos, home.path()); // the home folder is listed once
    makeBar();
    QStringList listed;
    for (const AddressBar::Place& place : bar->places()) {
        // Places outside the home folder are left out of the comparison. The added slash keeps a
        // neighbour whose name merely begins like the home folder's from counting as inside it.
        if (place.path == home.path() || place.path.startsWith(home.path() + u'/')) {
            listed << place.title + QStringLiteral(" = ") + place.path;
        }
    }
    EXPECT_EQ(listed.join(u'\n'),
        QStringList({ QStringLiteral("me = ") + home.path(),
                        QStringLiteral("Docs = ") + (home / QStringLiteral("Docs")),
                        QStringLiteral("Downloads = ") + (home / QStringLiteral("Downloads")),
                        QStringLiteral("Photos 2024 = ") + (home / QStringLiteral("Photos 2024")),
                        QStringLiteral("日本 = ") + (home / QStringLiteral("Fotos Übersee/日本")) })
            .join(u'\n'));
}

// The count of questions is compared exactly, so one question too many fails as surely as one
// missing. The first is asked while makeBar() runs.
TEST_F(AddressBarTest, TheFileManagerIsAskedOncePerTitleAndAgainEveryThreeSeconds)
{
    sim.fileManager().openWindow(home / QStringLiteral("Documents"));
    makeBar();
    EXPECT_EQ(sim.fileManager().questions(), 1);
    sim.scheduler().advance(3.0);
    EXPECT_EQ(sim.fileManager().questions(), 1);
    // At 3.0 seconds the first answer is still in use; the tick at 3.5 is the first one past the
    // limit and asks again.
    sim.scheduler().advance(0.5);
    EXPECT_EQ(sim.fileManager().questions(), 2);
    // A new title asks at the next tick.
    sim.fileManager().showFolder(home / QStringLiteral("Downloads"));
    sim.scheduler().advance(0.5);
    // Only half a second has passed since the second question, so the third is due to the new
    // title and not to the age of the answer.
    EXPECT_EQ(sim.fileManager().questions(), 3);
    EXPECT_EQ(shown(), QStringList({ "me", "Downloads" }));
}

// Three ways to have no folder: the file manager refuses to answer, it answers with empty text, or
// it has no window. The bar still shows something in each case, but commands that need a folder
// are off when the answer is refused.
TEST_F(AddressBarTest, WithoutAnAnswerTheBarShowsTheWindowTitleAlone)
{
    sim.fileManager().setRefusal(QStringLiteral("-1743 Not authorised to send Apple events"));
    sim.fileManager().openWindow(home / QStringLiteral("Documents"));
    makeBar();
    EXPECT_EQ(shown(), QStringList({ "Documents" }));
    EXPECT_FALSE(view->upEnabled);
    EXPECT_FALSE(view->newEnabled);
    // The refusal text is kept word for word and read through a static call, so it can be fetched
    // without a bar at hand.
    EXPECT_EQ(AddressBar::lastError(), QStringLiteral("-1743 Not authorised to send Apple events"));

    // A window that shows no folder answers the empty text: no folder either.
    sim.fileManager().setRefusal(std::nullopt);
    const quint32 search = sim.fileManager().openWindow(home / QStringLiteral("Docs"));
    sim.fileManager().showNoFolder(search);
    sim.scheduler().advance(0.5);
    EXPECT_EQ(shown(), QStringList({ "Docs" }));
    EXPECT_FALSE(bar->folder());

    // No window at all: the bar says what it stands beside.
    sim.world().closeWindow(search);
    // The Documents window from the start of the test is still open, so closing `search` alone
    // would bring its title back; the loop closes whatever remains.
    for (quint32 w : sim.world().windowsOf(sim.fileManager().pid())) {
        sim.world().closeWindow(w);
    }
    sim.scheduler().advance(0.5);
    EXPECT_EQ(shown(), QStringList({ "File manager" }));
}

TEST_F(AddressBarTest, NavigationDrivesTheFileManager)
{
    sim.fileManager().openWindow(home / QStringLiteral("Documents/Work"));
    makeBar();
    FileManager& fm = *sim.platform().fileManager;
    // Asks the file manager itself and not the bar, so a navigation can be checked before any
    // tick. A failed question becomes the empty string, which equals none of the expected paths.
    auto front = [&] {
        QString error;
        return fm.frontFolder(&error).value_or(QString());
    };

    // Crumbs are counted from zero: in "me, Documents, Work" number 1 is Documents.
    bar->crumbClicked(1); // Documents
    EXPECT_EQ(front(), home / QStringLiteral("Documents"));
    sim.scheduler().advance(0.5);
    EXPECT_EQ(shown(), QStringList({ "me", "Documents" }));

    bar->goUp();
    EXPECT_EQ(front(), home.path());
    // A number beyond the row must be ignored, leaving the front folder where goUp() put it.
    bar->crumbClicked(7); // no such crumb
    EXPECT_EQ(front(), home.path());

    bar->focus();
    EXPECT_TRUE(bar->editing());
    // No tick has run since goUp(), so the field opens with Documents, the folder the bar last
    // learnt, although the file manager already shows the home folder.
    EXPECT_EQ(view->fieldText, home / QStringLiteral("Documents"));
    EXPECT_EQ(bar->fieldTab(QStringLiteral("~/Dow")), QStringLiteral("~/Downloads/"));
    // Documents and Docs both match and share no more than "Doc", so there is nothing to add: no
    // text comes back and the view beeps.
    EXPECT_FALSE(bar->fieldTab(QStringLiteral("~/Doc")));
    EXPECT_EQ(view->beeps, 1);
    // Text that leads nowhere keeps the field open for correction and beeps; only an accepted
    // entry, like the next one, ends the editing.
    EXPECT_FALSE(bar->fieldEnter(QStringLiteral("nosuchfolder-xyz")));
    EXPECT_TRUE(bar->editing());
    EXPECT_EQ(view->beeps, 2);
    EXPECT_TRUE(bar->fieldEnter(QStringLiteral("~/downloads")));
    EXPECT_FALSE(bar->editing());
    EXPECT_EQ(front(), home / QStringLiteral("Downloads"));

    // A file is shown selected in its folder, not opened.
    bar->focus();
    EXPECT_TRUE(bar->fieldEnter(QStringLiteral("~/Doctor.txt")));
    EXPECT_EQ(sim.fileManager().requests().last(),
        QStringLiteral("select %1 %2").arg(home.path(), home / QStringLiteral("Doctor.txt")));

    // The tick lets the bar learn that Downloads is in front. Without it copyAddress() would work
    // from the folder known before.
    sim.scheduler().advance(0.5);
    bar->copyAddress();
    EXPECT_EQ(view->copied, home / QStringLiteral("Downloads"));
    // Pasted text goes through the same reading as typed text: the quotes are dropped and the
    // tilde becomes the home folder.
    bar->pasteAndGo(QStringLiteral("'~/Photos 2024'"));
    EXPECT_EQ(front(), home / QStringLiteral("Photos 2024"));
    const int beeps = view->beeps;
    bar->pasteAndGo(std::nullopt);
    bar->pasteAndGo(QStringLiteral("$HOME"));
    // One beep for a paste without text and one for "$HOME", which is not expanded and names no
    // place.
    EXPECT_EQ(view->beeps, beeps + 2);

    bar->search();
    // The key press is held back for a short time: none is recorded when search() returns, and
    // exactly one is there 0.15 seconds later.
    EXPECT_TRUE(keys.presses.isEmpty());
    sim.scheduler().advance(0.15);
    ASSERT_EQ(keys.presses.size(), 1);
    EXPECT_EQ(keys.presses.front(), std::make_pair(quint16(3), quint64(0x100000)));
}

TEST_F(AddressBarTest, TheTestHookObeysOnlyThisProcess)
{
    const QString docs = home / QStringLiteral("Documents");
    sim.fileManager().openWindow(docs);
    makeBar(true);
    auto& notes = sim.distributedNotifications();
    const QString name = QStringLiteral("malvory.addressbar");

    // The same order is sent twice, with the pending work run in between, so the second finds "New
    // Folder" taken and has to make "New Folder 2".
    notes.post(name, QStringLiteral("new:folder"));
    sim.scheduler().runPending();
    notes.post(name, QStringLiteral("new:folder"));
    sim.scheduler().runPending();
    EXPECT_TRUE(QFileInfo(docs + QStringLiteral("/New Folder")).isDir());
    EXPECT_TRUE(QFileInfo(docs + QStringLiteral("/New Folder 2")).isDir());
    // `%1` stands twice in the pattern, first for the folder and then as the start of the new
    // item's path.
    EXPECT_EQ(sim.fileManager().requests().last(), QStringLiteral("select %1 %1/New Folder 2").arg(docs));

    // Another program of the session cannot drive the bar.
    notes.postFromOtherProgram(name, QStringLiteral("new:folder"));
    notes.postFromOtherProgram(name, QStringLiteral("go:/"));
    sim.scheduler().runPending();
    // "New Folder 3" is the name the next accepted order would create, so its absence shows that
    // the foreign one was ignored. The unchanged folder of the window shows the same for "go:/".
    EXPECT_FALSE(QFileInfo::exists(docs + QStringLiteral("/New Folder 3")));
    EXPECT_EQ(sim.fileManager().folderOf(sim.world().windowsOf(sim.fileManager().pid()).front()), docs);

    // The name after "go:" is relative and is looked up in the front folder, here Documents.
    notes.post(name, QStringLiteral("go:Work"));
    sim.scheduler().advance(0.5);
    EXPECT_EQ(shown(), QStringList({ "me", "Documents", "Work" }));
    notes.post(name, QStringLiteral("up"));
    sim.scheduler().advance(0.5);
    EXPECT_EQ(shown(), QStringList({ "me", "Documents" }));
    notes.post(name, QStringLiteral("refresh"));
    notes.post(name, QStringLiteral("new:spreadsheet"));
    sim.scheduler().runPending();
    // An unknown kind after "new:" sends no request at all, so the refresh sent before it is still
    // the last one recorded.
    EXPECT_EQ(sim.fileManager().requests().last(), QStringLiteral("update ") + docs);

    // With the bar switched off the hook does nothing.
    Settings::setAddressBar(false);
    notes.post(name, QStringLiteral("new:folder"));
    sim.scheduler().runPending();
    EXPECT_FALSE(QFileInfo::exists(docs + QStringLiteral("/New Folder 3")));
}

TEST_F(AddressBarTest, WithoutTheHookSettingNotificationsDoNothing)
{
    sim.fileManager().openWindow(home / QStringLiteral("Documents"));
    makeBar(false);
    // Without the setting the bar does not even listen for the name. The order posted afterwards
    // checks the effect as well as the subscription.
    EXPECT_FALSE(
        sim.distributedNotifications().observedNames().contains(QStringLiteral("malvory.addressbar")));
    sim.distributedNotifications().post(QStringLiteral("malvory.addressbar"), QStringLiteral("new:folder"));
    sim.scheduler().runPending();
    EXPECT_FALSE(QFileInfo::exists(home / QStringLiteral("Documents/New Folder")));
}

TEST_F(AddressBarTest, ThePanelShowsNamesAsPlainTextAndForwardsClicks)
{
    // The name holds an ampersand and a tag, both of which Qt can treat specially in a label.
    const QString odd = home / QStringLiteral("R&D <b>x");
    QDir().mkpath(odd + QStringLiteral("/Work"));
    sim.fileManager().openWindow(odd + QStringLiteral("/Work"));
    makeBar();
    AddressPanel panel(*bar);
    // The row was worked out for the recording view; handing it to a real panel puts the same
    // crumbs on real buttons.
    panel.showCrumbs(view->row);
    panel.show();
    QList<QAbstractButton*> buttons = panel.crumbs()->findChildren<QAbstractButton*>();
    ASSERT_EQ(buttons.size(), 3);
    // In a Qt button text a single "&" marks a shortcut letter and is not drawn, so it has to be
    // doubled to appear. The tag stays as typed.
    EXPECT_EQ(buttons[1]->text(), QStringLiteral("R&&D <b>x"));
    QTest::mouseClick(buttons[1], Qt::LeftButton);
    QString error;
    EXPECT_EQ(sim.platform().fileManager->frontFolder(&error), odd);
}

TEST_F(AddressBarTest, PasteAndGoReadsTheClipboardWithoutWaitingForItsOwner)
{
    struct Case {
        const char* name;
        QList<QPair<QString, QByteArray>> offered;
        std::optional<QString> pasted;
    } cases[] = {
        { "text", { { "text/plain;charset=utf-8", "~/Docs" } }, QStringLiteral("~/Docs") },
        { "text of another program's kind", { { "text/plain", "/tmp" } }, QStringLiteral("/tmp") },
        { "empty text", { { "text/plain;charset=utf-8", "" } }, std::nullopt },
        { "a picture alone", { { "image/png", "\x89PNG" } }, std::nullopt },
        { "more than a path could be",
            { { "text/plain;charset=utf-8", QByteArray(AddressBar::pastedTextLimit + 1, 'a') } },
            std::nullopt },
    };
    makeBar();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim.clipboard().offer(c.offered);
        // Two layers on purpose: the outer optional tells whether the callback has run, the inner
        // one whether it brought text. Without the outer layer "no answer yet" and "nothing to
        // paste" would look alike.
        std::optional<std::optional<QString>> read;
        bar->readPasted([&](const std::optional<QString>& text) { read = text; });
        ASSERT_TRUE(read);
        EXPECT_EQ(*read, c.pasted);
    }

    // An owner that never answers: the read gives up with nothing.
    sim.clipboard().holdAnswers(true);
    std::optional<std::optional<QString>> read;
    bar->readPasted([&](const std::optional<QString>& text) { read = text; });
    EXPECT_FALSE(read);
    // Dropping the held question must still run the callback, with nothing in it; a caller left
    // waiting would never finish its paste.
    sim.clipboard().dropHeld();
    ASSERT_TRUE(read);
    EXPECT_EQ(*read, std::nullopt);
}

TEST_F(AddressBarTest, PasteAndGoIsOfferedOnceTheClipboardAnswersWithText)
{
    sim.fileManager().openWindow(home / QStringLiteral("Documents/Work"));
    makeBar();
    AddressPanel panel(*bar);
    sim.clipboard().offer({ { QStringLiteral("text/plain;charset=utf-8"), "~/Downloads" } });
    sim.clipboard().holdAnswers(true);
    // Sends the event straight to the panel and takes the first QMenu among its children. An
    // earlier menu therefore has to be deleted, not just closed, before this is called again.
    auto openMenu = [&] {
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5), QPoint(5, 5));
        QCoreApplication::sendEvent(&panel, &event);
        QMenu* menu = panel.findChild<QMenu*>();
        return menu && menu->isVisible() ? menu : nullptr;
    };
    auto pasteItem = [](QMenu* menu) -> QAction* {
        for (QAction* a : menu->actions()) {
            if (a->text() == QStringLiteral("Paste and Go")) {
                return a;
            }
        }
        return nullptr;
    };

    QPointer<QMenu> menu = openMenu();
    ASSERT_TRUE(menu);
    QAction* paste = pasteItem(menu);
    ASSERT_TRUE(paste);
    EXPECT_FALSE(paste->isEnabled()) << "the owner has not answered yet";
    sim.clipboard().answerHeld();
    ASSERT_TRUE(paste->isEnabled());
    // Answers are still being held at this point, so the action has to use the text that came with
    // the answer and cannot ask the clipboard afresh.
    paste->trigger();
    QString error;
    EXPECT_EQ(sim.platform().fileManager->frontFolder(&error), home / QStringLiteral("Downloads"));
    menu->close();
    // No event loop runs in this test, so the menu's deferred deletion has to be carried out by
    // hand before the QPointer can turn null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(menu.isNull()) << "a closed menu deletes itself";

    // An answer that comes after the menu is gone is dropped.
    menu = openMenu();
    ASSERT_TRUE(menu);
    EXPECT_FALSE(pasteItem(menu)->isEnabled());
    menu->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(menu.isNull());
    // The callback now runs with the menu and its Paste action already deleted, so it must not
    // touch either of them.
    sim.clipboard().answerHeld();
    EXPECT_EQ(sim.platform().fileManager->frontFolder(&error), home / QStringLiteral("Downloads"));
}

TEST_F(AddressBarTest, ThePathFieldPastesOnceTheClipboardAnswers)
{
    sim.fileManager().openWindow(home / QStringLiteral("Documents"));
    makeBar();
    AddressPanel panel(*bar);
    // Editing starts with the whole text selected, which is why the paste below replaces "/old"
    // and does not add to it.
    panel.beginEditing(QStringLiteral("/old"));
    AddressField* field = panel.field();
    sim.clipboard().offer({ { QStringLiteral("text/plain;charset=utf-8"), "~/Docs" } });
    sim.clipboard().holdAnswers(true);

    QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(field->text(), QStringLiteral("/old")) << "the owner has not answered yet";
    sim.clipboard().answerHeld();
    EXPECT_EQ(field->text(), QStringLiteral("~/Docs")) << "the pasted text takes the selection's place";

    // The field's own menu: Paste is off until the owner answers.
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(2, 2), QPoint(2, 2));
    QCoreApplication::sendEvent(field, &event);
    QPointer<QMenu> menu = field->findChild<QMenu*>();
    ASSERT_TRUE(menu && menu->isVisible());
    QAction* paste = nullptr;
    for (QAction* a : menu->actions()) {
        // The label is compared through QLineEdit's own translation, ampersand included, so the
        // item is found whatever language Qt shows.
        if (a->text() == QLineEdit::tr("&Paste")) {
            paste = a;
        }
    }
    ASSERT_TRUE(paste);
    // The earlier answer does not count here: opening the menu asks the clipboard anew.
    EXPECT_FALSE(paste->isEnabled());
    sim.clipboard().offer({ { QStringLiteral("text/plain;charset=utf-8"), "/tmp" } });
    sim.clipboard().answerHeld();
    ASSERT_TRUE(paste->isEnabled());
    // The selection makes "/tmp" take the place of the whole text; without one it would be
    // inserted into "~/Docs".
    field->selectAll();
    paste->trigger();
    EXPECT_EQ(field->text(), QStringLiteral("/tmp"));
    menu->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(menu.isNull());
}

// A window whose title names its folder only (Thunar's default) could show any folder of that
// name: the bar shows the title alone, acts on no folder, and offers the set-up that puts the whole
// path in the titles; once that has run the offer goes.
TEST_F(AddressBarTest, ATitleThatNamesTheFolderOnlyShowsNoCrumbsAndOffersFullPaths)
{
    // The folder lies beside the home folder and shares the name Documents with one inside it, so
    // the title alone cannot tell the two apart. cleanPath() removes the "..", as the path is
    // later compared as text.
    const QString elsewhere = QDir::cleanPath(home / QStringLiteral("../elsewhere/Documents"));
    ASSERT_TRUE(QDir().mkpath(elsewhere));
    sim.fileManager().setTitlesNameFolderOnly(true);
    sim.fileManager().openWindow(elsewhere);
    makeBar();
    sim.scheduler().advance(0.5);
    ASSERT_TRUE(view);
    EXPECT_EQ(shown(), QStringList { QStringLiteral("Documents") });
    EXPECT_TRUE(view->row.crumbs.isEmpty());
    EXPECT_TRUE(view->row.offerFullPaths);
    EXPECT_FALSE(bar->folder());
    EXPECT_FALSE(view->upEnabled);
    EXPECT_FALSE(view->newEnabled);
    // With no folder known there is no address to copy, and the view's clipboard slot must stay
    // unset and not receive the bare title.
    bar->copyAddress();
    EXPECT_FALSE(view->copied.has_value());

    bar->setUpFullPaths();
    sim.scheduler().advance(10);
    EXPECT_EQ(sim.fileManager().restarts(), 1);
    EXPECT_TRUE(FileManagerSetup::shared().hasBackup());

    // The file manager back with the path in its titles: the crumbs of the folder itself, no offer.
    sim.fileManager().setTitlesNameFolderOnly(false);
    sim.fileManager().openWindow(elsewhere);
    sim.scheduler().advance(1);
    EXPECT_EQ(bar->folder(), elsewhere);
    EXPECT_FALSE(view->row.offerFullPaths);
    // value() gives an empty crumb when the index is out of range, so an empty row fails the
    // comparison and does not stop the program.
    EXPECT_EQ(view->row.crumbs.value(view->row.crumbs.size() - 1).path, elsewhere);
    // A title that names the folder only again: no offer once the set-up has run.
    sim.fileManager().setTitlesNameFolderOnly(true);
    sim.fileManager().openWindow(home / QStringLiteral("Downloads"));
    sim.scheduler().advance(1);
    EXPECT_EQ(shown(), QStringList { QStringLiteral("Downloads") });
    EXPECT_FALSE(view->row.offerFullPaths);
}
