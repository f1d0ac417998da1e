#pragma once

#include "platform/port/observers.h"
#include "platform/port/scheduler.h"
#include "platform/port/window_capture.h"

#include <QHash>
#include <QImage>
#include <QList>

#include <functional>
#include <memory>
#include <optional>

// Thumbnails of windows for the switcher's tiles and the bar's hover previews, with a short-lived
// cache keyed by window number: an image younger than 3 s and at least 80 % of the wanted width is
// used as it is; any cached image is shown at once while a fresh one is taken; entries older than
// 60 s are dropped, and so is the entry of a window that went away (its number may come back for
// another window). Main thread only.
class WindowThumbs {
public:
    static constexpr double fresh = 3;
    static constexpr double kept = 60;

    WindowThumbs(WindowCapture* capture, Scheduler& scheduler);
    ~WindowThumbs();

    struct Target {
        quint32 window = 0;
        std::function<void(const QImage&)> show;
    };
    // Fills each target from the cache and, where needed, from captures of at most 2 x width by
    // 2 x height pixels taken one after another in list order. still is asked before every capture
    // and before every image is shown; once it is false the fill ends (images already taken stay
    // cached).
    void fill(const QList<Target>& targets, int width, int height, std::function<bool()> still);
    // The window at twice its size in points, for the full-size peek; not cached.
    void full(quint32 window, std::function<void(const QImage&)> done);
    // The window went away: its image goes.
    void forget(quint32 window);

    struct Entry {
        QImage img;
        double at = 0;
        int width = 0;
    };
    const QHash<quint32, Entry>& cache() const { return m_cache; }
    int capturesAsked() const { return m_asked; }

private:
    void next(std::shared_ptr<QList<Target>> queue, int width, int height, std::function<bool()> still);

    WindowCapture* m_capture;
    Scheduler& m_scheduler;
    QHash<quint32, Entry> m_cache;
    int m_asked = 0;
    std::optional<ObserverId> m_goneObserver;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
