#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// Film mode: outside scripts drive the shell for screen recordings. filming() is fixed on first use:
// true only when the arguments hold "--filming" and the bundle identifier is missing or not the
// release one.
bool filming();
// The rule itself, for the first use and for tests.
bool filmingFor(const QStringList& arguments, const std::optional<QString>& bundleIdentifier,
    const QString& releaseBundleIdentifier);

// What the distributed notification "malvory.film.switcher" asks of the switcher.
enum class FilmSwitcherAction { Next, Back, Commit, Cancel };
// "next", "back", "commit" or "cancel"; any other object, or none, asks nothing.
std::optional<FilmSwitcherAction> filmSwitcherAction(const std::optional<QString>& object);
// The observer's block: drives Switcher::shared() as the object asks.
void filmSwitcherHandler(const std::optional<QString>& object);
// Hears each action the handler carries out, before the switcher does (for tests and logs).
inline std::function<void(FilmSwitcherAction)> filmSwitcherWatcher;
