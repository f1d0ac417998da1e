#pragma once

#include "platform/port/observers.h"

#include <QHash>
#include <QString>

#include <functional>
#include <optional>

// The notification badges that applications ask the desktop to show on their icons (a mail
// program's unread count). Main thread only.
class BadgeSource {
public:
    virtual ~BadgeSource() = default;
    // The badges known now: an application's path (its desktop entry or bundle) to its badge
    // text. None when the source cannot be read at all, so that the caller keeps what it had.
    virtual std::optional<QHash<QString, QString>> badges() = 0;
    // Where the source tells of changes: changed runs on the main thread after each change of
    // what badges() reads, until removeObserver; the token to remove it. Where it cannot tell,
    // nothing, and the caller reads now and then.
    virtual std::optional<ObserverId> observeChanges(std::function<void()> changed)
    {
        Q_UNUSED(changed);
        return std::nullopt;
    }
    virtual void removeObserver(ObserverId id) { Q_UNUSED(id); }
};
