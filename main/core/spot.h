#pragma once

#include "platform/port/file_search.h"

#include <QHash>
#include <QMutex>
#include <QSet>
#include <QStringList>

#include <chrono>
#include <functional>

// Recent-use searches of the user's files that never keep their caller waiting long: each query and
// limit keeps its last result, a fresh search for it starts when none is running, and the caller
// waits for it only up to a deadline. Callable from any thread.
class SpotCache {
public:
    using Search = std::function<QStringList(const QString& query, int limit)>;
    SpotCache(Search search, std::chrono::milliseconds deadline);

    // The fresh result when it comes within the deadline, else the last one for query and limit
    // (empty the first time). While a search for them runs, returns at once.
    QStringList recent(const QString& query, int limit);

private:
    Search m_search;
    std::chrono::milliseconds m_deadline;
    QMutex m_lock;
    QHash<QString, QStringList> m_cache;
    QSet<QString> m_running;
};

// The shared cache over the platform's file search: the Start menu's recent files and the bar's
// jump lists ask it.
namespace Spot {
inline constexpr std::chrono::milliseconds deadline { 250 };
// Paths most recently used first, at most limit; empty for a query the search does not
// understand (query terms: FileSearch::recent).
QStringList recent(const QString& query, int limit);
// One search now: at most 400 hits of the home folder, the user's own files only (SearchScope),
// newest use first (no date counts as oldest), the first limit.
QStringList search(const QString& query, int limit);
} // namespace Spot
