/*
 * Fills a cache of icons in three hops. icon() records a miss and posts dispatch() to the main
 * queue, dispatch() hands the gathered applications to a serial background queue, and the images
 * are posted back to take(). The entries and the ask list are touched on the main queue alone; the
 * worker gets its own list. Entries are keyed by address but hold weak references, so an address
 * counts as a hit only if it still locks to the same application.
 */
#include "main/bar/tasks/app_icons.h"

#include <algorithm>

AppIcons::AppIcons(Scheduler& scheduler, std::function<void()> arrived)
    : m_scheduler(scheduler)
    , m_arrived(std::move(arrived))
{
}

AppIcons::~AppIcons()
{
    *m_alive = false;
}

std::optional<QImage> AppIcons::icon(const AppRef& app)
{
    if (!app) {
        return std::nullopt;
    }
    auto it = m_entries.find(app.get());
    // The same address may belong to an application made after the one it was read for.
    if (it != m_entries.end() && it->app.lock() == app) {
        return it->image;
    }
    // The entry without an image marks the read as asked for: a second ask finds it above and gets
    // nothing, without queuing the application twice.
    m_entries.insert(app.get(), Entry { app, std::nullopt });
    m_asked.append(app);
    if (!m_dispatchPosted) {
        m_dispatchPosted = true;
        std::weak_ptr<bool> alive = m_alive;
        m_scheduler.post([this, alive] {
            if (!alive.expired()) {
                dispatch();
            }
        });
    }
    return std::nullopt;
}

void AppIcons::forget(const AppRef& app)
{
    // A read under way may still arrive with the old icon; the ask after this one reads again
    // and arrives after it.
    m_entries.remove(app.get());
}

int AppIcons::waiting() const
{
    return int(std::count_if(
        m_entries.cbegin(), m_entries.cend(), [](const Entry& e) { return !e.image && !e.app.expired(); }));
}

void AppIcons::dispatch()
{
    m_dispatchPosted = false;
    if (m_asked.isEmpty()) {
        return;
    }
    if (!m_queue) {
        m_queue = m_scheduler.serialQueue(QStringLiteral("app icons"), Scheduler::Priority::UserInitiated);
    }
    std::weak_ptr<bool> alive = m_alive;
    Scheduler* scheduler = &m_scheduler;
    // Emptying m_asked here lets asks made during the read form the next batch.
    m_queue->async([this, alive, scheduler, apps = std::exchange(m_asked, {})] {
        QList<QImage> images;
        images.reserve(apps.size());
        for (const AppRef& app : apps) {
            images.append(app->icon());
        }
        scheduler->post([this, alive, apps, images] {
            if (!alive.expired()) {
                take(apps, images);
            }
        });
    });
}

void AppIcons::take(const QList<AppRef>& apps, const QList<QImage>& images)
{
    m_entries.removeIf(
        [](const QHash<const RunningApplication*, Entry>::iterator it) { return it.value().app.expired(); });
    for (qsizetype i = 0; i < apps.size(); ++i) {
        auto it = m_entries.find(apps[i].get());
        // An image whose entry was forgotten and not asked for again is dropped here.
        if (it != m_entries.end() && it->app.lock() == apps[i]) {
            it->image = images[i];
        }
    }
    if (m_arrived) {
        m_arrived();
    }
}
