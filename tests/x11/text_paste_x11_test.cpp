// Pasting into the Run dialog's field on the X11 test desktop, against programs that own the
// clipboard: one that never answers, one that does.
#include "x11_support.h"

#include "main/core/text_paste.h"
#include "main/start/run_dialog.h"
#include "platform/linux/qt_clipboard.h"
#include "platform/sim/sim_desktop.h"
#include "platform/x11/x11_clipboard_reader.h"
#include "tests/ui_watchdog.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QTest>

namespace {

struct TextPasteX11 : ::testing::Test {
    SimDesktop sim; // the settings and screens the dialog reads
    std::unique_ptr<QtClipboard> clipboard;
    std::unique_ptr<TextPasteFilter> filter;
    std::unique_ptr<RunDialog> run;
    std::vector<pid_t> owners;

    void SetUp() override
    {
        SKIP_WITHOUT_RIG();
        SKIP_UNLESS_XCB();
        sim.install();
        clipboard = std::make_unique<QtClipboard>();
        filter = std::make_unique<TextPasteFilter>([this] { return clipboard.get(); });
        run = std::make_unique<RunDialog>(
            RunDialog::Ports { &sim.catalogue(), nullptr, nullptr, &sim.defaults(), &sim.screens() },
            RunDialog::Shell { .beep = [] {} });
        run->toggle();
        ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() == run->field(); }))
            << "the Run dialog's field never had the focus";
    }
    void TearDown() override
    {
        run.reset();
        filter.reset();
        if (clipboard) {
            QGuiApplication::clipboard()->clear(QClipboard::Clipboard);
            QGuiApplication::clipboard()->clear(QClipboard::Selection);
        }
        for (pid_t pid : owners) {
            rig().endClient(pid);
        }
    }

    void copiedBy(const std::vector<std::string>& argv) { ::copiedBy(*clipboard, owners, argv); }
};

TEST_F(TextPasteX11, AHungClipboardOwnerFreezesNothingAndAnAnsweringOnesTextArrives)
{
    QLineEdit* field = run->field();
    copiedBy({ CLIP_OWNER, "--never", "stuck" });
    {
        UiWatchdog dog;
        QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
        // The field's own menu: Paste stays off while the owner keeps quiet.
        QContextMenuEvent event(QContextMenuEvent::Keyboard, QPoint(2, 2), field->mapToGlobal(QPoint(2, 2)));
        QCoreApplication::sendEvent(field, &event);
        QPointer<QMenu> menu = field->findChild<QMenu*>();
        ASSERT_TRUE(menu);
        QAction* paste = nullptr;
        for (QAction* a : menu->actions()) {
            if (a->text() == QLineEdit::tr("&Paste")) {
                paste = a;
            }
        }
        ASSERT_TRUE(paste);
        // Well past the reader's bound: nothing arrived, and nothing waited meanwhile.
        settle(X11ClipboardReader::answerMs + 500);
        EXPECT_FALSE(paste->isEnabled());
        menu->close();
        ASSERT_TRUE(waitUntil([&] { return menu.isNull(); }));
    }
    EXPECT_EQ(field->text(), QString());

    copiedBy({ CLIP_OWNER, "notes.txt" });
    ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() == field; }));
    UiWatchdog dog;
    QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
    EXPECT_TRUE(waitUntil([&] { return field->text() == QStringLiteral("notes.txt"); }))
        << field->text().toStdString();
}

// The middle button would paste the primary selection, waiting for its owner: it pastes nothing.
TEST_F(TextPasteX11, TheMiddleButtonPastesNothing)
{
    QGuiApplication::clipboard()->setText(QStringLiteral("selected"), QClipboard::Selection);
    QTest::mouseClick(run->field(), Qt::MiddleButton, {}, QPoint(4, 4));
    settle(200);
    EXPECT_EQ(run->field()->text(), QString());
}

} // namespace
