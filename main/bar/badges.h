#pragma once

#include "platform/port/workspace.h"

#include <QHash>
#include <QString>

#include <optional>

// Dock badges: the notification texts shown on the applications' icons. Reading them is built
// with attention flashing; until then no application has a badge.
namespace Badges {

// The badge map read now: path (or "name:" and the application's name) to badge text.
QHash<QString, QString> read();
// An application's badge in a map: by its bundle path, else by "name:" and its name.
std::optional<QString> label(const AppRef& app, const QHash<QString, QString>& map);

} // namespace Badges
