/*
 * Checks how the assist menu's content is planned, without a bar or a visible menu. Windows are
 * created in the simulated desktop, wrapped as list items and passed to SnapAssistPlan::make with
 * the half to fill, the index of the snapped screen, the snapped window's element and the screens.
 * The result is an optional plan with a heading and ordered entries, and it is empty when no
 * window is left to offer.
 */
#include "main/core/localization.h"
#include "main/snap/snap_assist.h"
#include "platform/sim/sim_desktop.h"

#include <gtest/gtest.h>

namespace {

// Screen frames count y upwards while the windows' frames count it downwards. The screens sit side
// by side, so x alone places the windows below: under 1440 is the first screen, from 1440 on the
// second.
const QList<SnapScreen> twoScreens {
    { Rect(0, 0, 1440, 900), Rect(0, 0, 1440, 875), true },
    { Rect(1440, 0, 1920, 1080), Rect(1440, 0, 1920, 1080), false },
};

class SnapAssistPlanTest : public testing::Test {
protected:
    void SetUp() override
    {
        sim.install();
        Loc::useLanguage(QStringLiteral(MALVORY_SOURCE_RESOURCES), { QStringLiteral("en") });
        // Mail gets a solid red icon and Notes none, so one fixture covers both the scaled icon
        // and the missing one.
        QImage icon(64, 64, QImage::Format_ARGB32);
        icon.fill(Qt::red);
        mail = sim.world().addApp({ .name = QStringLiteral("Mail"), .icon = icon });
        notes = sim.world().addApp({ .name = QStringLiteral("Notes") });
    }

    // A window as the bar's list hands it over; frame in Accessibility coordinates.
    WinItemRef item(qint32 pid, const QString& title, std::optional<Rect> frame)
    {
        // The simulated window needs some frame, so a missing one becomes 10 by 10 there. The list
        // item below keeps the frame as given, including none at all.
        const quint32 wid
            = sim.world().addWindow(pid, { .title = title, .frame = frame.value_or(Rect(0, 0, 10, 10)) });
        auto w = std::make_shared<WinItem>(
            sim.world().windowElement(wid), sim.world().runningApp(pid), title, false);
        w->frame = frame;
        return w;
    }

    // The menu's items in order, "|" standing for a separator.
    static std::string titles(const SnapAssistPlan& plan)
    {
        QStringList list;
        for (const auto& e : plan.entries) {
            if (e.separatorBefore) {
                list.append(QStringLiteral("|"));
            }
            list.append(e.title);
        }
        return list.join(QStringLiteral(" / ")).toStdString();
    }

    SimDesktop sim;
    qint32 mail = 0;
    qint32 notes = 0;
};

TEST_F(SnapAssistPlanTest, HeadingNamesTheHalfToFill)
{
    const QList<WinItemRef> windows { item(mail, QStringLiteral("Inbox"), Rect(100, 100, 400, 300)) };
    // The zone passed in is the half still to be filled, not the one just snapped, so right gives
    // "Fill the right half". The empty element matches no window, which keeps Inbox in the plan;
    // without an entry there would be no plan to dereference.
    EXPECT_EQ(SnapAssistPlan::make(windows, SnapZone::right, 0, AxElement(), twoScreens)->heading,
        QStringLiteral("Fill the right half with…"));
    EXPECT_EQ(SnapAssistPlan::make(windows, SnapZone::left, 0, AxElement(), twoScreens)->heading,
        QStringLiteral("Fill the left half with…"));
}

TEST_F(SnapAssistPlanTest, WindowsOfTheSnappedScreenComeFirstThenASeparatorThenTheOthers)
{
    const WinItemRef snapped = item(mail, QStringLiteral("Inbox"), Rect(0, 25, 720, 831));
    // The two screens' windows are interleaved on purpose: the expected strings show that each
    // group keeps the order of this list. The snapped window is left out by its element.
    const QList<WinItemRef> windows {
        item(notes, QStringLiteral("Far"), Rect(2000, 100, 600, 400)),
        item(mail, QStringLiteral("Draft"), Rect(700, 100, 400, 300)),
        snapped,
        item(notes, QStringLiteral("Unplaced"), std::nullopt), // no frame: counts as the first screen
        item(mail, QStringLiteral("Farther"), Rect(2500, 300, 600, 400)),
    };

    const auto onMain = SnapAssistPlan::make(windows, SnapZone::right, 0, snapped->el, twoScreens);
    ASSERT_TRUE(onMain);
    EXPECT_EQ(titles(*onMain), "Mail: Draft / Notes: Unplaced / | / Notes: Far / Mail: Farther");

    // With the second screen snapped, Far and Farther lead. Unplaced stays with the first screen's
    // group, so a missing frame does not mean "on the snapped screen".
    const auto onRight = SnapAssistPlan::make(windows, SnapZone::left, 1, snapped->el, twoScreens);
    ASSERT_TRUE(onRight);
    EXPECT_EQ(titles(*onRight), "Notes: Far / Mail: Farther / | / Mail: Draft / Notes: Unplaced");
}

TEST_F(SnapAssistPlanTest, NoSeparatorWhenNothingIsOnTheSnappedScreen)
{
    const QList<WinItemRef> windows { item(notes, QStringLiteral("Far"), Rect(2000, 100, 600, 400)) };
    // The only window is at x 2000 and the snapped screen is 0, so the first group is empty and a
    // separator would have nothing above it.
    const auto plan = SnapAssistPlan::make(windows, SnapZone::right, 0, AxElement(), twoScreens);
    ASSERT_TRUE(plan);
    EXPECT_EQ(titles(*plan), "Notes: Far");
}

// A list holding only the snapped window counts the same as an empty list: the optional comes back
// empty rather than holding a plan without entries.
TEST_F(SnapAssistPlanTest, NothingToOfferGivesNoMenu)
{
    const WinItemRef snapped = item(mail, QStringLiteral("Inbox"), Rect(0, 25, 720, 831));
    EXPECT_FALSE(SnapAssistPlan::make({ snapped }, SnapZone::right, 0, snapped->el, twoScreens));
    EXPECT_FALSE(SnapAssistPlan::make({}, SnapZone::right, 0, snapped->el, twoScreens));
}

TEST_F(SnapAssistPlanTest, EntriesCarryTheElementAndAnEighteenPointIcon)
{
    const WinItemRef inbox = item(mail, QStringLiteral("Inbox"), Rect(100, 100, 400, 300));
    const WinItemRef todo = item(notes, QStringLiteral("Todo"), Rect(200, 100, 400, 300));
    const auto plan = SnapAssistPlan::make({ inbox, todo }, SnapZone::right, 0, AxElement(), twoScreens);
    ASSERT_TRUE(plan);
    ASSERT_EQ(plan->entries.size(), 2);
    EXPECT_EQ(plan->entries[0].el, inbox->el);
    // The 64-pixel source is scaled down to 18 by 18; the middle pixel shows that the picture
    // itself came along and not just its size.
    EXPECT_EQ(plan->entries[0].icon.size(), QSize(18, 18));
    EXPECT_EQ(plan->entries[0].icon.pixelColor(9, 9), QColor(Qt::red));
    EXPECT_EQ(plan->entries[1].el, todo->el);
    EXPECT_TRUE(plan->entries[1].icon.isNull()); // Notes has no icon
}

} // namespace
