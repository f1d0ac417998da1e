/*
 * Tests the lookup of recent files at three levels: SpotCache over a search function, Spot::recent
 * over the platform's file search, and Spot::search, which filters and sorts. A caller gets the
 * stored list at once while a search runs on the global thread pool. A result that differs is told
 * to the asker through the main thread's event loop. Semaphores hold the searches back, and each
 * one must be let go before the objects it uses are destroyed.
 */
#include "main/core/spot.h"
#include "platform/sim/sim_desktop.h"
#include "tests/ui_watchdog.h"

#include <QAtomicInt>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QScopeGuard>
#include <QSemaphore>
#include <QThread>
#include <QThreadPool>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

// A search that waits at a gate the test opens, and counts how often it ran.
struct GatedSearch {
    // Starts with no permits, so a blocking search stops until release(). A permit given before
    // the search arrives is kept, so it does not matter which of the two comes first.
    QSemaphore gate;
    QAtomicInt calls = 0;
    std::atomic<bool> blocking = true;

    SpotCache::Search function()
    {
        // The function holds this, so the GatedSearch must outlive its runs. Declaring it before
        // the cache keeps it alive until the cache is gone.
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

// Handles events for a while: the main thread idles as it would between a user's actions.
void settleFor(int ms)
{
    QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
}

TEST(SpotCache, ASlowSearchLeavesItsCallerWithThePreviousResultAndALaterCallWithItsOwn)
{
    GatedSearch search;
    SpotCache cache(search.function());
    EXPECT_EQ(cache.recent(QStringLiteral("q"), 2), QStringList()); // the first time: nothing yet
    // While it runs, a caller neither waits nor starts another search.
    EXPECT_EQ(cache.recent(QStringLiteral("q"), 2), QStringList());
    // The pool starts the search in its own time. Only once it has been counted does the next call
    // surely meet a search that is running.
    QDeadlineTimer started(10000);
    while (search.calls.loadRelaxed() == 0 && !started.hasExpired()) {
        QThread::msleep(1);
    }
    EXPECT_EQ(cache.recent(QStringLiteral("q"), 2), QStringList());
    EXPECT_EQ(search.calls.loadRelaxed(), 1);
    search.gate.release();
    ASSERT_TRUE(searchesFinish());

    const QStringList finished { QStringLiteral("/home/ann/q-0"), QStringLiteral("/home/ann/q-1") };
    // The next call hands out the stored list but also starts a second search. If that one still
    // blocked, it would wait for a permit that nobody gives.
    search.blocking = false;
    // The stored result, at once.
    EXPECT_EQ(cache.recent(QStringLiteral("q"), 2), finished);
    ASSERT_TRUE(searchesFinish());
    EXPECT_EQ(search.calls.loadRelaxed(), 2);
}

TEST(SpotCache, TheLimitIsPartOfTheKey)
{
    GatedSearch search;
    search.blocking = false;
    SpotCache cache(search.function());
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
        SpotCache cache(search.function());
        EXPECT_EQ(cache.recent(QStringLiteral("late"), 1), QStringList());
        search.gate.release(); // signals a semaphore nobody waits on any more
        ASSERT_TRUE(searchesFinish());
        // This call starts another search, which needs a permit again as blocking is still true.
        // The release and the wait below end it before cache and gate are destroyed.
        EXPECT_EQ(
            cache.recent(QStringLiteral("late"), 1), QStringList { QStringLiteral("/home/ann/late-0") });
        search.gate.release();
        ASSERT_TRUE(searchesFinish());
    }
}

// Handles events until cond holds or ten seconds have passed.
bool handledUntil(const std::function<bool()>& cond)
{
    QDeadlineTimer deadline(10000);
    while (!cond() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
    return cond();
}

TEST(SpotCache, AFreshResultIsToldOnTheMainThreadOnlyWhenItDiffersAndItsAskerLives)
{
    GatedSearch search;
    SpotCache cache(search.function());
    QObject asker;
    QList<QStringList> told;
    QList<bool> onMainThread;
    // Records the thread inside the callback, where the delivery happens; the checks further down
    // run on the main thread in either case.
    auto fresh = [&](const QStringList& found) {
        told.append(found);
        onMainThread.append(QThread::currentThread() == qApp->thread());
    };
    EXPECT_EQ(cache.recent(QStringLiteral("f"), 1, &asker, fresh), QStringList());
    search.gate.release();
    ASSERT_TRUE(handledUntil([&] { return !told.isEmpty(); }));
    EXPECT_EQ(told, QList<QStringList> { { QStringLiteral("/home/ann/f-0") } });
    EXPECT_EQ(onMainThread, QList<bool> { true });

    // The same answer again: nothing to tell.
    EXPECT_EQ(
        cache.recent(QStringLiteral("f"), 1, &asker, fresh), QStringList { QStringLiteral("/home/ann/f-0") });
    search.gate.release();
    ASSERT_TRUE(searchesFinish());
    // An answer would arrive as an event, so events are handled before the count is checked;
    // otherwise an unwanted second call would go unseen.
    QCoreApplication::processEvents();
    EXPECT_EQ(told.size(), 1);

    // An asker that comes while a search runs is told by that search.
    cache.recent(QStringLiteral("h"), 1);
    QList<QStringList> later;
    cache.recent(QStringLiteral("h"), 1, &asker, [&](const QStringList& found) { later.append(found); });
    search.gate.release();
    ASSERT_TRUE(handledUntil([&] { return !later.isEmpty(); }));
    EXPECT_EQ(later, QList<QStringList> { { QStringLiteral("/home/ann/h-0") } });
    ASSERT_TRUE(searchesFinish());
    QCoreApplication::processEvents();
    EXPECT_EQ(later.size(), 1);

    // An asker gone before the answer is not told.
    {
        // The search has no permit yet when this object dies at the end of the block, so its
        // answer finds no asker and told keeps its one entry.
        QObject gone;
        cache.recent(QStringLiteral("g"), 1, &gone, fresh);
    }
    search.gate.release();
    ASSERT_TRUE(searchesFinish());
    QCoreApplication::processEvents();
    EXPECT_EQ(told.size(), 1);
}

// A search for recent files that waits on its source (a recently-used list on a slow disk) until
// the test lets it go.
class SlowFileSearch final : public FileSearch {
public:
    explicit SlowFileSearch(FileSearch& inner)
        : m_inner(inner)
    {
    }
    QString home() override { return m_inner.home(); }
    QList<FoundFile> byName(const QString& text, int maxHits) override
    {
        return m_inner.byName(text, maxHits);
    }
    std::optional<QList<FoundFile>> recent(const QString& query, int maxHits) override
    {
        // Waits on whichever thread makes the call. On the main thread it would block for good, as
        // the permit comes from the test running there.
        gate.acquire();
        return m_inner.recent(query, maxHits);
    }
    QSemaphore gate;

private:
    FileSearch& m_inner;
};

TEST(Spot, ASlowRecentListNeverHoldsUpTheMainThread)
{
    SimDesktop sim;
    sim.install();
    sim.fileSearch().setHome(QStringLiteral("/home/ann"));
    const QString query = QStringLiteral("days=3 ext=slow");
    sim.fileSearch().setRecent(query, { { QStringLiteral("/home/ann/a.slow"), QDateTime() } });
    SlowFileSearch slow(sim.fileSearch());
    sim.platform().fileSearch = &slow;
    // Runs on each way out, also when an ASSERT returns early. It is declared after slow and so
    // acts first: the permits free waiting searches, and the pool is given time to finish before
    // slow goes away.
    auto letGo = qScopeGuard([&] {
        slow.gate.release(100);
        searchesFinish();
    });

    UiWatchdog dog;
    QObject asker;
    std::optional<QStringList> told;
    EXPECT_EQ(Spot::recent(query, 5, &asker, [&](const QStringList& found) { told = found; }), QStringList());
    // The main thread goes on while the source takes its time.
    settleFor(300);
    EXPECT_FALSE(told);
    slow.gate.release();
    ASSERT_TRUE(handledUntil([&] { return told.has_value(); }));
    EXPECT_EQ(*told, QStringList { QStringLiteral("/home/ann/a.slow") });
    EXPECT_EQ(Spot::recent(query, 5), QStringList { QStringLiteral("/home/ann/a.slow") });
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
    // The two newest entries, .cache and Library at day + 3, are dropped. new.txt at day + 2
    // leads, old.txt and also-old.txt share a date and keep the source's order, and the undated
    // file comes last.
    EXPECT_EQ(Spot::search(QStringLiteral("days=7"), 10),
        QStringList({ QStringLiteral("/home/ann/new.txt"), QStringLiteral("/home/ann/old.txt"),
            QStringLiteral("/home/ann/also-old.txt"), QStringLiteral("/home/ann/undated.txt") }));
    // The limit counts after filtering and sorting: new.txt stands fifth in the source, yet it is
    // the one result.
    EXPECT_EQ(Spot::search(QStringLiteral("days=7"), 1), QStringList { QStringLiteral("/home/ann/new.txt") });
    // A query the search does not understand finds nothing.
    EXPECT_EQ(Spot::search(QStringLiteral("kMDItemLastUsedDate >= $time.today(-7)"), 10), QStringList());
}

} // namespace
