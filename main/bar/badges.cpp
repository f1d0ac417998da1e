#include "main/bar/badges.h"

#include "main/bar/bar_manager.h"

#include <QDir>

namespace Badges {

QHash<QString, QString> read()
{
    return {};
}

std::optional<QString> label(const AppRef& app, const QHash<QString, QString>& map)
{
    if (!app) {
        return std::nullopt;
    }
    if (auto path = app->bundlePath(); path && !path->isEmpty()) {
        auto found = map.constFind(QDir::cleanPath(*path));
        if (found != map.constEnd()) {
            return *found;
        }
    }
    if (auto name = app->localizedName()) {
        auto found = map.constFind(QStringLiteral("name:") + *name);
        if (found != map.constEnd()) {
            return *found;
        }
        return std::nullopt;
    }
    return std::nullopt;
}

} // namespace Badges

// The Dock step of the heartbeat (badge read at most every 3 s, rising counts start flashes) is
// built with attention flashing.
void BarManager::dockStep()
{
}
