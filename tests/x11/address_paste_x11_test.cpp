/*
 * Runs the address bar's paste paths against a real X clipboard owned by separate programs, while
 * settings and the file manager stay simulated. The fixture joins the two by putting a QtClipboard
 * into the simulated platform's ports. Each test lets a program take the clipboard, then pastes
 * through the panel's menu or path field while a UiWatchdog times the UI thread. Results arrive
 * through the event loop, so the tests wait for them instead of reading them at once.
 */
#include "main/core/settings.h"
#include "main/filemanager/address_bar.h"
#include "main/filemanager/address_panel.h"
#include "platform/linux/qt_clipboard.h"
#include "platform/sim/sim_desktop.h"
#include "platform/x11/x11_clipboard_reader.h"
#include "tests/filemanager/file_manager_fixture.h"
#include "tests/ui_watchdog.h"
#include "x11_support.h"

#include <QAction>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QMenu>
#include <QPointer>
#include <QTest>

namespace {

// "Paste and Go" of the address bar's menu against programs of the test desktop that own the
// clipboard: one that never answers, one that does.
struct AddressPasteX11 : ::testing::Test {
    TempHome home;
    SimDesktop sim; // settings, the file manager
    std::unique_ptr<QtClipboard> clipboard;
    std::unique_ptr<AddressBar> bar;
    std::unique_ptr<AddressPanel> panel;
    std::vector<pid_t> owners;

    void SetUp() override
    {
        SKIP_WITHOUT_RIG();
        SKIP_UNLESS_XCB();
        sim.install();
        Settings::setAddressBar(true);
        sim.fileManager().openWindow(home / QStringLiteral("Documents/Work"));
        clipboard = std::make_unique<QtClipboard>();
        AddressBar::Ports ports = AddressBar::Ports::of(sim.platform());
        // The port is a plain pointer, so `clipboard` has to outlive the bar; TearDown and the
        // member order both see to that.
        ports.clipboard = clipboard.get();
        bar = std::make_unique<AddressBar>(
            ports, [](AddressBar& b) { return std::make_unique<AddressPanel>(b); });
        panel = std::make_unique<AddressPanel>(*bar);
    }
    // Runs after a skipped SetUp too, when the pointers are still null. The panel refers to the
    // bar, so it goes first, and both are gone before the clipboard changes again.
    void TearDown() override
    {
        panel.reset();
        bar.reset();
        if (clipboard) {
            QGuiApplication::clipboard()->clear(QClipboard::Clipboard);
        }
        for (pid_t pid : owners) {
            rig().endClient(pid);
        }
    }

    // Without the :: this member would hide the shared helper of the same name.
    void copiedBy(const std::vector<std::string>& argv) { ::copiedBy(*clipboard, owners, argv); }
    // The panel's menu, as a right click opens it, and its "Paste and Go".
    QAction* openMenu()
    {
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5), QPoint(100, 100));
        QCoreApplication::sendEvent(panel.get(), &event);
        QMenu* menu = panel->findChild<QMenu*>();
        if (!menu || !menu->isVisible()) {
            return nullptr;
        }
        for (QAction* a : menu->actions()) {
            if (a->text() == QStringLiteral("Paste and Go")) {
                return a;
            }
        }
        return nullptr;
    }
    // The menu deletes itself once closed, and this waits for that: `item` must not be used
    // afterwards.
    void closeMenu(QAction* item)
    {
        QPointer<QMenu> menu = qobject_cast<QMenu*>(item->parent());
        ASSERT_TRUE(menu);
        menu->close();
        ASSERT_TRUE(waitUntil([&] { return menu.isNull(); }));
    }
};

TEST_F(AddressPasteX11, AHungClipboardOwnerLeavesPasteAndGoOffAndTheShellResponsive)
{
    // The text names a real folder, so only the missing answer can keep the item off.
    copiedBy({ CLIP_OWNER, "--never", (home / QStringLiteral("Downloads")).toStdString() });
    // Made after the program has started, so that the start-up is not timed as a stall.
    UiWatchdog dog;
    QAction* paste = openMenu();
    ASSERT_TRUE(paste);
    EXPECT_FALSE(paste->isEnabled());
    // Well past the reader's bound: the menu stays as it is, and nothing waited meanwhile.
    settle(X11ClipboardReader::answerMs + 500);
    EXPECT_FALSE(paste->isEnabled());
    closeMenu(paste);
    QString error;
    EXPECT_EQ(sim.platform().fileManager->frontFolder(&error), home / QStringLiteral("Documents/Work"));
}

TEST_F(AddressPasteX11, PasteAndGoGoesToTheCopiedFolder)
{
    copiedBy({ CLIP_OWNER, "~/Downloads" });
    UiWatchdog dog;
    QAction* paste = openMenu();
    ASSERT_TRUE(paste);
    ASSERT_TRUE(waitUntil([&] { return paste->isEnabled(); }));
    paste->trigger();
    QString error;
    EXPECT_EQ(sim.platform().fileManager->frontFolder(&error), home / QStringLiteral("Downloads"));
    // trigger() runs the action without closing the menu.
    closeMenu(paste);
}

// Control+V in the path field: nothing waits for a hung owner; an answering one's text goes in.
TEST_F(AddressPasteX11, ThePathFieldPastesWithoutWaitingForTheOwner)
{
    panel->beginEditing(QStringLiteral("/old"));
    AddressField* field = panel->field();
    copiedBy({ CLIP_OWNER, "--never", "stuck" });
    {
        // The scope ends the watchdog, and so reports its stalls, before the next program is
        // started.
        UiWatchdog dog;
        QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
        settle(X11ClipboardReader::answerMs + 500);
    }
    EXPECT_EQ(field->text(), QStringLiteral("/old"));

    copiedBy({ CLIP_OWNER, "~/Downloads" });
    UiWatchdog dog;
    // The paste replaces the selection; otherwise "/old" could remain beside the new text.
    field->selectAll();
    QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
    EXPECT_TRUE(waitUntil([&] { return field->text() == QStringLiteral("~/Downloads"); }))
        << field->text().toStdString();
}

} // namespace
