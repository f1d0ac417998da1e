/*
 * Checks where the menu of a bar button opens for a bar at the top or the bottom of the screen,
 * first as a point relative to the button, then as global coordinates, and last with a real menu.
 */
#include "main/core/bar_helpers.h"

#include "main/core/settings.h"
#include "platform/sim/sim_desktop.h"

#include <QMenu>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

class BarHelpersTest : public ::testing::Test {
protected:
    void SetUp() override { sim.install(); }

    SimDesktop sim;
};

} // namespace

struct MenuPointCase {
    const char* name;
    bool barTop;
    int buttonHeight;
    Point expected;
};

class MenuPointTest : public BarHelpersTest, public ::testing::WithParamInterface<MenuPointCase> { };

TEST_P(MenuPointTest, OpensTowardTheMiddleOfTheScreen)
{
    const MenuPointCase& c = GetParam();
    Settings::setBarTop(c.barTop);
    QWidget button;
    button.resize(40, c.buttonHeight);
    EXPECT_EQ(menuPoint(&button), c.expected);
}

// The point counts y upward from the button's lower edge. A top bar gives -4, just below the
// button; a bottom bar gives height plus 4, so 40 makes 44 and 28 makes 32.
INSTANTIATE_TEST_SUITE_P(BarHelpers, MenuPointTest,
    ::testing::Values(MenuPointCase { "TopBar", true, 40, { 0, -4 } },
        MenuPointCase { "BottomBar", false, 40, { 0, 44 } },
        MenuPointCase { "SmallBottomBar", false, 28, { 0, 32 } }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(BarHelpersTest, MenuHangsBelowATopBarAndStandsAboveABottomBar)
{
    QWidget button;
    button.setGeometry(100, 500, 40, 40);
    button.show();
    const QPoint topLeft = button.mapToGlobal(QPoint(0, 0));
    const QSize menu(180, 120);

    Settings::setBarTop(true);
    // Global y grows downward, so 44 is the button's height of 40 plus the gap of 4.
    EXPECT_EQ(menuTopLeft(&button, menu), topLeft + QPoint(0, 44));

    Settings::setBarTop(false);
    // The menu's bottom edge 4 points above the button's top: the menu never covers the bar.
    EXPECT_EQ(menuTopLeft(&button, menu), topLeft - QPoint(0, 4 + 120));
}

TEST_F(BarHelpersTest, PopUpMenuSelectsNothing)
{
    Settings::setBarTop(false);
    QWidget button;
    button.setGeometry(100, 500, 40, 40);
    button.show();
    QMenu menu;
    menu.addAction(QStringLiteral("One"));
    menu.addAction(QStringLiteral("Two"));
    popUpMenu(&menu, &button);
    EXPECT_TRUE(menu.isVisible());
    EXPECT_EQ(menu.activeAction(), nullptr);
    // QRect::bottom() is top plus height minus 1, hence the added 1.
    EXPECT_EQ(menu.geometry().bottom() + 1, button.mapToGlobal(QPoint(0, 0)).y() - 4);
    menu.close();
}
