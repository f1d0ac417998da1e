/*
 * Keeps observers in one list and delivers a posted name by calling its handlers one after
 * another. post first collects the matching ids, then looks each one up again just before its
 * call, so handlers may change the list meanwhile.
 */
#include "notification_center.h"

#include <algorithm>

NotificationCenter& NotificationCenter::shared()
{
    static NotificationCenter center;
    return center;
}

ObserverId NotificationCenter::observe(const QString& name, std::function<void()> handler)
{
    // Wrapped to drop the object, so that the list stores one handler type.
    return observe(name, [handler = std::move(handler)](const QString&) { handler(); });
}

ObserverId NotificationCenter::observe(const QString& name, std::function<void(const QString&)> handler)
{
    // Ids count up and are not reused, so a stale id cannot remove a later observer.
    const ObserverId id = m_nextId++;
    m_observers.push_back({ id, name, std::move(handler) });
    return id;
}

void NotificationCenter::removeObserver(ObserverId id)
{
    std::erase_if(m_observers, [id](const Observer& o) { return o.id == id; });
}

void NotificationCenter::post(const QString& name, const QString& object)
{
    // Observers added while delivering wait for the next post; removed ones are skipped.
    std::vector<ObserverId> receivers;
    for (const Observer& o : m_observers) {
        if (o.name == name) {
            receivers.push_back(o.id);
        }
    }
    for (ObserverId id : receivers) {
        auto it = std::find_if(
            m_observers.begin(), m_observers.end(), [id](const Observer& o) { return o.id == id; });
        if (it == m_observers.end()) {
            continue;
        }
        // A copy: the handler may remove itself, which destroys the stored one.
        const std::function<void(const QString&)> handler = it->handler;
        handler(object);
    }
}
