#include "main/core/spot.h"

#include "main/core/search_scope.h"
#include "platform/port/platform.h"
#include "platform/port/thread_handoff.h"

#include <QMutexLocker>
#include <QSemaphore>
#include <QThreadPool>

#include <algorithm>
#include <memory>

SpotCache::SpotCache(Search search, std::chrono::milliseconds deadline)
    : m_search(std::move(search))
    , m_deadline(deadline)
{
}

QStringList SpotCache::recent(const QString& query, int limit)
{
    const QString key = query + u'#' + QString::number(limit);
    bool starts = false;
    {
        QMutexLocker locker(&m_lock);
        if (!m_running.contains(key)) {
            m_running.insert(key);
            starts = true;
        }
    }
    if (starts) {
        // Shared with the search: a search that ends after the caller gave up still has somewhere
        // to signal.
        auto done = std::make_shared<QSemaphore>();
        handoff::start(*QThreadPool::globalInstance(), [this, key, query, limit, done] {
            const QStringList found = m_search(query, limit);
            {
                QMutexLocker locker(&m_lock);
                m_cache.insert(key, found);
                m_running.remove(key);
            }
            done->release();
        });
        done->tryAcquire(1, int(m_deadline.count()));
    }
    QMutexLocker locker(&m_lock);
    return m_cache.value(key);
}

QStringList Spot::search(const QString& query, int limit)
{
    if (!hasPlatform() || !platform().fileSearch) {
        return {};
    }
    FileSearch& files = *platform().fileSearch;
    const QString home = files.home();
    QList<FoundFile> found = files.recent(query, 400).value_or(QList<FoundFile> {});
    found.removeIf(
        [&](const FoundFile& f) { return f.path.isEmpty() || !SearchScope::isPersonal(f.path, home); });
    std::stable_sort(found.begin(), found.end(), [](const FoundFile& a, const FoundFile& b) {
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

QStringList Spot::recent(const QString& query, int limit)
{
    // Lives as long as the process: a search may still be running when static objects go.
    static SpotCache* cache = new SpotCache(&Spot::search, deadline);
    return cache->recent(query, limit);
}
