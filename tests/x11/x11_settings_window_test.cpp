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
#include <QGuiApplication>
#include <QMenu>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QScrollArea>
#include <QTabBar>
#include <QTabWidget>

namespace {

// Runs a real bar manager on the X11 desktop. The shell's timers follow the virtual clock in sim,
// while X and the window manager answer in real time, so the tests combine advance() with
// waitUntil().
struct X11SettingsWindowTest : X11DesktopTest {
    std::unique_ptr<BarManager> manager;

    void TearDown() override
    {
        // The settings window belongs to a shared object that outlives the test, so it is dropped
        // here, before the bars go; otherwise the next test would find it with this test's state.
        SettingsWindow::shared().drop();
        // A test that was skipped or failed early never made a manager.
        if (manager) {
            manager->stop();
        }
        manager.reset();
        // Objects given to deleteLater() wait for an event loop, and none runs between tests; this
        // deletes them now.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Qt's events are handled on both sides of the clock step: before it, so that timers they set
    // are counted, and after it, so that what the timers posted is done on return. advance(0) runs
    // what is already due without moving the clock.
    void advance(double seconds)
    {
        QCoreApplication::processEvents();
        sim.scheduler().advance(seconds);
        sim.scheduler().runPending();
        QCoreApplication::processEvents();
    }

    // Finds an open menu by the exact text of one of its actions, or returns null. Hidden menus
    // are passed over, since a closed one may still exist as a widget. The caller does not own the
    // result.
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

    // Needs a started manager with at least one bar.
    int barHeight() { return manager->primary()->panel()->height(); }
};

} // namespace

TEST_F(X11SettingsWindowTest, TheStartMenuOpensSettingsInFrontAndSmallTaskbarLowersTheBar)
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
    // Button 3 is the right button, which opens the context menu; a left click would not.
    xdotool({ QStringLiteral("click"), QStringLiteral("3") });
    const QString item = QStringLiteral("Malvory Settings…");
    QMenu* menu = nullptr;
    // The assignment inside the condition keeps the menu that ended the wait for the loop below.
    ASSERT_TRUE(waitUntil([&] { return (menu = shownMenuWith(item)) != nullptr; }));
    for (QAction* a : menu->actions()) {
        if (a->text() == item) {
            a->trigger();
        }
    }
    // trigger() runs the action without closing the menu as a user's click would, so it is closed
    // by hand.
    menu->close();

    QWidget* window = SettingsWindow::shared().window();
    ASSERT_NE(window, nullptr);
    const quint32 id = quint32(window->winId());
    ASSERT_TRUE(waitUntil([&] { return activeWindow() == id; })) << "the settings window is not in front";

    // Taken before the click, as the later check is only that the bar became lower than this.
    const int before = barHeight();
    auto* small = window->findChild<QCheckBox*>(QStringLiteral("smallBar"));
    ASSERT_NE(small, nullptr);
    EXPECT_FALSE(small->isChecked());
    small->click();
    EXPECT_TRUE(Settings::smallBar());
    // The rebuild is merged on the bar's timer; within a second of virtual time the bar is lower.
    advance(1.0);
    // Each poll also runs timers that have come due, because the resize may need both the shell's
    // work and X's answer.
    EXPECT_TRUE(waitUntil([&] {
        advance(0);
        return barHeight() < before;
    })) << before
        << " -> " << barHeight();

    // Closed and shown again: the same window with the same values.
    window->close();
    ASSERT_TRUE(waitUntil([&] { return !window->isVisible(); }));
    SettingsWindow::shared().show();
    // Closing only hides the window; the pointer kept from before must still be the one in use.
    EXPECT_EQ(SettingsWindow::shared().window(), window);
    EXPECT_TRUE(window->findChild<QCheckBox*>(QStringLiteral("smallBar"))->isChecked());
    // The id is asked for again, so the check holds even if Qt gave the widget a new native
    // window.
    EXPECT_TRUE(waitUntil([&] { return activeWindow() == quint32(window->winId()); }))
        << activeWindow() << " " << id << " " << window->winId() << " " << window->isVisible();
}

