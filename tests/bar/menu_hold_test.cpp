// The timers' wait while a bar menu or a press is open ends on every path: a menu that never shows,
// one that hides, one deleted while it shows, a press whose button goes away.
#include "bar_test_support.h"

#include "main/bar/pins.h"
#include "main/core/tracking_hold.h"

#include <QDir>
#include <QMenu>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>

namespace {

struct MenuHoldTest : SimBarTest {
    QTemporaryDir home;

    // Whether a default-mode timer set now fires within a second: what the bar's heartbeat does.
    bool timersRun()
    {
        bool fired = false;
        const TimerId timer = sim.scheduler().after(0.5, [&] { fired = true; });
        sim.scheduler().advance(1);
        // One held back must not fire later, into this frame.
        sim.scheduler().cancel(timer);
        return fired;
    }
};

TEST_F(MenuHoldTest, ClickingAPinnedFolderLeavesTheTimersRunning)
{
    const QString docs = home.filePath(QStringLiteral("Documents"));
    QDir().mkpath(docs);
    pins().add({ docs });
    PinButton pin(docs, pins());
    pin.resize(40, 40);
    pin.show();
    QTest::mouseClick(&pin, Qt::LeftButton);
    QCoreApplication::processEvents();
    // Whatever the folder's menu does, it is either still showing (and holds) or gone.
    if (QMenu* menu = pin.findChild<QMenu*>(); menu && menu->isVisible()) {
        EXPECT_TRUE(sim.scheduler().isTracking());
        menu->hide();
    }
    flushDeletes();
    EXPECT_FALSE(sim.scheduler().isTracking());
    EXPECT_TRUE(timersRun());
    // The next click on the bar is a click, not spent on ending a hold.
    QTest::mouseClick(&pin, Qt::LeftButton);
    QCoreApplication::processEvents();
    for (QMenu* menu : pin.findChildren<QMenu*>()) {
        menu->hide();
    }
    flushDeletes();
    EXPECT_TRUE(timersRun());
}

TEST_F(MenuHoldTest, TheHoldEndsWhateverBecomesOfTheMenu)
{
    QWidget button;
    button.resize(40, 40);
    button.show();
    enum class Fate { NeverShows, Hides, DeletedWhileShowing };
    for (Fate fate : { Fate::NeverShows, Fate::Hides, Fate::DeletedWhileShowing }) {
        SCOPED_TRACE(int(fate));
        QPointer<QMenu> menu = new QMenu(&button);
        if (fate != Fate::NeverShows) {
            menu->addAction(QStringLiteral("Open"));
        }
        showButtonMenu(menu, &button);
        if (fate != Fate::NeverShows) {
            ASSERT_TRUE(menu && menu->isVisible());
            EXPECT_TRUE(sim.scheduler().isTracking());
            EXPECT_FALSE(timersRun());
        }
        if (fate == Fate::Hides) {
            menu->hide();
        } else if (fate == Fate::DeletedWhileShowing) {
            delete menu.data();
        }
        QCoreApplication::processEvents();
        flushDeletes();
        EXPECT_FALSE(sim.scheduler().isTracking());
        EXPECT_TRUE(timersRun());
        // A menu that will not show again does not stay behind.
        EXPECT_TRUE(menu.isNull());
    }
}

TEST_F(MenuHoldTest, APressWhoseButtonHidesEndsItsHold)
{
    const QString docs = home.filePath(QStringLiteral("Documents"));
    QDir().mkpath(docs);
    PinButton pin(docs, pins());
    pin.resize(40, 40);
    pin.show();
    QTest::mousePress(&pin, Qt::LeftButton);
    EXPECT_TRUE(sim.scheduler().isTracking());
    pin.hide();
    EXPECT_FALSE(sim.scheduler().isTracking());
    EXPECT_TRUE(timersRun());
}

} // namespace
