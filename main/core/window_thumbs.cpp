/*
 * Shows window thumbnails from a cache and refreshes them by captures run one at a time. fill()
 * drops old entries, shows what is cached and queues the targets that need a new image; next()
 * takes the queue on, called again from each capture's callback until it is empty or still() says
 * no. Arriving images are stamped with the scheduler's time, which decides their later use.
 */
#include "main/core/window_thumbs.h"

WindowThumbs::WindowThumbs(WindowCapture* capture, Scheduler& scheduler)
    : m_capture(capture)
    , m_scheduler(scheduler)
{
    if (m_capture) {
        m_goneObserver = m_capture->observeGone([this](quint32 window) { forget(window); });
    }
}

WindowThumbs::~WindowThumbs()
{
    *m_alive = false;
    if (m_goneObserver) {
        m_capture->removeGoneObserver(*m_goneObserver);
    }
}

void WindowThumbs::forget(quint32 window)
{
    m_cache.remove(window);
}

void WindowThumbs::fill(const QList<Target>& targets, int width, int height, std::function<bool()> still)
{
    const double now = m_scheduler.now();
    for (auto it = m_cache.begin(); it != m_cache.end();) {
        it = (now - it->at >= kept) ? m_cache.erase(it) : std::next(it);
    }
    const int wanted = width * 2;
    auto queue = std::make_shared<QList<Target>>();
    for (const Target& t : targets) {
        if (auto it = m_cache.constFind(t.window); it != m_cache.constEnd()) {
            t.show(it->img);
            // Widths are in captured pixels, twice the asked width: for a width of 200, wanted is
            // 400 and a cached image of 320 or more will do.
            if (now - it->at < fresh && it->width >= wanted * 8 / 10) {
                continue;
            }
        }
        queue->append(t);
    }
    if (queue->isEmpty() || !m_capture) {
        return;
    }
    next(queue, width, height, std::move(still));
}

void WindowThumbs::next(
    std::shared_ptr<QList<Target>> queue, int width, int height, std::function<bool()> still)
{
    // Goes round again only for windows without a size; once a capture is asked for, the function
    // returns and the callback carries on.
    while (!queue->isEmpty()) {
        if (!still()) {
            return;
        }
        const Target t = queue->takeFirst();
        if (m_capture->windowSize(t.window).isEmpty()) {
            continue;
        }
        ++m_asked;
        // A capture may answer after this object is gone; the expired pointer tells the callback
        // not to touch it.
        std::weak_ptr<bool> alive = m_alive;
        m_capture->capture(t.window, QSize(width * 2, height * 2),
            [this, alive, t, queue, width, height, still](const QImage& img) {
                if (alive.expired()) {
                    return;
                }
                // A null image leaves the older entry in place, and the queue goes on.
                if (!img.isNull()) {
                    m_cache.insert(t.window, Entry { img, m_scheduler.now(), width * 2 });
                    if (still()) {
                        t.show(img);
                    }
                }
                next(queue, width, height, still);
            });
        return;
    }
}

void WindowThumbs::full(quint32 window, std::function<void(const QImage&)> done)
{
    const QSize size = m_capture ? m_capture->windowSize(window) : QSize();
    if (size.isEmpty()) {
        done({});
        return;
    }
    m_capture->capture(window, size * 2, std::move(done));
}