// A laptop's 1366×768: the window is no larger than the work area above the bar, its tabs and the
// Back up button (further down its page, scrolled to) take the pointer's clicks.
TEST_F(X11SettingsWindowTest, OnA1366By768ScreenTheWindowFitsAboveTheBarAndEveryTabIsReached)
{
    SKIP_WITHOUT_RIG();
    if (!ready()) {
        return;
    }
    smallScreen(1366, 768);
    // The desktop is shared with other tests, so its size is put back on every way out, a failed
    // ASSERT included.
    const auto full = qScopeGuard([] { rigScreen(); });
    ASSERT_TRUE(
        waitUntil([&] { return QGuiApplication::primaryScreen()->geometry() == QRect(0, 0, 1366, 768); }));
    // Qt and the backend learn of the new size separately. Both must have it before the bar is
    // made, or the bar could be laid out for the old screen.
    ASSERT_TRUE(waitUntil([&] {
        const QList<ScreenInfo> s = backend->screens().screens();
        return s.size() == 1 && s.first().frame.width() == 1366;
    }));
    manager = std::make_unique<BarManager>(platform());
    manager->start();
    advance(0);
    ASSERT_FALSE(manager->bars().isEmpty());
    // The bar stands at the bottom, so the free area starts at row 0; a bar of 44 pixels leaves
    // 1366 by 724.
    const QRect above(0, 0, 1366, 768 - barHeight());
    // The window manager's work area leaves the bar out once it has read the bar's strut.
    ASSERT_TRUE(waitUntil([&] { return QGuiApplication::primaryScreen()->availableGeometry() == above; }))
        << QGuiApplication::primaryScreen()->availableGeometry().height();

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
    EXPECT_TRUE(waitUntil([&] { return above.contains(frameOf(id)); }))
        << frameOf(id).x() << "," << frameOf(id).y() << " " << frameOf(id).width() << "x"
        << frameOf(id).height();

    QTabWidget* tabs = SettingsWindow::shared().tabView();
    QTabBar* bar = tabs->tabBar();
    // Goes from the last tab to the first: were tab 0 current at the start, an upward loop would
    // pass its first check without any click having worked.
    for (int i = tabs->count() - 1; i >= 0; --i) {
        ASSERT_TRUE(pointAt(bar, bar->tabRect(i).center()));
        xdotool({ QStringLiteral("click"), QStringLiteral("1") });
        EXPECT_TRUE(waitUntil([&] { return tabs->currentIndex() == i; })) << qPrintable(tabs->tabText(i));
    }

    bool asked = false;
    const auto dialogs = SettingsWindow::shared().dialogs;
    // The dialogs are shared too, and the replacement below refers to the local asked; the guard
    // is declared after asked, so it removes that replacement before asked goes away.
    const auto back = qScopeGuard([&] { SettingsWindow::shared().dialogs = dialogs; });
    // Stands in for the file dialog, which would block the test. It notes the call and returns no
    // path, so no file is chosen.
    SettingsWindow::shared().dialogs.savePath = [&](QWidget*, const QString&) {
        asked = true;
        return std::optional<QString>();
    };
    auto* backup = window->findChild<QPushButton*>(QStringLiteral("backup"));
    ASSERT_NE(backup, nullptr);
    // Finds the page by ancestry, as the button may sit several layouts deep, so the test does not
    // depend on the order of the tabs.
    for (int i = 0; i < tabs->count(); ++i) {
        if (tabs->widget(i)->isAncestorOf(backup)) {
            tabs->setCurrentIndex(i);
            if (auto* scroll = qobject_cast<QScrollArea*>(tabs->widget(i))) {
                scroll->ensureWidgetVisible(backup);
            }
        }
    }
    // isVisible() stays true for a widget scrolled out of view; the visible region is empty in
    // that case, so both are checked.
    ASSERT_TRUE(waitUntil([&] { return backup->isVisible() && !backup->visibleRegion().isEmpty(); }));
    // Inside the screen where the pointer can reach it.
    const QPoint centre = backup->mapToGlobal(backup->rect().center());
    EXPECT_TRUE(above.contains(centre)) << centre.x() << "," << centre.y();
    ASSERT_TRUE(pointAt(backup));
    xdotool({ QStringLiteral("click"), QStringLiteral("1") });
    EXPECT_TRUE(waitUntil([&] { return asked; }));
}
