#include "main/core/window_model.h"

#include <gtest/gtest.h>

// A window's new title makes a new item; the bar, the previews and snapping read everything else
// off it as the scan left it.
TEST(WinItem, ANewTitleKeepsEverythingElseOfTheWindow)
{
    const AxElement el { AxElement::Role::Window, 42, 7 };
    WinItem item(el, nullptr, QStringLiteral("old"), true);
    item.focused = true;
    item.frame = Rect(10, 20, 300, 200);
    item.fullScreen = true;
    item.otherDesktop = true;
    item.desktop = 3;

    const WinItemRef fresh = item.withTitle(QStringLiteral("new"));
    EXPECT_EQ(fresh->title, QStringLiteral("new"));
    EXPECT_EQ(item.title, QStringLiteral("old"));
    EXPECT_EQ(fresh->el, el);
    EXPECT_EQ(fresh->app, item.app);
    EXPECT_TRUE(fresh->minimized);
    EXPECT_TRUE(fresh->focused);
    EXPECT_EQ(fresh->frame, std::optional<Rect>(Rect(10, 20, 300, 200)));
    EXPECT_TRUE(fresh->fullScreen);
    EXPECT_TRUE(fresh->otherDesktop);
    EXPECT_EQ(fresh->desktop, 3);
}
