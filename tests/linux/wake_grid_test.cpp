#include "platform/linux/wake_grid.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <vector>

// The grid on a clock of the test's own: the test jumps from one wake to the next.

namespace {

struct GridTimer {
    double start = 0;
    double interval = 0;
    double tolerance = 0;
};

struct GridRun {
    int wakes = 0;
    std::map<TimerId, std::vector<double>> runs; // when each timer ran
};

// Wakes the grid as the scheduler would, up to the end (seconds).
GridRun runGrid(const std::vector<GridTimer>& timers, double end)
{
    WakeGrid grid;
    GridRun result;
    // Timers are added at their start, in order of start.
    size_t next = 0;
    double now = 0;
    while (true) {
        const std::optional<double> wake = grid.nextWake();
        if (next < timers.size() && (!wake || timers[next].start <= *wake)) {
            now = timers[next].start;
            grid.add(TimerId(next + 1), now, timers[next].interval, timers[next].tolerance);
            ++next;
            continue;
        }
        if (!wake || *wake > end) {
            break;
        }
        EXPECT_GE(*wake, now) << "a wake in the past";
        now = *wake;
        const std::vector<TimerId> due = grid.takeDue(now);
        EXPECT_FALSE(due.empty()) << "a wake at " << now << " ran nothing";
        ++result.wakes;
        for (TimerId id : due) {
            result.runs[id].push_back(now);
        }
    }
    return result;
}

} // namespace

// The idle bar's timers: the 0.7 s beat, the meters every 2 s, the tray's and the screenshot
// folder's looks every 5 s, started at various offsets from each other. Each keeps its period
// (its n-th run between n intervals after its start and its slack later), and together they
// wake far less often than one wake per run (1394 in these ten minutes) or per period (1275).
TEST(WakeGrid, TimersOfDifferentPeriodsShareWakesAndKeepTheirPeriods)
{
    const double end = 600;
    for (double offset : { 0.0, 0.05, 0.1, 0.2, 0.3, 0.35, 0.5, 0.65 }) {
        SCOPED_TRACE(offset);
        const std::vector<GridTimer> timers {
            { 0, 0.7, 0.15 },
            { offset, 2, 0.2 },
            { offset + 0.01, 5, 0.5 },
            { offset + 0.3, 5, 0.5 },
        };
        const GridRun run = runGrid(timers, end);
        for (size_t i = 0; i < timers.size(); ++i) {
            const GridTimer& t = timers[i];
            const std::vector<double>& runs = run.runs.at(TimerId(i + 1));
            // Every run that was due by the end came, each on its own tick.
            EXPECT_GE(int(runs.size()), int(std::floor((end - t.tolerance - t.start) / t.interval)))
                << "timer " << i;
            EXPECT_LE(int(runs.size()), int(std::floor((end - t.start) / t.interval))) << "timer " << i;
            for (size_t n = 0; n < runs.size(); ++n) {
                const double due = t.start + double(n + 1) * t.interval;
                EXPECT_GE(runs[n], due - 0.001) << "timer " << i << " run " << n << " came early";
                EXPECT_LE(runs[n], due + t.tolerance + 1e-9) << "timer " << i << " run " << n << " came late";
            }
        }
        EXPECT_LE(run.wakes, 1050);
        // At the least one wake per beat.
        EXPECT_GE(run.wakes, int(run.runs.at(1).size()));
    }
}

TEST(WakeGrid, ALoneTimerRunsOnTimeEveryPeriod)
{
    const GridRun run = runGrid({ { 3, 0.5, 0.1 } }, 5.05);
    ASSERT_EQ(run.runs.at(1).size(), 4u);
    for (size_t n = 0; n < 4; ++n) {
        EXPECT_NEAR(run.runs.at(1)[n], 3.5 + 0.5 * double(n), 1e-9);
    }
    EXPECT_EQ(run.wakes, 4);
}

// Two timers share a wake where a due time of one lies within the other's slack, and the wake
// comes at the later due time, so neither runs before it is due.
TEST(WakeGrid, WakesWhereTheSlacksMeet)
{
    struct Case {
        GridTimer b;
        int wakes; // over the first 2.9 s; the first timer is 1 s with 0.2 s slack from 0
        double firstWake;
    };
    const Case cases[] = {
        { { 0.1, 1, 0.2 }, 2, 1.1 }, // b due within a's slack: one wake for both, at b's due time
        { { 0.3, 1, 0.2 }, 4, 1.0 }, // 0.3 s apart: beyond a's slack
        { { -0.15, 1, 0.2 }, 2, 1.0 }, // b due first, a within b's slack
        { { 0.1, 0.5, 0.05 }, 5, 0.6 }, // b's every other run meets a's slack
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.b.start);
        WakeGrid grid;
        grid.add(1, 0, 1, 0.2);
        grid.add(2, c.b.start, c.b.interval, c.b.tolerance);
        ASSERT_TRUE(grid.nextWake());
        EXPECT_NEAR(*grid.nextWake(), c.firstWake, 1e-9);
        int wakes = 0;
        while (*grid.nextWake() <= 2.9) {
            EXPECT_FALSE(grid.takeDue(*grid.nextWake()).empty());
            ++wakes;
        }
        EXPECT_EQ(wakes, c.wakes);
    }
}

TEST(WakeGrid, RemovedTimerNeverRunsAndTheLastLeavesNoWake)
{
    WakeGrid grid;
    grid.add(1, 0, 1, 0.2);
    grid.add(2, 0, 1, 0.2);
    grid.remove(1);
    EXPECT_FALSE(grid.contains(1));
    EXPECT_TRUE(grid.contains(2));
    EXPECT_EQ(grid.takeDue(*grid.nextWake()), std::vector<TimerId> { 2 });
    grid.remove(2);
    EXPECT_TRUE(grid.empty());
    EXPECT_FALSE(grid.nextWake());
    EXPECT_TRUE(grid.takeDue(10).empty());
}

// A process stopped for a while (suspended, or a debugger) runs a timer once when it resumes,
// not once for every tick it missed, and the timer stays on its own schedule.
TEST(WakeGrid, MissedTicksRunOnceAndKeepTheSchedule)
{
    WakeGrid grid;
    grid.add(7, 0, 2, 0.2);
    EXPECT_EQ(grid.takeDue(13.5), std::vector<TimerId> { 7 });
    EXPECT_TRUE(grid.takeDue(13.6).empty());
    ASSERT_TRUE(grid.nextWake());
    EXPECT_NEAR(*grid.nextWake(), 14, 1e-9);
}

TEST(WakeGrid, NeverWakesBeforeATimerIsDue)
{
    WakeGrid grid;
    grid.add(1, 0, 0.7, 0.15);
    grid.add(2, 0, 2, 0.2);
    EXPECT_TRUE(grid.takeDue(0.5).empty());
    grid.add(3, 0.5, 0.0, 0.1); // a zero period still moves on
    const double wake = *grid.nextWake();
    EXPECT_EQ(grid.takeDue(wake), std::vector<TimerId> { 3 });
    EXPECT_GT(*grid.nextWake(), wake);
}
