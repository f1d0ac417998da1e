/*
 * Builds a plain-text report on the switcher: the desktops, the settings, the windows found, a
 * check of the search and the number of tiles that fit. The text grows in one string from top to
 * bottom, and later parts use lists made earlier, such as the regular apps and the full window
 * list. Scope, search text and front process id are set on the given switcher before gather() is
 * called, and they are not put back, so the switcher passed in must not be one in use.
 */
#include "main/core/localization.h"
#include "main/switch/switch_tile.h"
#include "main/switch/switcher.h"
#include "main/switch/switcher_prefs.h"
#include "platform/port/app_catalogue.h"
#include "platform/port/platform.h"
#include "platform/port/workspace.h"

#include <QElapsedTimer>

#include <algorithm>

namespace {

// Quotes each entry, so an empty string or one with a comma can still be told apart: two entries
// print as ["a", "b"], no entries as []. Quotes inside an entry are not escaped.
QString textList(const QStringList& list)
{
    QStringList quoted;
    for (const QString& s : list) {
        quoted.append(QLatin1Char('"') + s + QLatin1Char('"'));
    }
    return QLatin1Char('[') + quoted.join(QStringLiteral(", ")) + QLatin1Char(']');
}

QString boolText(bool b)
{
    return b ? QStringLiteral("true") : QStringLiteral("false");
}

// The fallback covers three cases alike: no app, an app without a name and an empty name.
QString nameOr(const AppRef& app, const QString& fallback)
{
    const QString n = app ? app->localizedName().value_or(QString()) : QString();
    return n.isEmpty() ? fallback : n;
}

} // namespace

