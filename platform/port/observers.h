#pragma once

#include <QHash>
#include <QList>
#include <QtGlobal>

#include <algorithm>
#include <functional>

// Token handed out by every port that takes an observer; give it back to remove the observer.
using ObserverId = quint64;

// The observers of one kind of change, told in the order they came; one of them may remove
// another (or itself) while they are told.
class ObserverList {
public:
    ObserverId add(std::function<void()> handler)
    {
        const ObserverId id = m_next++;
        m_handlers.insert(id, std::move(handler));
        return id;
    }
    void remove(ObserverId id) { m_handlers.remove(id); }
    int size() const { return int(m_handlers.size()); }
    void notify() const
    {
        QList<ObserverId> ids = m_handlers.keys();
        std::sort(ids.begin(), ids.end());
        for (ObserverId id : ids) {
            if (auto it = m_handlers.constFind(id); it != m_handlers.constEnd()) {
                const std::function<void()> handler = *it;
                handler();
            }
        }
    }

private:
    QHash<ObserverId, std::function<void()>> m_handlers;
    ObserverId m_next = 1;
};
