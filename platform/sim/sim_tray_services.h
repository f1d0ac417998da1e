#pragma once

#include "platform/port/location.h"
#include "platform/port/screenshot_folder.h"

#include <QHash>
#include <QSet>
#include <QString>

class Scheduler;

// The simulated location service: answers on the main queue with the place a test set, or nothing.
class SimLocation final : public Location {
public:
    explicit SimLocation(Scheduler& scheduler)
        : m_scheduler(scheduler)
    {
    }
    void requestOnce(double accuracyMetres, std::function<void(std::optional<Coordinate>)> done) override;

    void setPlace(std::optional<Coordinate> place) { m_place = place; }
    int requests() const { return m_requests; }

private:
    Scheduler& m_scheduler;
    std::optional<Coordinate> m_place;
    int m_requests = 0;
};

// Watches real folders, but changes are announced only when a test says so (changed), so that a
// test decides when the shell looks. A folder can be watched only while it exists.
class SimScreenshotFolder final : public ScreenshotFolder {
public:
    QString path() const override { return m_path; }
    std::optional<FolderWatchId> watch(const QString& folder, std::function<void()> changed) override;
    // Told of every setPath().
    std::optional<FolderWatchId> watchChoice(std::function<void()> changed) override;
    bool isWatching(FolderWatchId id) const override;
    void cancel(FolderWatchId id) override
    {
        m_watches.remove(id);
        m_choiceWatches.remove(id);
    }
    bool isScreenCapture(const QString& file) const override { return m_marked.contains(file); }

    void setPath(const QString& path);
    // Whether the choice of folder is watched (watchChoice), or, with false, it cannot be.
    bool choiceWatchable = true;
    void markAsScreenCapture(const QString& file) { m_marked.insert(file); }
    // Announces a change of folder to its watchers; a folder that no longer exists ends its watches.
    void changed(const QString& folder);
    int watchCount() const { return int(m_watches.size()); }

private:
    struct Watch {
        QString folder;
        std::function<void()> changed;
        bool gone = false;
    };
    QString m_path;
    QSet<QString> m_marked;
    QHash<FolderWatchId, Watch> m_watches;
    QHash<FolderWatchId, std::function<void()>> m_choiceWatches;
    FolderWatchId m_next = 1;
};
