#include "bar/bar_test_support.h"
#include "main/core/text_paste.h"
#include "main/start/start_controller.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>

namespace {

// The Start menu's search field with the shell's paste installed, as the program has it: the
// simulated clipboard holds "Maps" and answers when told; Qt's own clipboard holds other text, which
// only a paste that waits for the clipboard's owner would take.
struct StartPasteTest : SimBarTest {
    TextPasteFilter filter { [] { return hasPlatform() ? platform().clipboard : nullptr; } };
    StartController* start = nullptr;

    void SetUp() override
    {
        sim.catalogue().add({ QStringLiteral("/Applications/Maps.app"), QStringLiteral("Maps"),
            QStringLiteral("com.example.Maps") });
        sim.catalogue().add({ QStringLiteral("/Applications/Mail.app"), QStringLiteral("Mail"),
            QStringLiteral("com.example.Mail") });
        sim.clipboard().offer({ { QStringLiteral("text/plain;charset=utf-8"), "Maps" } });
        sim.clipboard().holdAnswers(true);
        QGuiApplication::clipboard()->setText(QStringLiteral("Qt's own"));
        startBars();
        start = manager->primary()->startCtl();
        start->toggle();
        ASSERT_TRUE(start->panel()->isVisible());
        // The user's keys go to the focused field: the panel as the window system activates it.
        start->panel()->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(start->panel()));
        start->search()->setFocus();
        ASSERT_EQ(QApplication::focusWidget(), start->search());
    }
    void TearDown() override { QGuiApplication::clipboard()->clear(); }

    QStringList titles() const
    {
        QStringList out;
        for (const StartResult& r : start->results()) {
            out.append(r.title);
        }
        return out;
    }
};

TEST_F(StartPasteTest, ControlVInsertsNothingUntilTheClipboardAnswersThenSearchesForThePastedText)
{
    QTest::keyClick(start->search(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(start->search()->text(), QString());
    EXPECT_TRUE(start->panel()->isVisible());

    sim.clipboard().answerHeld();
    EXPECT_EQ(start->search()->text(), QStringLiteral("Maps"));
    sim.scheduler().runPending();
    // A paste is the user's edit: the rows follow it.
    EXPECT_TRUE(titles().contains(QStringLiteral("Maps"))) << titles().join(u'|').toStdString();
    EXPECT_FALSE(titles().contains(QStringLiteral("Mail")));

    // Shift+Insert too, in place of the selection.
    start->search()->setSelection(0, 3);
    QTest::keyClick(start->search(), Qt::Key_Insert, Qt::ShiftModifier);
    EXPECT_EQ(start->search()->text(), QStringLiteral("Maps"));
    sim.clipboard().answerHeld();
    EXPECT_EQ(start->search()->text(), QStringLiteral("Mapss"));
}

TEST_F(StartPasteTest, AnAnswerAfterTheMenuClosedOrWentPastesNothing)
{
    QTest::keyClick(start->search(), Qt::Key_V, Qt::ControlModifier);
    start->close();
    sim.clipboard().answerHeld();
    EXPECT_EQ(start->search()->text(), QString()) << "the field went out of sight with the menu";

    start->toggle();
    QTest::keyClick(start->search(), Qt::Key_V, Qt::ControlModifier);
    manager.reset();
    flushDeletes();
    sim.clipboard().answerHeld(); // the field went with its bar
    EXPECT_EQ(sim.clipboard().heldReads(), 0);
}

} // namespace
