/*
 * Looks up prepared answers by exact text under one lock, so searches and setters may run on
 * different threads. A name without an answer gives an empty list, while an unknown recent query
 * gives no value.
 */
#include "sim_file_search.h"

#include <QMutexLocker>

QString SimFileSearch::home()
{
    QMutexLocker locker(&m_lock);
    return m_home;
}

QList<FoundFile> SimFileSearch::byName(const QString& text, int maxHits)
{
    QMutexLocker locker(&m_lock);
    m_asked.append(text);
    // A negative limit becomes 0 here, because mid() would take -1 to mean the whole list.
    return m_byName.value(text).mid(0, qMax(0, maxHits));
}

std::optional<QList<FoundFile>> SimFileSearch::recent(const QString& query, int maxHits)
{
    QMutexLocker locker(&m_lock);
    const auto it = m_recent.constFind(query);
    if (it == m_recent.constEnd()) {
        return std::nullopt;
    }
    return it->mid(0, qMax(0, maxHits));
}

void SimFileSearch::setHome(const QString& home)
{
    QMutexLocker locker(&m_lock);
    m_home = home;
}

void SimFileSearch::setByName(const QString& text, const QList<FoundFile>& files)
{
    QMutexLocker locker(&m_lock);
    m_byName.insert(text, files);
}

void SimFileSearch::setRecent(const QString& query, const QList<FoundFile>& files)
{
    QMutexLocker locker(&m_lock);
    m_recent.insert(query, files);
}

QStringList SimFileSearch::askedByName() const
{
    QMutexLocker locker(&m_lock);
    return m_asked;
}
