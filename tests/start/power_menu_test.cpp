/*
 * Builds power menus against a simulated desktop and checks their rows, what a click on a row
 * does, and how rows follow changes in what the machine offers. The fixture wires the menu's
 * callbacks to its own counters and flags, and the simulator records launches and power commands,
 * so nothing real is started or shut down. Entries that ask for confirmation post their question
 * instead of asking inside the click, so those tests must deliver posted events before they look
 * at the result. A replaced ask callback gives the user's answer.
 */
#include "main/core/settings.h"
#include "main/core/tracking_hold.h"
#include "main/input/key_remap.h"
#include "main/start/power_menu.h"
#include "main/start/shortcuts_window.h"
#include "main/start/start_button.h"
#include "main/start/start_controller.h"
#include "platform/sim/sim_desktop.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

namespace {

// SetUp adds these to the simulated catalogue; a utility left out of the list would not be
// installed, and its row would be missing from the menu.
const UtilityApp everyUtility[]
    = { UtilityApp::activityMonitor, UtilityApp::terminal, UtilityApp::diskUtility, UtilityApp::console,
          UtilityApp::systemInformation, UtilityApp::systemSettings, UtilityApp::fileManager };

// The power menu on a simulated desktop with every system tool installed and every tool wired.
class PowerMenuTest : public ::testing::Test {
protected:
    // Installs the simulator, fills its catalogue and points the menu's callbacks at the fixture's
    // fields, which the tests then read.
    void SetUp() override
    {
        sim.install();
        for (UtilityApp app : everyUtility) {
            const QString path = SimUtilityApps::path(app);
            // The display name is the last section of the path without its final four characters,
            // the length of ".app".
            sim.catalogue().add({ path, path.section('/', -1).chopped(4), QString() });
        }
        menu.tools.openRun = [this] { opened << "run"; };
        menu.tools.openTaskManager = [this] { opened << "task manager"; };
        // Reading and toggling share one flag, so a test can set the state before the menu is made
        // and see the effect of a click afterwards.
        menu.tools.awakeIsOn = [this] { return awake; };
        menu.tools.toggleAwake = [this] { awake = !awake; };
        menu.terminate = [this] { ++terminated; };
    }

    // The menu as the user reads it: titles, "-" for a separator, a submenu's title with " >".
    QStringList read()
    {
        // The menu comes back without an owner, so the unique_ptr frees it once the titles are
        // read.
        std::unique_ptr<QMenu> shown(menu.make());
        QStringList out;
        for (QAction* a : shown->actions()) {
            // Separators are told apart first, since they are actions too and would otherwise read
            // as rows with their own text.
            out << (a->isSeparator() ? QStringLiteral("-") : a->menu() ? a->text() + " >" : a->text());
        }
        return out;
    }
    QAction* find(QMenu& m, const QString& title)
    {
        for (QAction* a : m.actions()) {
            if (a->text() == title) {
                return a;
            }
        }
        // The missing title is recorded as a failure and null is returned, so a caller that goes
        // on after a miss has to check the pointer.
        ADD_FAILURE() << "no entry " << title.toStdString();
        return nullptr;
    }

    // Declared before the menu, which is given pointers to its parts: members are destroyed in
    // reverse order, so the simulator outlives the menu.
    SimDesktop sim;
    PowerMenu menu { &sim.sessionPower(), &sim.utilityApps(), &sim.catalogue() };
    QStringList opened;
    bool awake = false;
    int terminated = 0;
};

// The power menu showing now, if any.
QMenu* shownPowerMenu()
{
    // Menus opened by the buttons are not handed to the test, so they are looked up among the
    // top-level windows. "Keyboard Shortcuts" serves as the mark because that row is present even
    // in a menu made without system tools or power commands.
    for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* menu = qobject_cast<QMenu*>(w);
        if (menu && menu->isVisible()) {
            for (QAction* a : menu->actions()) {
                if (a->text() == "Keyboard Shortcuts") {
                    return menu;
                }
            }
        }
    }
    return nullptr;
}

} // namespace

