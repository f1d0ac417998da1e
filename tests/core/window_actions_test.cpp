// The window actions, on the simulated desktop: what each does to the windows the user sees.
#include "main/core/window_actions.h"

#include "platform/port/keys.h"
#include "platform/port/platform.h"
#include "platform/sim/sim_desktop.h"
#include "platform/sim/sim_file_actions.h"

#include <gtest/gtest.h>

namespace {

// Members are built in the order they stand here, so sim must come first and keys before actions,
// which is given a pointer to keys and works on sim's platform and scheduler. GoogleTest makes a
// new fixture for each test, so no window or key press carries over. mail and notes are process
// ids.
struct WindowActionsTest : ::testing::Test {
    SimDesktop sim;
    SimWorld& world = sim.world();
    SimSyntheticKeys keys;
    WindowActions actions { *sim.platform().accessibility, sim.platform().workspace, sim.scheduler(), &keys };
    qint32 mail = world.addApp({ .name = "Mail" });
    qint32 notes = world.addApp({ .name = "Notes" });

    // The item the bar would hold for the window, as it stands now.
    WinItemRef item(quint32 wid)
    {
        // The item is a snapshot: later changes to the window do not reach it, so a test calls
        // this after arranging its windows, and the window must exist.
        const auto info = world.window(wid);
        const AppRef app = sim.platform().workspace->applicationWithPid(info->pid);
        auto it = std::make_shared<WinItem>(world.windowElement(wid), app, info->title, info->minimized);
        // Focus needs both: the window's application is frontmost and the window itself is first
        // in the stacking order.
        it->focused = world.frontmost() == info->pid && world.frontToBack().first() == wid;
        return it;
    }
};

struct ToggleCase {
    const char* name;
    bool minimised;
    bool focused;
    bool minimisedAfter;
    // False means the front is not checked, not that the window must be elsewhere.
    bool inFrontAfter;
};

class Toggle : public WindowActionsTest, public ::testing::WithParamInterface<ToggleCase> { };

TEST_P(Toggle, ClickOnOneWindow)
{
    const ToggleCase& c = GetParam();
    const quint32 inbox = world.addWindow(mail, { .title = "Inbox", .minimized = c.minimised });
    const quint32 list = world.addWindow(notes, { .title = "List" });
    // In the unfocused cases Notes is in front, so inbox has to pass it to reach the front.
    world.setFrontmost(c.focused ? mail : notes);
    if (c.focused) {
        world.focusWindow(inbox);
    }
    actions.toggle(item(inbox));
    EXPECT_EQ(world.window(inbox)->minimized, c.minimisedAfter);
    if (c.inFrontAfter) {
        EXPECT_EQ(world.frontmost(), mail);
        EXPECT_EQ(world.frontToBack().first(), inbox);
    }
    EXPECT_TRUE(world.window(list));
}

INSTANTIATE_TEST_SUITE_P(WindowActions, Toggle,
    ::testing::Values(ToggleCase { "MinimisedComesBackInFront", true, false, false, true },
        ToggleCase { "FocusedIsMinimised", false, true, true, false },
        ToggleCase { "OtherComesToTheFront", false, false, false, true }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(WindowActionsTest, MoveAndSizeBringsAMinimisedWindowBackAtTheNewFrame)
{
    const quint32 w = world.addWindow(mail, { .title = "Inbox", .minimized = true });
    actions.moveAndSize(world.windowElement(w), Rect(10, 30, 700, 500));
    EXPECT_FALSE(world.window(w)->minimized);
    EXPECT_EQ(world.window(w)->frame, Rect(10, 30, 700, 500));
}

TEST_F(WindowActionsTest, CloseLeavesWindowsWithoutACloseButtonAndOthersAlone)
{
    const quint32 a = world.addWindow(mail, { .title = "a" });
    const quint32 stubborn = world.addWindow(mail, { .title = "no button" });
    const quint32 other = world.addWindow(notes, { .title = "other" });
    world.removeAttribute(stubborn, QStringLiteral("AXCloseButton"));
    // Both windows go in one call, so the one that cannot be closed must not keep the other open.
    actions.close({ item(a), item(stubborn) });
    EXPECT_FALSE(world.window(a));
    EXPECT_TRUE(world.window(stubborn));
    EXPECT_TRUE(world.window(other));
}

TEST_F(WindowActionsTest, SendKeyTypesOnceTheApplicationIsInFront)
{
    world.addWindow(mail, { .title = "Inbox" });
    world.setFrontmost(notes);
    actions.sendKey(sim.platform().workspace->applicationWithPid(mail), Key::n, Modifier::command);
    EXPECT_EQ(world.frontmost(), mail);
    // sendKey brings Mail forward at once but leaves the typing to the scheduler: no press until
    // simulated time moves on, then exactly one within 0.25 seconds.
    EXPECT_TRUE(keys.presses().isEmpty());
    sim.scheduler().advance(0.25);
    EXPECT_EQ(keys.presses(), (QList<SimSyntheticKeys::Press> { { Key::n, Modifier::command } }));
}

} // namespace
