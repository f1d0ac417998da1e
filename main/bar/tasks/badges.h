#pragma once

#include "platform/port/workspace.h"

#include <QHash>
#include <QString>

#include <optional>

// Notification badges: the texts applications ask to show on their icons, from the platform's
// badge source (on Linux the launcher-entry signals of the session bus).
namespace Badges {

// The badge map read now: path (or "name:" and the application's name) to badge text. None when
// the source cannot be read, so that the bar keeps the badges it has.
std::optional<QHash<QString, QString>> read();
// An application's badge in a map: by its bundle path, else by "name:" and its name.
std::optional<QString> label(const AppRef& app, const QHash<QString, QString>& map);
// The count a badge text stands for: its numeric characters read as a decimal number; 1 for a
// non-empty text whose numerals are missing or not such a number (other scripts' digits, an
// overflow), 0 for an empty text.
qint64 number(const QString& label);

} // namespace Badges
