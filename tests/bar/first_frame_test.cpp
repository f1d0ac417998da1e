// What the bar's first frame goes without, and when it comes: the icon theme is looked at once the
// bar has been drawn (or after a while when it is not), and the symbols drawn without it are then
// asked again.
#include "bar_test_support.h"

#include "main/bar/tray/tray.h"
#include "main/bar/tray/tray_buttons.h"
#include "main/core/theme_symbol.h"
#include "main/start/start_controller.h"

#include <QPushButton>

namespace {

struct FirstFrameTest : SimBarTest {
    // The icons a user sees on the tray's and Start's symbol buttons, as Qt keys them.
    static QList<qint64> symbolKeys(Taskbar& bar)
    {
        QList<qint64> keys;
        for (TrayButton* button : bar.tray()->view()->findChildren<TrayButton*>()) {
            if (!button->symbol().isEmpty()) {
                keys << button->icon().cacheKey();
            }
        }
        keys << bar.startCtl()->panel()->pinButton()->icon().cacheKey()
             << bar.startCtl()->panel()->powerButton()->icon().cacheKey();
        return keys;
    }
};

TEST_F(FirstFrameTest, TheIconThemeIsLookedAtOnceTheBarIsDrawn)
{
    startBars();
    Taskbar& bar = *manager->primary();
    EXPECT_TRUE(themeLooksHeld());
    const QList<qint64> before = symbolKeys(bar);
    ASSERT_GE(before.size(), 4);

    bar.panel()->grab(); // the first frame
    EXPECT_TRUE(themeLooksHeld()); // not within it
    sim.scheduler().runPending();
    EXPECT_FALSE(themeLooksHeld());
    const QList<qint64> after = symbolKeys(bar);
    ASSERT_EQ(after.size(), before.size());
    for (int i = 0; i < after.size(); ++i) {
        EXPECT_NE(after[i], before[i]) << "symbol " << i << " was not asked again";
    }
    // Later frames change nothing.
    bar.panel()->grab();
    sim.scheduler().runPending();
    EXPECT_EQ(symbolKeys(bar), after);
}

TEST_F(FirstFrameTest, ABarNeverDrawnGetsTheThemesSymbolsAfterASecond)
{
    startBars();
    Taskbar& bar = *manager->primary();
    const QList<qint64> before = symbolKeys(bar);
    sim.scheduler().advance(0.9);
    EXPECT_TRUE(themeLooksHeld());
    sim.scheduler().advance(0.2);
    EXPECT_FALSE(themeLooksHeld());
    EXPECT_NE(symbolKeys(bar), before);
}

} // namespace