// Uses the menus that the two buttons make themselves, not the fixture's own; the fixture supplies
// the simulated desktop beneath them.
TEST_F(PowerMenuTest, StartButtonsRightClickAndStartsPowerButtonShowIt)
{
    StartButton button;
    button.resize(40, 40);
    button.show();
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_FALSE(shownPowerMenu()) << "a left click is the button's own";
    QTest::mouseClick(&button, Qt::RightButton);
    QMenu* menu = shownPowerMenu();
    ASSERT_TRUE(menu);
    menu->close();
    // A closed menu is deleted by a deferred event, which has to be delivered explicitly because
    // no event loop is running here.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(shownPowerMenu());

    StartController start;
    start.panel()->show();
    start.panel()->powerButton()->click();
    menu = shownPowerMenu();
    ASSERT_TRUE(menu);
    // No row may be highlighted in advance when the menu opens from a click.
    EXPECT_EQ(menu->activeAction(), nullptr);
    menu->close();
    start.close();
}

// Pins the whole order three times: with everything available, with several entries gone, and for
// a menu given no ports.
TEST_F(PowerMenuTest, EveryEntryInOrder)
{
    EXPECT_EQ(read(),
        QStringList({ "System monitor (Task Manager)", "Terminal", "Disk Utility", "Console (event logs)",
            "System Information", "-", "System Settings", "File manager", "-", "Keyboard Shortcuts", "Run…",
            "Task Manager", "Workspaces >", "-", "Always on (no sleep)", "Keyboard layout >",
            "Malvory Settings…", "Quit Malvory", "-", "Lock Screen", "Sleep", "Log Out…", "Restart…",
            "Shut Down…" }));

    // Switched-off tools, a tool with nothing behind it and a missing system tool are left out; so is a
    // power command the machine does not offer. The update offer follows the layouts.
    Settings::setRunDialog(false);
    Settings::setWorkspaces(false);
    menu.tools.openTaskManager = nullptr;
    sim.catalogue().remove(SimUtilityApps::path(UtilityApp::diskUtility));
    // With the file manager gone as well, this group is empty, and its separator must go too: a
    // single "-" is expected between System Information and Keyboard Shortcuts.
    sim.catalogue().remove(SimUtilityApps::path(UtilityApp::systemSettings));
    sim.catalogue().remove(SimUtilityApps::path(UtilityApp::fileManager));
    sim.sessionPower().setOffered(PowerAction::sleep, false);
    // The action is created under the parent passed in, which then owns and deletes it.
    menu.tools.updateItem = [](QObject* parent) { return new QAction("Install version 9", parent); };
    EXPECT_EQ(read(),
        QStringList({ "System monitor (Task Manager)", "Terminal", "Console (event logs)",
            "System Information", "-", "Keyboard Shortcuts", "-", "Always on (no sleep)", "Keyboard layout >",
            "Install version 9", "Malvory Settings…", "Quit Malvory", "-", "Lock Screen", "Log Out…",
            "Restart…", "Shut Down…" }));

    // No system tools and no power commands: the menu neither starts nor ends with a separator.
    PowerMenu bare(nullptr, nullptr, nullptr);
    std::unique_ptr<QMenu> shown(bare.make());
    EXPECT_EQ(shown->actions().first()->text(), "Keyboard Shortcuts");
    EXPECT_EQ(shown->actions().last()->text(), "Quit Malvory");
}

