// What a key opens takes the keyboard as of that key: the windows the hooks' actions show are
// handed to the tap with the key's time, on the simulated desktop.
#include "main/core/settings.h"
#include "main/input/key_focus.h"
#include "main/input/shortcut_pack.h"
#include "main/input/wheel_zoom.h"
#include "platform/sim/sim_desktop.h"

#include <QMenu>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace {

constexpr quint16 runKey = 15, clipboardKey = 9, winKeyAsControl = 59;

struct KeyFocusTest : testing::Test {
    SimDesktop sim;
    std::unique_ptr<WheelZoom> hooks;
    // What the targets show when asked; made per test.
    std::function<void()> shows;

    void SetUp() override
    {
        sim.install();
        Settings::setKeyLayout(2);
        hooks = std::make_unique<WheelZoom>(&sim.eventTap(), sim.scheduler());
        hooks->targets().shortcutTable = ShortcutPack::handle;
        hooks->targets().clipboardMenu = [this] { shows(); };
        hooks->targets().toggleStart = [this] { shows(); };
        ShortcutPack::targets() = {};
        ShortcutPack::targets().runDialog = [this] { shows(); };
        hooks->install();
    }
    void TearDown() override
    {
        hooks.reset();
        ShortcutPack::targets() = {};
    }
    void key(quint16 code, quint64 flags, quint64 time)
    {
        InputEvent e;
        e.keyCode = code;
        e.flags = flags;
        e.time = time;
        sim.eventTap().deliver(e);
        sim.scheduler().runPending();
    }
    void modifiers(quint16 code, quint64 flags, quint64 time)
    {
        InputEvent e;
        e.type = InputType::FlagsChanged;
        e.keyCode = code;
        e.flags = flags;
        e.time = time;
        sim.eventTap().deliver(e);
        sim.scheduler().runPending();
    }
    const QList<SimEventTap::Handover>& handovers() { return sim.eventTap().handovers(); }
};

// The Run key, the clipboard key and the Win key tapped alone: each window or menu they show takes
// the keyboard with the time of its own key.
TEST_F(KeyFocusTest, AWindowOrMenuAKeyShowsTakesTheKeyboardAsOfThatKey)
{
    QWidget dialog(nullptr, Qt::Popup);
    QWidget start(nullptr, Qt::Popup);
    std::unique_ptr<QMenu> menu;
    shows = [&] { dialog.show(); };
    key(runKey, KeyFlag::control, 1000);
    ASSERT_TRUE(dialog.isVisible());
    menu = std::make_unique<QMenu>();
    menu->addAction(QStringLiteral("entry"));
    shows = [&] { menu->popup(QPoint(10, 10)); };
    key(clipboardKey, KeyFlag::control, 2000);
    shows = [&] { start.show(); };
    modifiers(winKeyAsControl, KeyFlag::control, 3000);
    modifiers(winKeyAsControl, 0, 3100);
    const QList<SimEventTap::Handover> expected { { quintptr(dialog.winId()), 1000 },
        { quintptr(menu->winId()), 2000 }, { quintptr(start.winId()), 3100 } };
    EXPECT_EQ(handovers(), expected);
}

TEST_F(KeyFocusTest, OnlyTheFirstWindowThatTakesKeysIsHandedTheKeyboard)
{
    QWidget strip(nullptr, Qt::Tool | Qt::WindowDoesNotAcceptFocus);
    QWidget tip(nullptr, Qt::ToolTip);
    QWidget dialog(nullptr, Qt::Popup);
    QWidget second(nullptr, Qt::Popup);
    shows = [&] {
        strip.show();
        tip.show();
        dialog.show();
        second.show();
    };
    key(runKey, KeyFlag::control, 500);
    ASSERT_EQ(handovers().size(), 1);
    EXPECT_EQ(handovers().first().window, quintptr(dialog.winId()));
}

// A window shown outside a key's action (by a click, a timer) is Qt's to activate; one open already
// that the key brings forward takes the keyboard all the same.
TEST_F(KeyFocusTest, OnlyWhatAKeysActionShowsOrBringsForwardIsHandedTheKeyboard)
{
    QWidget window;
    window.show();
    EXPECT_TRUE(handovers().isEmpty());
    shows = [&] {
        window.show();
        KeyFocus::bringForward(&window);
    };
    key(runKey, KeyFlag::control, 700);
    ASSERT_EQ(handovers().size(), 1);
    EXPECT_EQ(handovers().first().window, quintptr(window.winId()));
    EXPECT_EQ(handovers().first().time, 700u);
    // After the action, nothing is handed any more.
    KeyFocus::bringForward(&window);
    EXPECT_EQ(handovers().size(), 1);
    EXPECT_FALSE(KeyFocus::actingKeyTime());
}

} // namespace
