#pragma once

#include <QHash>
#include <QString>

#include <optional>

// The notification badges that applications ask the desktop to show on their icons (a mail
// program's unread count). Main thread only.
class BadgeSource {
public:
    virtual ~BadgeSource() = default;
    // The badges known now: an application's path (its desktop entry or bundle) to its badge
    // text. None when the source cannot be read at all, so that the caller keeps what it had.
    virtual std::optional<QHash<QString, QString>> badges() = 0;
};
