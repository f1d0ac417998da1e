/*
 * Reads the badge map from the platform and interprets it. A caller passes the map from read() to
 * label() to get an application's text, and such a text to number() for its count. Nothing is kept
 * between calls.
 */
#include "main/bar/tasks/badges.h"

#include "main/bar/tasks/render_plan.h"
#include "main/core/settings.h"
#include "platform/port/badge_source.h"
#include "platform/port/platform.h"

#include <QDir>

namespace Badges {

std::optional<QHash<QString, QString>> read()
{
    // No badge source means an empty map, that is no badges, and not the "none" of a failed read.
    if (!hasPlatform() || !platform().badgeSource) {
        return QHash<QString, QString> {};
    }
    return platform().badgeSource->badges();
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

qint64 number(const QString& label)
{
    QString digits;
    // Goes by code points, so a numeral stored as two UTF-16 units stays whole. "1,234 new" gives
    // 1234, while "½" counts as numeric but is not ASCII and so gives 1.
    for (char32_t c : label.toUcs4()) {
        if (QChar::isNumber(c)) {
            digits += QString::fromUcs4(&c, 1);
        }
    }
    bool ascii = !digits.isEmpty();
    for (QChar c : std::as_const(digits)) {
        ascii = ascii && c >= QLatin1Char('0') && c <= QLatin1Char('9');
    }
    bool ok = false;
    const qint64 value = ascii ? digits.toLongLong(&ok) : 0;
    if (ok) {
        return value;
    }
    return label.isEmpty() ? 0 : 1;
}

} // namespace Badges
