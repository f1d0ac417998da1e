/*
 * Checks the list of keyboard shortcuts at three stages: the groups built from the settings in
 * force, the text they become in a document, and the window that shows them. Each test installs a
 * simulated desktop first. Switcher settings and shortcut targets decide which rows exist, so the
 * groups are asked for again after a change. fill() then turns them into lines of key, tab and
 * description.
 */
#include "main/input/shortcut_pack.h"
#include "main/start/shortcuts_window.h"
#include "main/switch/switcher_prefs.h"
#include "platform/sim/sim_desktop.h"

#include <QTextDocument>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

using Row = ShortcutsWindow::Row;

// Builds the groups anew at each call, so a setting changed between two calls shows in the second.
// A title that no group has gives an empty list.
QList<Row> rowsOf(const QString& title)
{
    for (const ShortcutsWindow::Group& g : ShortcutsWindow::groups()) {
        if (g.title == title) {
            return g.rows;
        }
    }
    return {};
}

} // namespace

TEST(ShortcutsSheet, GroupsFollowTheSwitcherKeysInForce)
{
    SimDesktop sim;
    sim.install();
    const QList<ShortcutsWindow::Group> groups = ShortcutsWindow::groups();
    QStringList titles;
    QList<qsizetype> sizes;
    for (const auto& g : groups) {
        titles << g.title;
        sizes << g.rows.size();
    }
    EXPECT_EQ(titles,
        QStringList({ "Start and search", "Windows", "While Alt + Tab is open", "Copy, paste and capture",
            "Typing", "File manager (File Explorer)", "System" }));
    EXPECT_EQ(sizes, QList<qsizetype>({ 5, 12, 13, 6, 4, 5, 3 }));
    EXPECT_EQ(rowsOf("Windows").mid(0, 4),
        QList<Row>({ { "Alt + Tab", "Switch between windows" },
            { "Alt + `", "Switch between the windows of the app in front" },
            { "Ctrl + Alt + Tab", "Open the switcher and keep it open until you pick" },
            { "Win + D", "Show the desktop" } }));
    EXPECT_EQ(rowsOf("System").first(), (Row { "Win + L", "Lock the computer" }));

    // The user moved the switcher: its rows say so.
    SwitcherPrefs::setKey(0, Choice::SlotKey::backslash);
    // Slot 1 goes off and slot 2 on, so the row for one app's windows gives way to one for this
    // desktop. The keep-open row follows slot 0 to the backslash.
    SwitcherPrefs::setSlotOn(1, false);
    SwitcherPrefs::setSlotOn(2, true);
    SwitcherPrefs::setCustom(2, 10, "§");
    SwitcherPrefs::setKey(2, Choice::SlotKey::custom);
    SwitcherPrefs::setScope(2, Choice::Scope::thisDesktop);
    EXPECT_EQ(rowsOf("Windows").mid(0, 3),
        QList<Row>({ { "Alt + \\", "Switch between windows" },
            { "Alt + §", "Switch between the windows on this desktop" },
            { "Ctrl + Alt + \\", "Open the switcher and keep it open until you pick" } }));
}

// Win+I and Win+"." are listed only where the shortcut table acts on them: with a settings tool and
// an emoji picker of the desktop.
TEST(ShortcutsSheet, OnlyKeysTheTableActsOnAreListed)
{
    SimDesktop sim;
    sim.install();
    const auto keys = [] {
        QStringList out;
        for (const Row& r : rowsOf("System")) {
            out << r.key;
        }
        return out;
    };
    EXPECT_EQ(keys(), (QStringList { "Win + L", "Ctrl + Shift + Esc", "F5" }));
    ShortcutTargets& targets = ShortcutPack::targets();
    // targets is a reference to state that outlives this test, so a copy is kept and put back at
    // the end; otherwise later tests could see the two extra rows.
    const ShortcutTargets before = targets;
    targets.openSettings = [] {};
    targets.emojiPicker = [] {};
    EXPECT_EQ(keys(), (QStringList { "Win + L", "Win + I", "Win + .", "Ctrl + Shift + Esc", "F5" }));
    targets = before;
}

TEST(ShortcutsSheet, TextHasTitledGroupsAndTheFooter)
{
    SimDesktop sim;
    sim.install();
    QTextDocument document;
    ShortcutsWindow::fill(document, ShortcutsWindow::groups());
    const QStringList lines = document.toPlainText().split('\n');
    // Stops here on a short text, because the at() calls below need their lines to exist.
    ASSERT_GT(lines.size(), 60);
    EXPECT_EQ(lines.at(0), "Start and search");
    EXPECT_EQ(lines.at(1), "Win\tOpen Start");
    EXPECT_EQ(lines.at(5), "Win + 1 … 9\tOpen the 1st to 9th app on the bar");
    EXPECT_EQ(lines.at(6), "");
    EXPECT_EQ(lines.at(7), "Windows");
    // One empty line before every later group and before the footer, 48 rows, 7 titles.
    EXPECT_EQ(lines.count(""), 7);
    // The group sizes 5 + 12 + 13 + 6 + 4 + 5 + 3 give the 48 rows; with titles, empty lines and
    // footer that makes 63 lines.
    EXPECT_EQ(lines.size(), 48 + 7 + 7 + 1);
    EXPECT_EQ(lines.at(lines.size() - 3), "F5\tRefresh");
    EXPECT_TRUE(lines.last().startsWith("Win and Alt are the keys in the Windows positions"));
    // A recorded key's name is text, never markup.
    SwitcherPrefs::setCustom(0, 10, "<b>x</b>");
    SwitcherPrefs::setKey(0, Choice::SlotKey::custom);
    ShortcutsWindow::fill(document, ShortcutsWindow::groups());
    EXPECT_TRUE(document.toPlainText().contains("Alt + <b>x</b>\tSwitch between windows"));
}

TEST(ShortcutsSheet, ShowingTwiceShowsOneWindow)
{
    SimDesktop sim;
    sim.install();
    ShortcutsWindow sheet;
    sheet.show();
    QWidget* first = sheet.window();
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->isVisible());
    EXPECT_EQ(first->windowTitle(), "Malvory Keyboard Shortcuts");
    // The pointer is used again after this, so closing must hide the window and not delete it.
    first->close();
    EXPECT_FALSE(first->isVisible());
    sheet.show();
    EXPECT_EQ(sheet.window(), first);
    EXPECT_TRUE(first->isVisible());
    // Deleted by the test itself, while the sheet and the simulated desktop still exist.
    delete first;
}
