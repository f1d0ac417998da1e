/*
 * Answers a query for recently used files from the last stored result while a pool thread searches
 * again. A call reads that result and queues its callback under one lock, then starts a search
 * only when none is running for the same key. The finished search stores what it found and posts
 * it to the main thread for the callers whose list differs.
 */
#include "main/core/spot.h"

#include "main/core/search_scope.h"
#include "platform/port/platform.h"
#include "platform/port/thread_handoff.h"

#include <QCoreApplication>
#include <QMutexLocker>
#include <QPointer>
#include <QThreadPool>

#include <algorithm>
#include <memory>

SpotCache::SpotCache(Search search)
    : m_search(std::move(search))
    , m_state(std::make_shared<State>())
{
}

QStringList SpotCache::recent(const QString& query, int limit, const QObject* context, Fresh fresh)
{
    // Only digits follow the last #, so two different pairs can't share a key: "a" with limit 10
    // gives "a#10".
    const QString key = query + u'#' + QString::number(limit);
    QStringList last;
    {
        QMutexLocker locker(&m_state->lock);
        last = m_state->cache.value(key);
        if (fresh) {
            // Looked at on the main thread only: the pool's thread merely carries it there.
            m_state->waiting[key].append({ QPointer<const QObject>(context), std::move(fresh), last });
        }
        if (m_state->running.contains(key)) {
            return last;
        }
        m_state->running.insert(key);
    }
    handoff::start(*QThreadPool::globalInstance(), [state = m_state, search = m_search, key, query, limit] {
        const QStringList found = search(query, limit);
        QList<Waiter> waiting;
        {
            // Storing, clearing the running mark and taking the waiters happen under one lock;
            // otherwise a caller could queue behind a search that has already told its waiters.
            QMutexLocker locker(&state->lock);
            state->cache.insert(key, found);
            state->running.remove(key);
            waiting = state->waiting.take(key);
        }
        for (const Waiter& w : std::as_const(waiting)) {
            if (found != w.last) {
                handoff::post(QCoreApplication::instance(), [w, found] {
                    if (w.told) {
                        w.fresh(found);
                    }
                });
            }
        }
    });
    return last;
}

QStringList Spot::search(const QString& query, int limit)
{
    if (!hasPlatform() || !platform().fileSearch) {
        return {};
    }
    FileSearch& files = *platform().fileSearch;
    const QString home = files.home();
    // Asks for more than limit because filtering and sorting come afterwards; a search without a
    // value counts as no hits.
    QList<FoundFile> found = files.recent(query, 400).value_or(QList<FoundFile> {});
    found.removeIf(
        [&](const FoundFile& f) { return f.path.isEmpty() || !SearchScope::isPersonal(f.path, home); });
    std::stable_sort(found.begin(), found.end(), [](const FoundFile& a, const FoundFile& b) {
        // Two undated files compare as equal, so the stable sort keeps them in the order found.
        if (!b.lastUsed.isValid()) {
            return a.lastUsed.isValid();
        }
        return a.lastUsed.isValid() && a.lastUsed > b.lastUsed;
    });
    QStringList paths;
    for (qsizetype i = 0; i < found.size() && i < limit; ++i) {
        paths.append(found[i].path);
    }
    return paths;
}

QStringList Spot::recent(const QString& query, int limit, const QObject* context, SpotCache::Fresh fresh)
{
    // Lives as long as the process: a search may still be running when static objects go.
    static SpotCache* cache = new SpotCache(&Spot::search);
    return cache->recent(query, limit, context, std::move(fresh));
}
