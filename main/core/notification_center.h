#pragma once

#include "platform/port/observers.h"

#include <QString>

#include <functional>
#include <vector>

// The program's own notifications (for example Settings::changed), delivered on the main thread
// only, synchronously, to the observers of a name in the order they were added. A notification may
// carry an object, a text saying what it is about (Settings::changed: the setting's name); empty
// when it names nothing.
class NotificationCenter {
public:
    static NotificationCenter& shared();

    ObserverId observe(const QString& name, std::function<void()> handler);
    // The handler is given the object of each notification.
    ObserverId observe(const QString& name, std::function<void(const QString& object)> handler);
    // Safe during delivery: a removed observer is not called afterwards.
    void removeObserver(ObserverId id);
    void post(const QString& name, const QString& object = QString());

private:
    struct Observer {
        ObserverId id;
        QString name;
        std::function<void(const QString&)> handler;
    };
    std::vector<Observer> m_observers;
    ObserverId m_nextId = 1;
};
