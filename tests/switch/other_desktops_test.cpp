/*
 * Tests the search for windows on other desktops and the platform calls beneath it. A scan takes
 * the running applications, and wanted windows are found by trying token identifiers one after
 * another; the simulated desktops count these probes. Tests choose the identifiers and the cost of
 * a probe to fix where the search must stop. Refreshes are queued on the simulated scheduler and
 * finish when the test runs it.
 */
#include "switch_fixture.h"

#include "main/switch/other_desktops.h"

struct Desks : SwitchTest {
    OtherDesktops desks { &sim.desktops(), sim.accessibility(), sim.workspace(), sim.scheduler() };

    // Builds what scan takes from every process in the simulated world, without filtering.
    QList<AppRef> regularApps()
    {
        QList<AppRef> out;
        for (qint32 pid : sim.world().apps()) {
            out.append(sim.world().runningApp(pid));
        }
        return out;
    }
    QStringList titlesOf(const QList<WinItemRef>& items)
    {
        QStringList out;
        for (const auto& i : items) {
            out.append(i->title);
        }
        return out;
    }
};

// The simulation starts with a single desktop, so the scan returns before making a probe.
TEST_F(Desks, OneDesktopScansNothing)
{
    const qint32 pid = app(QStringLiteral("Mail"));
    window(pid, QStringLiteral("Inbox"));
    EXPECT_TRUE(desks.scan(regularApps()).isEmpty());
    EXPECT_EQ(sim.desktops().probes(), 0);
}

// Of four windows, "here" stays on the current desktop and "tiny", 79 wide, is left out as too
// small; the other two are returned.
TEST_F(Desks, WindowsOnOtherDesktopsAreFoundByToken)
{
    sim.desktops().setDesktopCount(3);
    const qint32 pid = app(QStringLiteral("Mail"));
    window(pid, QStringLiteral("here"));
    const quint32 far = window(pid, QStringLiteral("far"));
    const quint32 tiny = window(pid, QStringLiteral("tiny"), Rect(0, 0, 79, 400));
    const quint32 untitled = window(pid, QString());
    for (quint32 w : { far, tiny, untitled }) {
        sim.world().setWindowDesktop(w, 3);
    }
    // "tiny" gets no identifier: it isn't wanted, so the search mustn't wait for it. Identifiers 0
    // to 7 make the eight probes expected below.
    sim.desktops().setTokenId(far, 5);
    sim.desktops().setTokenId(untitled, 7);
    const auto items = desks.scan(regularApps());
    EXPECT_EQ(titlesOf(items).size(), 2);
    EXPECT_TRUE(titlesOf(items).contains(QStringLiteral("far")));
    EXPECT_TRUE(titlesOf(items).contains(QStringLiteral("Mail"))); // no title: the app's name
    for (const auto& i : items) {
        EXPECT_TRUE(i->otherDesktop);
        EXPECT_EQ(i->desktop, 3);
    }
    // Both wanted windows found by identifier 7: the probing stopped there.
    EXPECT_EQ(sim.desktops().probes(), 8);
}

// The time limit is looked at once in twenty probes, so a slow application can overrun it by the
// rest of that batch.
TEST_F(Desks, ProbingStopsAtTheBudgetCheckedEveryTwentyIdentifiers)
{
    const qint32 pid = app(QStringLiteral("Slow"));
    const quint32 w = window(pid, QStringLiteral("w"));
    // Far beyond the first batch, so the limit ends the search and not a find.
    sim.desktops().setTokenId(w, 999);
    sim.desktops().setProbeCost(1.0); // past the budget after the first probe
    const auto found
        = DesktopCalls::windows(&sim.desktops(), sim.accessibility(), sim.scheduler(), pid, { w }, 0.3);
    EXPECT_TRUE(found.isEmpty());
    EXPECT_EQ(sim.desktops().probes(), 20);
    // With no window wanted there is nothing to look for, and the count stays at 20.
    EXPECT_TRUE(
        DesktopCalls::windows(&sim.desktops(), sim.accessibility(), sim.scheduler(), pid, {}, 0.3).isEmpty());
    EXPECT_EQ(sim.desktops().probes(), 20);
}

// A refresh asked for while one is under way is dropped together with its completion; it isn't
// queued for later.
TEST_F(Desks, OneRefreshAtATimeAndOnlyItsCompletionRuns)
{
    int first = 0, second = 0;
    desks.refresh([&] { ++first; });
    desks.refresh([&] { ++second; });
    EXPECT_TRUE(desks.busy());
    sim.scheduler().runPending();
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 0);
    EXPECT_FALSE(desks.busy());
}

// Each platform call can be absent by itself, and a null port counts as having none.
TEST_F(Desks, AvailableAndMissingCalls)
{
    EXPECT_EQ(DesktopCalls::available(&sim.desktops()),
        QStringLiteral("connection: yes, window desktops: yes, desktop list: yes, window lookup: yes, bring "
                       "forward: yes"));
    // The fifth flag stands for bringing forward; with it off, bringForward returns without
    // effect.
    sim.desktops().setCalls({ true, true, true, true, false });
    EXPECT_TRUE(DesktopCalls::available(&sim.desktops()).endsWith(QStringLiteral("bring forward: no")));
    const qint32 pid = app(QStringLiteral("Mail"));
    const quint32 w = window(pid, QStringLiteral("w"));
    DesktopCalls::bringForward(&sim.desktops(), pid, w);
    EXPECT_TRUE(sim.desktops().broughtForward().isEmpty());
    EXPECT_EQ(DesktopCalls::available(nullptr),
        QStringLiteral(
            "connection: no, window desktops: no, desktop list: no, window lookup: no, bring forward: no"));
    EXPECT_EQ(DesktopCalls::map(nullptr), std::nullopt);
}
