// Win+number on the test desktop: the shell's bar over real xterms, the Win key the Super key of
// the Windows laptop layout.
#include "x11_desktop_test.h"

#include "main/app/shortcut_wiring.h"
#include "main/bar/bar_manager.h"
#include "main/bar/taskbar.h"
#include "main/bar/tasks/task_button.h"
#include "main/core/settings.h"
#include "main/input/key_remap.h"
#include "main/input/shortcut_pack.h"
#include "main/input/wheel_zoom.h"

#include <QCoreApplication>

namespace {

struct X11WinNumbers : X11DesktopTest {
    std::unique_ptr<BarManager> manager;
    std::unique_ptr<WheelZoom> hooks;
    QList<pid_t> clients;

    void SetUp() override
    {
        X11DesktopTest::SetUp();
        if (!ready()) {
            return;
        }
        Settings::setGroupByApp(false);
        Settings::setWinNumbers(true);
        Settings::setKeyLayout(2);
        KeyRemap::apply(&backend->modifierMapping());
        manager = std::make_unique<BarManager>(platform());
        manager->start();
        hooks = std::make_unique<WheelZoom>(platform().eventTap, sim.scheduler());
        hooks->targets().shortcutTable = ShortcutPack::handle;
        ShortcutPack::targets().barButton = [this](int n) { clickBarButton(manager->primary(), n); };
        hooks->install();
    }
    void TearDown() override
    {
        hooks.reset();
        ShortcutPack::targets() = {};
        if (manager) {
            manager->stop();
        }
        manager.reset();
        if (backend) {
            KeyRemap::clear(&backend->modifierMapping());
        }
        for (pid_t pid : clients) {
            rig().endClient(pid);
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    void advance(double seconds)
    {
        QCoreApplication::processEvents();
        sim.scheduler().advance(seconds);
        sim.scheduler().runPending();
        QCoreApplication::processEvents();
    }
    // The titles behind the first bar's task buttons, in the row's order.
    QStringList buttons() const
    {
        QStringList out;
        for (QWidget* view : manager->primary()->arrangedTasks()) {
            if (auto* button = qobject_cast<TaskButton*>(view)) {
                out << button->items().first()->title;
            }
        }
        return out;
    }
};

} // namespace

TEST_F(X11WinNumbers, WinThreeRaisesTheWindowOfTheThirdTaskButton)
{
    if (!ready()) {
        return;
    }
    QHash<QString, quint32> windows;
    for (const char* title : { "one", "two", "three" }) {
        pid_t pid = 0;
        const quint32 w = startWindow({ "xterm", "-T", title }, &pid);
        ASSERT_NE(w, 0u);
        clients << pid;
        windows.insert(QString::fromLatin1(title), w);
        ASSERT_TRUE(
            waitUntil([&] { return backend->workspace().applicationWithPid(qint32(pid)) != nullptr; }));
    }
    ASSERT_TRUE(waitUntil([&] {
        advance(0.7);
        return buttons().size() == 3;
    })) << buttons().join(u',').toStdString();
    const quint32 third = windows.value(buttons()[2]);
    const quint32 first = windows.value(buttons()[0]);
    ASSERT_TRUE(bringToFront(first));
    // The bar knows which window is in front from its next look (a click on the front window's
    // button would minimise it).
    ASSERT_TRUE(waitUntil([&] {
        advance(0.7);
        const auto* button = qobject_cast<TaskButton*>(manager->primary()->arrangedTasks().value(2));
        return button && !button->items().first()->focused;
    }));
    xdotool({ QStringLiteral("key"), QStringLiteral("super+3") });
    EXPECT_TRUE(waitUntil([&] {
        sim.scheduler().runPending();
        return activeWindow() == third;
    })) << "active "
        << activeWindow() << " third " << third;
    // A fourth does not exist: nothing happens, and the key is still the shell's.
    xdotool({ QStringLiteral("key"), QStringLiteral("super+4") });
    settle(300);
    sim.scheduler().runPending();
    EXPECT_EQ(activeWindow(), third);
}
