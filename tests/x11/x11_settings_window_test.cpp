// The settings window in the running shell on the X11 test desktop: reached from the Start button's
// menu, in front, and a change to the bar's size seen on the bar at once.
#include "x11_desktop_test.h"
#include "x11_support.h"

#include "main/bar/bar_manager.h"
#include "main/bar/taskbar.h"
#include "main/core/settings.h"
#include "main/settings/settings_window.h"
#include "main/start/start_button.h"
#include "platform/sim/sim_desktop.h"
#include "platform/x11/x11_platform.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QMenu>

namespace {

struct X11SettingsWindowTest : X11DesktopTest {
    std::unique_ptr<BarManager> manager;

    void TearDown() override
    {
        SettingsWindow::shared().drop();
        if (manager) {
            manager->stop();
        }
        manager.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void advance(double seconds)
    {
        QCoreApplication::processEvents();
        sim.scheduler().advance(seconds);
        sim.scheduler().runPending();
        QCoreApplication::processEvents();
    }

    QMenu* shownMenuWith(const QString& title)
    {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* menu = qobject_cast<QMenu*>(w);
            if (!menu || !menu->isVisible()) {
                continue;
            }
            for (QAction* a : menu->actions()) {
                if (a->text() == title) {
                    return menu;
                }
            }
        }
        return nullptr;
    }

    int barHeight() { return manager->primary()->panel()->height(); }
};

} // namespace

TEST_F(X11SettingsWindowTest, theStartMenuOpensSettingsInFrontAndSmallTaskbarLowersTheBar)
{
    SKIP_WITHOUT_RIG();
    if (!ready()) {
        return;
    }
    manager = std::make_unique<BarManager>(platform());
    manager->start();
    advance(0);
    ASSERT_FALSE(manager->bars().isEmpty());
    QWidget* start = manager->primary()->startButton();
    ASSERT_TRUE(pointAt(start)) << "X never showed the Start button where Qt placed it";
    xdotool({ QStringLiteral("click"), QStringLiteral("3") });
    const QString item = QStringLiteral("Malvory Settings…");
    QMenu* menu = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (menu = shownMenuWith(item)) != nullptr; }));
    for (QAction* a : menu->actions()) {
        if (a->text() == item) {
            a->trigger();
        }
    }
    menu->close();

    QWidget* window = SettingsWindow::shared().window();
    ASSERT_NE(window, nullptr);
    const quint32 id = quint32(window->winId());
    ASSERT_TRUE(waitUntil([&] { return activeWindow() == id; })) << "the settings window is not in front";

    const int before = barHeight();
    auto* small = window->findChild<QCheckBox*>(QStringLiteral("smallBar"));
    ASSERT_NE(small, nullptr);
    EXPECT_FALSE(small->isChecked());
    small->click();
    EXPECT_TRUE(Settings::smallBar());
    // The rebuild is merged on the bar's timer; within a second of virtual time the bar is lower.
    advance(1.0);
    EXPECT_TRUE(waitUntil([&] {
        advance(0);
        return barHeight() < before;
    })) << before
        << " -> " << barHeight();

    // Closed and shown again: the same window with the same values.
    window->close();
    ASSERT_TRUE(waitUntil([&] { return !window->isVisible(); }));
    SettingsWindow::shared().show();
    EXPECT_EQ(SettingsWindow::shared().window(), window);
    EXPECT_TRUE(window->findChild<QCheckBox*>(QStringLiteral("smallBar"))->isChecked());
    EXPECT_TRUE(waitUntil([&] { return activeWindow() == quint32(window->winId()); }))
        << activeWindow() << " " << id << " " << window->winId() << " " << window->isVisible();
}
