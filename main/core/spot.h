#pragma once

#include "platform/port/file_search.h"

#include <QHash>
#include <QMutex>
#include <QPointer>
#include <QSet>
#include <QStringList>

#include <functional>
#include <memory>

// Recent-use searches of the user's files that never keep their caller waiting: each query and
// limit keeps its last result, which a caller gets at once, and a fresh search for them starts on a
// pool thread when none is running. Callable from any thread.
class SpotCache {
public:
    using Search = std::function<QStringList(const QString& query, int limit)>;
    using Fresh = std::function<void(const QStringList& found)>;
    explicit SpotCache(Search search);

    // The last result for query and limit (empty the first time), at once; a search for them
    // starts unless one is running. When that search ends with another result, fresh runs with it
    // on the main thread, from its event loop, unless context (an object of the main thread) is
    // gone by then.
    QStringList recent(const QString& query, int limit, const QObject* context = nullptr, Fresh fresh = {});

private:
    struct Waiter {
        QPointer<const QObject> told;
        Fresh fresh;
        QStringList last; // what the asker got
    };
    // Shared with the searches under way, which may end after the cache has gone.
    struct State {
        QMutex lock;
        QHash<QString, QStringList> cache;
        QSet<QString> running;
        QHash<QString, QList<Waiter>> waiting; // askers to tell when the running search ends
    };
    Search m_search;
    std::shared_ptr<State> m_state;
};

// The shared cache over the platform's file search: the Start menu's recent files and the bar's
// jump lists ask it.
namespace Spot {
// Paths most recently used first, at most limit, as the last search found them; empty for a query
// the search does not understand (query terms: FileSearch::recent). A fresh search starts; when it
// finds otherwise, fresh runs with its result on the main thread (SpotCache::recent).
QStringList recent(
    const QString& query, int limit, const QObject* context = nullptr, SpotCache::Fresh fresh = {});
// One search now: at most 400 hits of the home folder, the user's own files only (SearchScope),
// newest use first (no date counts as oldest), the first limit.
QStringList search(const QString& query, int limit);
} // namespace Spot
