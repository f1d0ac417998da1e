/*
 * Answers location requests through the scheduler and keeps two tables of folder watches, one for
 * a folder's contents and one for the choice of folder. Location answers are posted, whereas
 * folder callbacks run synchronously inside setPath() or changed(). Both tables draw ids from one
 * counter, so cancel() can try an id on each without knowing its kind.
 */
#include "sim_tray_services.h"

#include "platform/port/scheduler.h"

#include <QDir>
#include <QFileInfo>

void SimLocation::requestOnce(double, std::function<void(std::optional<Coordinate>)> done)
{
    ++m_requests;
    // The place is copied when the request is made, so a setPlace() before the answer runs does
    // not alter it.
    m_scheduler.post([done = std::move(done), place = m_place] { done(place); });
}

std::optional<FolderWatchId> SimScreenshotFolder::watch(const QString& folder, std::function<void()> changed)
{
    if (!QFileInfo(folder).isDir()) {
        return std::nullopt;
    }
    const FolderWatchId id = m_next++;
    m_watches.insert(id, Watch { QDir::cleanPath(folder), std::move(changed) });
    return id;
}

bool SimScreenshotFolder::isWatching(FolderWatchId id) const
{
    const auto it = m_watches.constFind(id);
    return it != m_watches.constEnd() && !it->gone;
}

void SimScreenshotFolder::setPath(const QString& path)
{
    m_path = path;
    const QList<std::function<void()>> calls = m_choiceWatches.values();
    for (const auto& call : calls) {
        call();
    }
}

std::optional<FolderWatchId> SimScreenshotFolder::watchChoice(std::function<void()> changed)
{
    if (!choiceWatchable) {
        return std::nullopt;
    }
    const FolderWatchId id = m_next++;
    m_choiceWatches.insert(id, std::move(changed));
    return id;
}

void SimScreenshotFolder::changed(const QString& folder)
{
    const QString clean = QDir::cleanPath(folder);
    const bool exists = QFileInfo(clean).isDir();
    // Callbacks are collected first because one may add or cancel a watch, which would change
    // m_watches under the loop.
    std::vector<std::function<void()>> calls;
    for (Watch& w : m_watches) {
        if (w.folder == clean && !w.gone) {
            // A watch whose folder has vanished still gets this one call; later announcements skip
            // it.
            w.gone = !exists;
            calls.push_back(w.changed);
        }
    }
    for (const auto& call : calls) {
        call();
    }
}