// An offer has three states: true shows the row enabled, false removes it, and an empty optional
// shows it disabled until the answer is known.
TEST_F(PowerMenuTest, APowerCommandNotYetKnownIsShownDisabledAndFollowsTheAnswers)
{
    // The system has not answered about restarting yet: the menu opens at once all the same.
    sim.sessionPower().setOffered(PowerAction::restart, std::nullopt);
    std::unique_ptr<QMenu> shown(menu.make());
    EXPECT_EQ(sim.sessionPower().refreshes(), 1) << "asked again as the menu opens";
    // Reads the live menu again at each call and keeps the rows after the last separator, marking
    // the disabled ones.
    const auto powerRows = [&] {
        QStringList rows;
        for (QAction* a : shown->actions()) {
            rows << (a->isSeparator() ? QStringLiteral("-") : a->text() + (a->isEnabled() ? "" : " (off)"));
        }
        return rows.mid(rows.lastIndexOf("-") + 1);
    };
    EXPECT_EQ(
        powerRows(), QStringList({ "Lock Screen", "Sleep", "Log Out…", "Restart… (off)", "Shut Down…" }));
    find(*shown, "Restart…")->trigger();
    // Restarting asks through a posted event, so the queue is emptied before checking; otherwise a
    // question still waiting would go unnoticed.
    QCoreApplication::sendPostedEvents();
    EXPECT_TRUE(sim.sessionPower().performed().isEmpty()) << "a disabled row does nothing";

    // The answers come while the menu is open: it follows them, whatever other menus came and went.
    {
        // Shares the session power with the open menu and is destroyed at the closing brace. If
        // that cut off the open menu's updates, the rows checked next would stay as they were.
        PowerMenu other(&sim.sessionPower(), nullptr, nullptr);
    }
    sim.sessionPower().setOffered(PowerAction::restart, true);
    sim.sessionPower().setOffered(PowerAction::sleep, false);
    EXPECT_EQ(powerRows(), QStringList({ "Lock Screen", "Log Out…", "Restart…", "Shut Down…" }));
    // Sleep is already withdrawn, so these four calls empty the power group, and the separator
    // before it must disappear as well.
    sim.sessionPower().setOffered(PowerAction::lock, false);
    sim.sessionPower().setOffered(PowerAction::logOut, false);
    sim.sessionPower().setOffered(PowerAction::restart, false);
    sim.sessionPower().setOffered(PowerAction::shutDown, false);
    EXPECT_EQ(shown->actions().last()->text(), "Quit Malvory") << "no separator left at the end";
    sim.sessionPower().setOffered(PowerAction::shutDown, std::nullopt);
    // The separator has to return with the row: without it the cut would fall at an earlier
    // separator and more rows would be listed.
    EXPECT_EQ(powerRows(), QStringList({ "Shut Down… (off)" }));
}

TEST_F(PowerMenuTest, EntriesRunWhatTheyName)
{
    std::unique_ptr<QMenu> shown(menu.make());
    find(*shown, "Terminal")->trigger();
    find(*shown, "File manager")->trigger();
    EXPECT_EQ(sim.catalogue().launched(),
        QStringList(
            { SimUtilityApps::path(UtilityApp::terminal), SimUtilityApps::path(UtilityApp::fileManager) }));
    find(*shown, "Run…")->trigger();
    find(*shown, "Task Manager")->trigger();
    EXPECT_EQ(opened, QStringList({ "run", "task manager" }));

    // Sleep and lock act at once; ending the session or the machine asks first.
    int asked = 0;
    // Stands in for showing the box: true confirms and false cancels. Just the shutdown question
    // is refused, so one command can be seen not to run.
    menu.ask = [&](QMessageBox& box) {
        ++asked;
        EXPECT_EQ(box.buttons().size(), 2);
        return box.text() != "Shut down now?";
    };
    for (const char* title : { "Lock Screen", "Sleep", "Log Out…", "Restart…", "Shut Down…" }) {
        find(*shown, title)->trigger();
    }
    EXPECT_EQ(asked, 0) << "the questions come after the menu's click";
    // Delivers the three waiting questions, for logging out, restarting and shutting down.
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(asked, 3);
    // Five rows were clicked and one question was refused, which leaves four commands. Lock and
    // sleep come first because they did not wait for an answer.
    EXPECT_EQ(sim.sessionPower().performed(),
        QList<PowerAction>(
            { PowerAction::lock, PowerAction::sleep, PowerAction::logOut, PowerAction::restart }));
}

TEST_F(PowerMenuTest, AlwaysOnBearsItsCheckMarkWhileOn)
{
    for (bool on : { false, true }) {
        awake = on;
        // A new menu is made after the flag is set, so the check mark is tested against the state
        // at the time of making.
        std::unique_ptr<QMenu> shown(menu.make());
        QAction* item = find(*shown, "Always on (no sleep)");
        EXPECT_TRUE(item->isCheckable());
        EXPECT_EQ(item->isChecked(), on);
        item->trigger();
        EXPECT_EQ(awake, !on);
    }
}

