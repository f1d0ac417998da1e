#pragma once

#include "observers.h"

#include <QString>

#include <functional>
#include <optional>

// Notifications between programs of the user's session: a name and an optional text object. Any
// program of the session may post one, so an observer treats the object as untrusted input.
class DistributedNotifications {
public:
    virtual ~DistributedNotifications() = default;
    // The handler runs on the main queue for every notification of that name, from any sender.
    virtual ObserverId observe(
        const QString& name, std::function<void(const std::optional<QString>& object)> handler)
        = 0;
    // As observe, but only for notifications this very process posted: one from any other sender is
    // dropped unseen (test hooks that must not be driven from outside).
    virtual ObserverId observeOwn(
        const QString& name, std::function<void(const std::optional<QString>& object)> handler)
        = 0;
    // As observe, but only for notifications from programs of the user this process runs as (the bus
    // tells, without the main thread waiting for it); another user's are dropped unseen. The
    // notifications that pass arrive in the order they were posted.
    virtual ObserverId observeSameUser(
        const QString& name, std::function<void(const std::optional<QString>& object)> handler)
        = 0;
    virtual void removeObserver(ObserverId id) = 0;
    virtual void post(const QString& name, const std::optional<QString>& object) = 0;
};
