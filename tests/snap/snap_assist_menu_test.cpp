/*
 * Drives the snapper together with a real taskbar on the simulated desktop and reads the assist
 * menu back as one line of text. Each test snaps the Mail window, moves the simulated clock past
 * the quarter second the menu takes, and compares what is on screen with the expected string. The
 * menu's entries come from the window list of the bar set on the snapper, so the bar has to be
 * started and assigned before a snap can offer anything. The last test follows the other
 * direction, the refresh that the snap requests from the bar.
 */
#include "main/bar/bar_manager.h"
#include "main/bar/taskbar.h"
#include "main/core/localization.h"
#include "main/core/settings.h"
#include "main/snap/snapper.h"
#include "platform/sim/sim_desktop.h"

#include <QAction>
#include <QCoreApplication>
#include <QEvent>
#include <QMenu>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

constexpr quint64 controlOption = 0x40000 | 0x80000;

// Snap assist with a real bar on the simulated desktop: the bar lends its window list and is
// asked for a refresh.
class SnapAssistMenu : public testing::Test {
protected:
    void SetUp() override
    {
        // The simulated desktop goes in first, because the settings, the bar manager and the
        // snapper that follow are meant to work against it.
        sim.install();
        // The bar follows only the heartbeat and the snap's own refresh request, which is what
        // these tests look at; a desktop that reports its changes would make the bar look at once.
        sim.world().setReportsWindowChanges(false);
        // The expected menu texts are English, so the language is fixed here instead of depending
        // on the machine that runs the tests.
        Loc::useLanguage(QStringLiteral(MALVORY_SOURCE_RESOURCES), { QStringLiteral("en") });
        Settings::setAllMonitors(false);
        mail = sim.world().addApp({ .name = QStringLiteral("Mail") });
        notes = sim.world().addApp({ .name = QStringLiteral("Notes") });
        todo = sim.world().addWindow(
            notes, { .title = QStringLiteral("Todo"), .frame = Rect(300, 200, 400, 300) });
        inbox = sim.world().addWindow(
            mail, { .title = QStringLiteral("Inbox"), .frame = Rect(100, 100, 500, 400) });
        sim.world().setFrontmost(mail);

        manager = std::make_unique<BarManager>(sim.platform());
        manager->start();
        // Starting the manager leaves work queued on the simulated scheduler; it runs here, before
        // the list of bars is read.
        sim.scheduler().runPending();
        // A fatal failure in SetUp makes GoogleTest skip the test body, so bars().first() is not
        // reached on an empty list. TearDown still runs, and resetting an empty snapper does no
        // harm.
        ASSERT_FALSE(manager->bars().isEmpty());
        snapper = std::make_unique<Snapper>(SnapPorts::of(sim.platform()));
        snapper->bar = manager->bars().first();
    }

