#pragma once

#include "platform/port/scheduler.h"
#include "platform/port/workspace.h"

#include <QHash>
#include <QImage>
#include <QList>

#include <functional>
#include <memory>
#include <optional>

// The running applications' icons for the bar, read on a background queue: reading one may mean a
// desktop entry, an icon theme and an image file on disk, or a window property from the X server,
// and a hundred windows at start-up must not wait for that on the main thread. The first ask gives
// nothing (the button is drawn without); the icons asked in one turn of the main queue are read in
// one batch and arrive together, and `arrived` then runs once on the main queue. Kept while the
// application lives. Main thread only.
class AppIcons {
public:
    AppIcons(Scheduler& scheduler, std::function<void()> arrived);
    ~AppIcons();

    // The application's icon once it was read (a null image when it has none); until then nothing,
    // and the read is asked for.
    std::optional<QImage> icon(const AppRef& app);
    // Drops what was read for the application (its icon changed): the next ask reads it again.
    void forget(const AppRef& app);
    // Reads asked for and not arrived yet.
    int waiting() const;

private:
    void dispatch();
    void take(const QList<AppRef>& apps, const QList<QImage>& images);

    struct Entry {
        std::weak_ptr<RunningApplication> app;
        std::optional<QImage> image;
    };
    Scheduler& m_scheduler;
    std::function<void()> m_arrived;
    std::shared_ptr<WorkQueue> m_queue;
    QHash<const RunningApplication*, Entry> m_entries;
    QList<AppRef> m_asked;
    bool m_dispatchPosted = false;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