// A layout's position in the submenu is also its stored number, so the order of the titles
// matters: choosing the third row stores 2.
TEST_F(PowerMenuTest, LayoutSubmenuChecksTheStoredLayoutAndAppliesAChoice)
{
    const QStringList titles { "Keys as they are (no changes)", "Swap Fn and Ctrl", "Windows laptop layout" };
    // 7 and -1 match no layout. For them no row may be checked, rather than falling back to the
    // first one.
    for (int stored : { 0, 1, 2, 7, -1 }) {
        Settings::setKeyLayout(stored);
        std::unique_ptr<QMenu> shown(menu.make());
        QMenu* layouts = find(*shown, "Keyboard layout")->menu();
        ASSERT_TRUE(layouts);
        QStringList seen, checked;
        for (QAction* a : layouts->actions()) {
            seen << a->text();
            if (a->isChecked()) {
                checked << a->text();
            }
        }
        EXPECT_EQ(seen, titles);
        EXPECT_EQ(checked, stored >= 0 && stored <= 2 ? QStringList { titles.at(stored) } : QStringList())
            << stored;
    }
    std::unique_ptr<QMenu> shown(menu.make());
    find(*find(*shown, "Keyboard layout")->menu(), "Windows laptop layout")->trigger();
    EXPECT_EQ(Settings::keyLayout(), 2);
    // The choice must take effect at once as well as being stored, so the simulated modifier
    // mapping is compared with the pairs for that layout.
    EXPECT_EQ(sim.modifierMapping().current(), KeyRemap::pairs(KeyLayout::windows));
}

// First inspects the alert without showing it, then runs the quit entry through a table of
// answers, and last calls the quit path with the question switched off.
TEST_F(PowerMenuTest, QuitAsksUnlessToldNotTo)
{
    std::unique_ptr<QMessageBox> alert(PowerMenu::quitAlert());
    EXPECT_EQ(alert->text(), "Quit Malvory?");
    EXPECT_EQ(alert->informativeText(),
        "The taskbar, Start menu and Alt + Tab will stop until you open Malvory again. To reopen it, open "
        "Malvory from your desktop's applications menu, or type malvory in a terminal and press Enter.");
    QStringList buttons;
    for (QAbstractButton* b : alert->buttons()) {
        buttons << b->text();
    }
    EXPECT_EQ(buttons, QStringList({ "Quit Malvory", "Cancel" }));
    // Pressing Escape must cancel, not quit.
    EXPECT_EQ(alert->escapeButton()->text(), "Cancel");
    EXPECT_EQ(alert->checkBox()->text(), "Don’t ask again");

    struct Row {
        const char* what;
        bool tick;
        bool quit;
        int terminated;
        // Whether quitting still asks afterwards. The tick counts only together with quitting:
        // ticked and cancelled leaves it true, ticked and confirmed makes it false.
        bool confirmAfter;
    };
    const Row rows[] = {
        { "quit", false, true, 1, true },
        { "cancel with the box ticked", true, false, 0, true },
        { "quit with the box ticked", true, true, 1, false },
    };
    for (const Row& r : rows) {
        // The setting and the counter outlive a pass of the loop, so both are reset to keep one
        // row from affecting the next.
        Settings::setConfirmQuit(true);
        terminated = 0;
        int asked = 0;
        menu.ask = [&](QMessageBox& box) {
            ++asked;
            // Sets the box as the user would before answering, so the menu's code reads the tick
            // from the real check box.
            box.checkBox()->setChecked(r.tick);
            return r.quit;
        };
        std::unique_ptr<QMenu> shown(menu.make());
        find(*shown, "Quit Malvory")->trigger();
        QCoreApplication::sendPostedEvents();
        EXPECT_EQ(asked, 1) << r.what;
        EXPECT_EQ(terminated, r.terminated) << r.what;
        EXPECT_EQ(Settings::confirmQuit(), r.confirmAfter) << r.what;
    }
    // Told not to ask: it quits at once.
    int asked = 0;
    // The last row of the table left the question switched off, which this part relies on. The
    // callback would count a question and agree to it, so a count of zero shows it was not called.
    menu.ask = [&](QMessageBox&) { return ++asked, true; };
    terminated = 0;
    // Called directly and not through a row, so no posted events need delivering before the result
    // is checked.
    menu.confirmQuit();
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(terminated, 1);
}