// Written line by line as a diagnosis of this machine; it runs the switcher's own gathering on a
// switcher of its own, and the other-desktop scan on this thread.
QString Switcher::report(Switcher& sw)
{
    Platform& p = platform();
    Desktops* calls = p.desktops;
    QString out;
    // Adds the line break itself, so callers pass the text without one.
    auto line = [&out](const QString& s) { out += s + QLatin1Char('\n'); };
    line(QStringLiteral("Malvory switcher report"));
    line(QStringLiteral("system calls: ") + DesktopCalls::available(calls));
    if (const auto m = DesktopCalls::map(calls)) {
        QList<int> inView;
        for (quint64 id : m->showing) {
            // A desktop in view that has no number in the map is left out of the line.
            if (m->number.contains(id)) {
                inView.append(m->number.value(id));
            }
        }
        // Sorted so that the line does not depend on the order in which the map lists the
        // desktops.
        std::sort(inView.begin(), inView.end());
        QStringList nums;
        for (int n : inView) {
            nums.append(QString::number(n));
        }
        line(QStringLiteral("desktops: %1, in view: [%2]")
                 .arg(m->number.size())
                 .arg(nums.join(QStringLiteral(", "))));
    } else {
        line(QStringLiteral("desktops: could not read"));
    }
    namespace P = SwitcherPrefs;
    // Each single arg() fills the lowest marker left, so the ten integers must come in the order
    // of %1 to %10. The five texts go in through one call, which replaces %11 to %15 together, so
    // a "%" in a leftOut entry is not taken for a marker.
    line(QStringLiteral(
        "settings: desktops %1 screens %2 minimized %3 hidden %4 fullScreen %5 order %6 style %7 "
        "size %8 theme %9 label %10 stay %11 pause %12 peek %13 hover %14 leftOut %15")
             .arg(int(P::desktops()))
             .arg(int(P::screens()))
             .arg(int(P::minimized()))
             .arg(int(P::hidden()))
             .arg(int(P::fullScreen()))
             .arg(int(P::order()))
             .arg(int(P::style()))
             .arg(int(P::size()))
             .arg(int(P::theme()))
             .arg(int(P::label()))
             .arg(boolText(P::stay()), boolText(P::pause()), boolText(P::peek()), boolText(P::hover()),
                 textList(P::leftOut())));
    // Slots count from 0 in the settings and from 1 in the text. A slot that is off is still
    // listed with its key and scope.
    for (int s = 0; s < 3; ++s) {
        // Built by joining, as a custom key name is the user's text and may hold "%".
        line(QStringLiteral("shortcut ") + QString::number(s + 1) + QStringLiteral(": ")
            + (P::slotOn(s) ? QStringLiteral("on") : QStringLiteral("off")) + QStringLiteral(", Alt + ")
            + P::keyName(s) + QStringLiteral(" (key code ") + QString::number(P::code(s))
            + QStringLiteral("), shows ") + P::scopeNames().at(int(P::scope(s))));
    }
    const QStringList pass = P::passApps();
    QStringList installed;
    // Without a catalogue the installed list stays empty, and the line still gives the number of
    // apps listed.
    if (p.appCatalogue) {
        QSet<QString> ids;
        for (const InstalledApp& app : p.appCatalogue->installedApplications()) {
            ids.insert(app.bundleIdentifier);
        }
        // Walks the setting rather than the catalogue, so the installed apps are printed in the
        // order of the setting.
        for (const QString& id : pass) {
            if (ids.contains(id)) {
                installed.append(id);
            }
        }
    }
    line(QStringLiteral("apps that keep Alt+Tab: %1 listed, on this computer: %2")
             .arg(pass.size())
             .arg(textList(installed)));

    QList<AppRef> apps;
    const qint32 own = p.workspace->ownPid();
    for (const AppRef& app : p.workspace->runningApplications()) {
        // Keeps regular apps other than this process. The list serves both the scan of other
        // desktops and the search for apps without windows further down.
        if (app->activationPolicy() == ActivationPolicy::Regular && app->processIdentifier() != own) {
            apps.append(app);
        }
    }
    OtherDesktops& other = *sw.deps().otherDesktops;
    const double before = p.scheduler->now();
    // Runs to its end before the report goes on; the clock is read on both sides to print how long
    // it took.
    const QList<WinItemRef> found = other.scan(apps);
    const double took = p.scheduler->now() - before;
    out += QString::asprintf("other desktops: %d windows, found in %.2f s\n", int(found.size()), took);
    for (const WinItemRef& item : found) {
        // The desktop number goes in first and the three texts together in one call, so a window
        // title that contains "%1" is printed as it is.
        line(QStringLiteral("  desktop %1  %2  |  %3%4")
                 .arg(item->desktop)
                 .arg(nameOr(item->app, QStringLiteral("?")), item->title,
                     item->fullScreen ? QStringLiteral("  [full screen]") : QString()));
    }
    // Hands over the scan's result before the first gather() below.
    other.setForReport(found);
    const AppRef front = p.workspace->frontmostApplication();
    // Stands before the gathering because one of the scopes covers the windows of the app in
    // front; 0 is passed when no app is in front.
    sw.setFrontPid(front ? front->processIdentifier() : 0);
    // Counts the windows for each slot's scope, whether or not the slot is on.
    for (int s = 0; s < 3; ++s) {
        sw.setScope(P::scope(s));
        line(QStringLiteral("shortcut %1 list: %2 windows").arg(s + 1).arg(sw.gather().size()));
    }
    // Widest scope for the rest of the report. The list gathered here, before a search is set, is
    // what the search check compares against.
    sw.setScope(Choice::Scope::all);
    const QList<Row> all = sw.gather();
    for (int i = 0; i < all.size(); ++i) {
        line(QStringLiteral("  %1. [%2] %3  (%4)")
                 .arg(i + 1)
                 .arg(all[i].wid)
                 .arg(SwitchTile::label(*all[i].item), nameOr(all[i].item->app, QStringLiteral("?"))));
    }
    sw.setSearch(true, QString());
    int missed = 0;
    // Searches for each window by its own app's name, in capitals so that a search that minds case
    // would show up as misses. The count is per window: if three windows of one app are not found,
    // it rises by 3.
    for (const Row& r : all) {
        const QString name = nameOr(r.item->app, QString());
        if (name.isEmpty()) {
            continue;
        }
        sw.setSearch(true, name.toUpper());
        const QList<Row> hits = sw.gather();
        missed
            += std::none_of(hits.begin(), hits.end(), [&](const Row& h) { return h.wid == r.wid; }) ? 1 : 0;
    }
    QStringList idle;
    for (const AppRef& app : apps) {
        const QString n = nameOr(app, QString());
        // Matched by process id, not by name, so two running copies of one app are judged
        // separately. Apps without a name are left out.
        if (!n.isEmpty() && !sw.withWindows().contains(app->processIdentifier())) {
            idle.append(n);
        }
    }
    std::sort(idle.begin(), idle.end());
    line(QStringLiteral("apps with no open window (setting %1): %2")
             .arg(int(P::noWindow()))
             .arg(textList(idle)));
    // Meant to match nothing; a count above 0 points to a search that lets unrelated windows
    // through.
    sw.setSearch(true, QStringLiteral("qzxjv kkwq"));
    const int nonsense = int(sw.gather().size());
    line(QStringLiteral("search check: %1 windows missed by their own app name, %2 matched nonsense")
             .arg(missed)
             .arg(nonsense));
    const QList<ScreenInfo> screenList = p.screens->screens();
    // The fit lines need a visible frame, so without a screen the report ends here.
    if (screenList.isEmpty()) {
        return out;
    }
    const Rect vf = screenList.first().visibleFrame;
    for (int s = 0; s < 3; ++s) {
        QString l = QStringLiteral("style %1:").arg(s);
        for (int preset = -1; preset <= 2; ++preset) {
            const SwitchTile::Metrics m = SwitchTile::metrics(s, preset);
            // The 80 and 68 come off the frame before tiles are counted, and a part of a tile does
            // not count. With a frame 1440 wide and tiles 190 wide, 1360 / 200 = 6.8 gives 6 per
            // row. At least 1 is used both ways, so a tile larger than the frame still reports a
            // fit of 1.
            const int perRow = std::max(1, int(std::floor((vf.width() - 80) / (m.w + 10))));
            const int rows = std::max(1, int(std::floor((vf.height() - 68) / (m.h + m.gap))));
            l += QStringLiteral(" preset %1 fits %2").arg(preset).arg(perRow * rows);
        }
        line(l);
    }
    return out;
}
