/*
 * Decides whether the process runs in film mode and turns notification texts into switcher steps.
 * filming() gathers the arguments and the bundle identifiers once and keeps the verdict of
 * filmingFor(), which holds no state of its own. filmSwitcherHandler() has filmSwitcherAction()
 * parse the text, then tells the watcher and drives the shared Switcher.
 */
#include "main/settings/film_mode.h"

#include "main/switch/switcher.h"
#include "platform/port/app_info.h"
#include "platform/port/platform.h"

#include <QCoreApplication>

bool filmingFor(const QStringList& arguments, const std::optional<QString>& bundleIdentifier,
    const QString& releaseBundleIdentifier)
{
    // The argument alone is not enough: a present identifier equal to the release one overrules
    // it.
    return arguments.contains(QStringLiteral("--filming"))
        && (!bundleIdentifier || *bundleIdentifier != releaseBundleIdentifier);
}

bool filming()
{
    // The static is initialised on the first call and kept. A first call made before the platform
    // is set up would therefore fix the answer at false for the rest of the run.
    static const bool on = [] {
        if (!hasPlatform() || !platform().appInfo) {
            return false; // no identity to check against the release one: never film
        }
        const AppInfo& info = *platform().appInfo;
        return filmingFor(
            QCoreApplication::arguments(), info.bundleIdentifier(), info.releaseBundleIdentifier());
    }();
    return on;
}

std::optional<FilmSwitcherAction> filmSwitcherAction(const std::optional<QString>& object)
{
    if (!object) {
        return std::nullopt;
    }
    if (*object == QStringLiteral("next")) {
        return FilmSwitcherAction::Next;
    }
    if (*object == QStringLiteral("back")) {
        return FilmSwitcherAction::Back;
    }
    if (*object == QStringLiteral("commit")) {
        return FilmSwitcherAction::Commit;
    }
    if (*object == QStringLiteral("cancel")) {
        return FilmSwitcherAction::Cancel;
    }
    return std::nullopt;
}

void filmSwitcherHandler(const std::optional<QString>& object)
{
    const auto action = filmSwitcherAction(object);
    if (!action) {
        return;
    }
    // The watcher may be empty, and calling an empty std::function throws.
    if (filmSwitcherWatcher) {
        filmSwitcherWatcher(*action);
    }
    Switcher& switcher = Switcher::shared();
    switch (*action) {
    // Next and Back differ only in the first argument of step().
    case FilmSwitcherAction::Next:
        switcher.step(false, 0, false);
        break;
    case FilmSwitcherAction::Back:
        switcher.step(true, 0, false);
        break;
    case FilmSwitcherAction::Commit:
        switcher.commit();
        break;
    case FilmSwitcherAction::Cancel:
        switcher.cancel();
        break;
    }
}