// An entry that asks first puts its question up once the menu has closed and its click has been
// handled, never inside that click: a dialog's event loop run there would run on the menu's stack
// while the closed menu goes. The menu goes all the same, and cancelling does nothing.
TEST_F(PowerMenuTest, AnEntryThatAsksAsksOnceTheMenuHasClosed)
{
    for (const char* title : { "Quit Malvory", "Log Out…", "Restart…", "Shut Down…" }) {
        SCOPED_TRACE(title);
        // Shown as the Start button shows it, gone once closed.
        const QPointer<QMenu> shown = menu.make();
        showContextMenu(shown, QPoint(100, 100));
        ASSERT_TRUE(shown && shown->isVisible());
        QAction* item = find(*shown, title);
        ASSERT_TRUE(item);
        // True just while the mouse click is being handled, so a question asked from inside it is
        // caught in the callback.
        bool clicking = false;
        int asked = 0;
        menu.ask = [&](QMessageBox&) {
            ++asked;
            EXPECT_FALSE(clicking) << "asked inside the menu's click";
            // By now the menu may be hidden or already deleted, so the pointer is tested before it
            // is used.
            EXPECT_FALSE(shown && shown->isVisible()) << "asked while the menu shows";
            // A modal loop of its own, as a dialog's: the menu must not go from under it.
            QEventLoop loop;
            // Ends the nested loop once the events already waiting have been handled, so the test
            // does not hang.
            QTimer::singleShot(0, &loop, &QEventLoop::quit);
            loop.exec();
            return false;
        };
        clicking = true;
        // A real click at the middle of the row closes the menu as it does for a user; triggering
        // the action would leave it open.
        QTest::mouseClick(shown, Qt::LeftButton, {}, shown->actionGeometry(item).center());
        clicking = false;
        EXPECT_EQ(asked, 0);
        QCoreApplication::processEvents();
        // The question runs in the step before; deferred deletions need this separate call because
        // processEvents does not deliver them outside a running event loop.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(asked, 1);
        EXPECT_TRUE(shown.isNull()) << "the closed menu stays behind";
    }
    EXPECT_EQ(terminated, 0);
    EXPECT_TRUE(sim.sessionPower().performed().isEmpty());
}

// Without an icon theme every row that names a symbol still shows one (the shell's drawn symbols).
TEST_F(PowerMenuTest, withoutAnIconThemeTheRowsKeepTheirSymbols)
{
    // Theme names belong to the whole process, so both are kept here and put back before the
    // result is checked.
    const QString theme = QIcon::themeName();
    const QString fallback = QIcon::fallbackThemeName();
    QIcon::setThemeName(QStringLiteral("malvory-no-such-theme"));
    // The fallback theme is replaced too, since it could otherwise supply the icons and hide a
    // missing drawn symbol.
    QIcon::setFallbackThemeName(QStringLiteral("malvory-no-such-theme"));
    std::unique_ptr<QMenu> shown(menu.make());
    QStringList blank;
    for (const char* title : { "Keyboard Shortcuts", "Run…", "Task Manager", "Malvory Settings…",
             "Lock Screen", "Sleep", "Log Out…", "Restart…", "Shut Down…" }) {
        QAction* row = find(*shown, QString::fromUtf8(title));
        // Titles without a symbol are collected rather than failing one by one, so a single
        // comparison names them together.
        if (!row || row->icon().isNull()) {
            blank << QString::fromUtf8(title);
        }
    }
    QIcon::setThemeName(theme);
    QIcon::setFallbackThemeName(fallback);
    EXPECT_EQ(blank, QStringList());
}
