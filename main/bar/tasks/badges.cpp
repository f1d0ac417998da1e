#include "main/bar/tasks/badges.h"

#include "main/bar/bar_manager.h"
#include "main/bar/tasks/render_plan.h"
#include "main/bar/taskbar.h"
#include "main/core/settings.h"
#include "platform/port/badge_source.h"
#include "platform/port/platform.h"
#include "platform/port/scheduler.h"

#include <QDir>

namespace {
constexpr double badgeReadInterval = 3.0;
constexpr double flashLength = 10.0;
} // namespace

namespace Badges {

std::optional<QHash<QString, QString>> read()
{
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

void BarManager::dockStep()
{
    const double now = platform().scheduler->now();
    if (m_lastBadgeRead && now - *m_lastBadgeRead <= badgeReadInterval) {
        return;
    }
    m_lastBadgeRead = now;
    std::optional<QHash<QString, QString>> fresh = Badges::read();
    if (!fresh) {
        // A failed read is no news: dropping the badges now would make every one "rise" later.
        return;
    }
    const AppRef front = platform().workspace->frontmostApplication();
    const qint32 frontPid = front ? front->processIdentifier() : -1;
    for (const AppRef& app : platform().workspace->runningApplications()) {
        if (!app || app->activationPolicy() != ActivationPolicy::Regular) {
            continue;
        }
        const std::optional<QString> now_ = Badges::label(app, *fresh);
        const qint64 count = now_ ? Badges::number(*now_) : 0;
        const std::optional<QString> before = Badges::label(app, m_badges);
        const bool rises = before ? Badges::number(*before) < count : count > 0;
        if (rises && app->processIdentifier() != frontPid) {
            m_flashing.insert(appKey(app), now + flashLength);
        }
    }
    m_badges = *fresh;
}
