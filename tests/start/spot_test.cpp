#include "main/core/spot.h"
#include "platform/sim/sim_desktop.h"

#include <QAtomicInt>
#include <QSemaphore>
#include <QThreadPool>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

// A search that waits at a gate the test opens, and counts how often it ran.
struct GatedSearch {
    QSemaphore gate;
    QAtomicInt calls = 0;
    std::atomic<bool> blocking = true;

    SpotCache::Search function()
    {
        return [this](const QString& query, int limit) {
            ++calls;
            if (blocking) {
                gate.acquire();
            }
            QStringList found;
            for (int i = 0; i < limit; ++i) {
                found.append(QStringLiteral("/home/ann/%1-%2").arg(query).arg(i));
            }
            return found;
        };
    }
};

bool searchesFinish()
{
    return QThreadPool::globalInstance()->waitForDone(10000);
}

TEST(SpotCache, ASlowSearchLeavesItsCallerWithThePreviousResultAndALaterCallWithItsOwn)
{
    GatedSearch search;
    SpotCache cache(search.function(), 20ms);
    EXPECT_EQ(cache.recent(QStringLiteral("q"), 2), QStringList()); // the first time: nothing yet
    // While it runs, a caller neither waits nor starts another search.
    EXPECT_EQ(cache.recent(QStringLiteral("q"), 2), QStringList());
    EXPECT_EQ(search.calls.loadRelaxed(), 1);
    search.gate.release();
    ASSERT_TRUE(searchesFinish());

    const QStringList finished { QStringLiteral("/home/ann/q-0"), QStringLiteral("/home/ann/q-1") };
    search.blocking = false;
    // The stored result, or the fresh one (the same) when it comes in time.
    EXPECT_EQ(cache.recent(QStringLiteral("q"), 2), finished);
    ASSERT_TRUE(searchesFinish());
    EXPECT_EQ(search.calls.loadRelaxed(), 2);
}

TEST(SpotCache, TheLimitIsPartOfTheKey)
{
    GatedSearch search;
    search.blocking = false;
    SpotCache cache(search.function(), 20ms);
    cache.recent(QStringLiteral("q"), 1);
    cache.recent(QStringLiteral("q"), 3);
    ASSERT_TRUE(searchesFinish());
    EXPECT_EQ(cache.recent(QStringLiteral("q"), 1).size(), 1);
    EXPECT_EQ(cache.recent(QStringLiteral("q"), 3).size(), 3);
    ASSERT_TRUE(searchesFinish());
}

TEST(SpotCache, ASearchEndingAfterItsCallerLeftStillStoresItsResult)
{
    GatedSearch search;
    {
        SpotCache cache(search.function(), 1ms);
        EXPECT_EQ(cache.recent(QStringLiteral("late"), 1), QStringList());
        search.gate.release(); // signals a semaphore nobody waits on any more
        ASSERT_TRUE(searchesFinish());
        EXPECT_EQ(
            cache.recent(QStringLiteral("late"), 1), QStringList { QStringLiteral("/home/ann/late-0") });
        search.gate.release();
        ASSERT_TRUE(searchesFinish());
    }
}

TEST(Spot, SearchKeepsTheUsersOwnFilesNewestFirst)
{
    SimDesktop sim;
    sim.install();
    sim.fileSearch().setHome(QStringLiteral("/home/ann"));
    const QDateTime day(QDate(2026, 12, 1), QTime(9, 0));
    sim.fileSearch().setRecent(QStringLiteral("days=7"),
        {
            { QStringLiteral("/home/ann/old.txt"), day },
            { QStringLiteral("/home/ann/undated.txt"), QDateTime() },
            { QStringLiteral("/home/ann/.cache/thumb.png"), day.addDays(3) },
            { QStringLiteral("/home/ann/Library/prefs.plist"), day.addDays(3) },
            { QStringLiteral("/home/ann/new.txt"), day.addDays(2) },
            { QStringLiteral("/home/ann/also-old.txt"), day },
        });
    EXPECT_EQ(Spot::search(QStringLiteral("days=7"), 10),
        QStringList({ QStringLiteral("/home/ann/new.txt"), QStringLiteral("/home/ann/old.txt"),
            QStringLiteral("/home/ann/also-old.txt"), QStringLiteral("/home/ann/undated.txt") }));
    EXPECT_EQ(Spot::search(QStringLiteral("days=7"), 1), QStringList { QStringLiteral("/home/ann/new.txt") });
    // A query the search does not understand finds nothing.
    EXPECT_EQ(Spot::search(QStringLiteral("kMDItemLastUsedDate >= $time.today(-7)"), 10), QStringList());
}

} // namespace