    void TearDown() override
    {
        // The snapper goes before the manager because it refers to one of the manager's bars.
        snapper.reset();
        manager.reset();
        // No event loop runs between tests, so objects handed to deleteLater would linger. They
        // are deleted here while the simulated desktop still exists.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    AxElement el(quint32 wid) { return sim.world().windowElement(wid); }
    Rect frameOf(quint32 wid) { return sim.world().window(wid)->frame.value_or(Rect()); }

    // The menu's items as the user reads them, "|" for a separator, "(off)" after a disabled one.
    std::string shown() const
    {
        // A menu that was never created and one that is hidden both read as "no menu". The text
        // comes from iconText(), which Qt derives from the item's text by dropping mnemonic
        // ampersands, so an escaped "&&" reads as a single "&".
        QMenu* menu = snapper->assistMenu();
        if (!menu || !menu->isVisible()) {
            return "no menu";
        }
        QStringList items;
        for (QAction* a : menu->actions()) {
            items.append(a->isSeparator()
                    ? QStringLiteral("|")
                    : a->iconText() + (a->isEnabled() ? QString() : QStringLiteral(" (off)")));
        }
        return items.join(QStringLiteral(" / ")).toStdString();
    }

    // Finds an item by its exact text, or returns null. The menu is dereferenced unchecked, so
    // call this only once it has been shown.
    QAction* item(const QString& text) const
    {
        for (QAction* a : snapper->assistMenu()->actions()) {
            if (a->iconText() == text) {
                return a;
            }
        }
        return nullptr;
    }

    // Declared first and therefore destroyed last, after the manager and the snapper that use it.
    SimDesktop sim;
    std::unique_ptr<BarManager> manager;
    std::unique_ptr<Snapper> snapper;
    qint32 mail = 0, notes = 0;
    quint32 todo = 0, inbox = 0;
};

// Checks both sides of the delay: nothing at 0.24 s, the menu at 0.25 s. The heading is a disabled
// item, and the snapped Inbox is not offered.
TEST_F(SnapAssistMenu, ALeftSnapOffersTheOtherWindowsForTheRightHalfAQuarterSecondLater)
{
    snapper->snap(el(inbox), SnapZone::left);
    sim.scheduler().advance(0.24);
    EXPECT_EQ(shown(), "no menu");
    sim.scheduler().advance(0.01);
    EXPECT_EQ(shown(), "Fill the right half with… (off) / Notes: Todo");
}

TEST_F(SnapAssistMenu, ARightSnapOffersTheLeftHalf)
{
    snapper->snap(el(inbox), SnapZone::right);
    sim.scheduler().advance(0.25);
    EXPECT_EQ(shown(), "Fill the left half with… (off) / Notes: Todo");
}

TEST_F(SnapAssistMenu, PickingAWindowFillsTheHalfAndBringsItsApplicationForward)
{
    snapper->snap(el(inbox), SnapZone::left);
    sim.scheduler().advance(0.25);
    // Stops the test before the null pointer that item() returns for a missing entry could be
    // triggered.
    ASSERT_NE(item(QStringLiteral("Notes: Todo")), nullptr);

    item(QStringLiteral("Notes: Todo"))->trigger();

    // The halves meet at x 720 and share the same top and height, so the pair fills the area
    // without a gap.
    EXPECT_EQ(frameOf(inbox), Rect(0, 25, 720, 831));
    EXPECT_EQ(frameOf(todo), Rect(720, 25, 720, 831));
    EXPECT_EQ(sim.world().frontmost(), notes);
    EXPECT_EQ(sim.world().frontToBack().first(), todo);
    EXPECT_FALSE(snapper->canRestore(el(todo)));
}

struct NoOffer {
    const char* name;
    SnapZone zone;
    bool offerOtherHalf;
    bool snapAssist;
    friend void PrintTo(const NoOffer& c, std::ostream* os) { *os << c.name; }
};

// Takes the whole fixture from SnapAssistMenu and adds only the parameter, so these cases start
// from the same two windows and the same bar.
class SnapAssistNotOffered : public SnapAssistMenu, public testing::WithParamInterface<NoOffer> { };

// Waits 2 s, eight times the normal delay, so a menu that merely came late would also fail the
// test.
TEST_P(SnapAssistNotOffered, NoMenuEver)
{
    Settings::setSnapAssist(GetParam().snapAssist);
    snapper->snap(el(inbox), GetParam().zone, GetParam().offerOtherHalf);
    sim.scheduler().advance(2);
    EXPECT_EQ(shown(), "no menu");
}

// The first two cases are stopped by the caller's flag and the third by the setting. The last
// three have both switched on and still give nothing, because only the left and right halves have
// an opposite half to fill.
INSTANTIATE_TEST_SUITE_P(Snaps, SnapAssistNotOffered,
    testing::Values(NoOffer { "left_without_offer", SnapZone::left, false, true },
        NoOffer { "right_without_offer", SnapZone::right, false, true },
        NoOffer { "setting_off", SnapZone::left, true, false },
        NoOffer { "maximise", SnapZone::full, true, true },
        NoOffer { "quarter", SnapZone::topLeft, true, true },
        NoOffer { "third", SnapZone::leftThird, true, true }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SnapAssistMenu, NoMenuWhenNoOtherWindowIsOpen)
{
    // The bar is not told of the closing. The scan that the snap requests comes after 0.2 s, ahead
    // of the menu at 0.25 s.
    sim.world().closeWindow(todo);
    snapper->snap(el(inbox), SnapZone::left);
    sim.scheduler().advance(0.25);
    EXPECT_EQ(shown(), "no menu");
}

TEST_F(SnapAssistMenu, NoMenuWithoutABar)
{
    snapper->bar = nullptr;
    snapper->snap(el(inbox), SnapZone::left);
    sim.scheduler().advance(0.25);
    EXPECT_EQ(shown(), "no menu");
}

TEST_F(SnapAssistMenu, WindowsOfTheOtherScreensComeAfterASeparator)
{
    sim.world().setScreens({ { Rect(0, 0, 1440, 900), Rect(0, 0, 1440, 875), 1, QStringLiteral("Main"), 1 },
        { Rect(1440, 0, 1920, 1080), Rect(1440, 0, 1920, 1080), 2, QStringLiteral("Right"), 1 } });
    sim.scheduler().advance(0.2); // the bars are rebuilt after a screen change
    // The bar stored in SetUp dates from before the rebuild, so the snapper needs one from the
    // current list.
    snapper->bar = manager->bars().first();
    sim.world().addWindow(notes, { .title = QStringLiteral("Far"), .frame = Rect(2000, 100, 600, 400) });
    sim.world().setFrontmost(mail);

    snapper->snap(el(inbox), SnapZone::left);
    sim.scheduler().advance(0.25);
    EXPECT_EQ(shown(), "Fill the right half with… (off) / Notes: Todo / | / Notes: Far");
}

// An unescaped "&" would be taken as a mnemonic and vanish, and a tab would split off a shortcut
// column. The ampersand must survive and the tab must become a space.
TEST_F(SnapAssistMenu, TitlesOfOtherProgramsShowAsPlainText)
{
    sim.world().setAttribute(
        todo, QStringLiteral("AXTitle"), AxValue::text(QStringLiteral("Tom & Jerry\tS01")));
    snapper->snap(el(inbox), SnapZone::left);
    sim.scheduler().advance(0.25);
    EXPECT_EQ(shown(), "Fill the right half with… (off) / Notes: Tom & Jerry S01");
}

TEST_F(SnapAssistMenu, TheControlOptionLeftHotKeyOffersTheOtherHalf)
{
    snapper->installHotKeys();
    // The key press names no window; Inbox is the one that moves, with Mail put in front by SetUp.
    sim.hotKeys().press(123, controlOption);
    sim.scheduler().advance(0.25);
    EXPECT_EQ(frameOf(inbox), Rect(0, 25, 720, 831));
    EXPECT_EQ(shown(), "Fill the right half with… (off) / Notes: Todo");
}

TEST_F(SnapAssistMenu, TheControlOptionUpHotKeyOffersNothing)
{
    snapper->installHotKeys();
    sim.hotKeys().press(126, controlOption);
    sim.scheduler().advance(1);
    EXPECT_EQ(shown(), "no menu");
}

// The refresh is a full scan 0.2 s later: it asks Notes, whose window the snap never touched.
TEST_F(SnapAssistMenu, ASnapAsksTheBarForARefresh)
{
    for (const bool withBar : { true, false }) {
        // In the second pass the manager's bar is still running; only the snapper no longer knows
        // it.
        snapper->bar = withBar ? manager->bars().first() : nullptr;
        // A heartbeat also questions the applications. With the clock at 0.9 this advances 0.5 to
        // 1.4, leaving nearly 0.7 s free of heartbeats, so a request within the next 0.2 s can
        // only come from the refresh.
        sim.scheduler().advance(0.7 - std::fmod(sim.scheduler().now(), 0.7)); // just after a heartbeat
        // Reset after the advance, so that the heartbeat's own requests are not counted.
        sim.accessibility().resetRequests();
        snapper->snap(el(inbox), SnapZone::full, false);
        sim.scheduler().advance(0.2);
        EXPECT_EQ(sim.accessibility().requests(notes) > 0, withBar) << (withBar ? "with a bar" : "without");
    }
}

} // namespace
