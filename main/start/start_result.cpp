/*
 * Turns the typed text and a set of sources into one flat list of rows, in which each section is a
 * header row followed by its entries. Text that is not blank gives calculator, app and web rows;
 * blank text gives the lists to browse instead. File matches are built by a separate call, so they
 * can be added once a search has answered. Nothing is kept between calls.
 */
#include "main/start/start_result.h"

#include "main/core/localization.h"
#include "main/core/search_scope.h"
#include "main/start/calc.h"
#include "main/start/spaces_and_tabs.h"

#include <QFileInfo>

#include <algorithm>

namespace {

StartResult header(const QString& title)
{
    return { StartResult::Kind::header, title, {}, std::nullopt, {} };
}

QString baseName(const QString& path)
{
    // Only the last suffix goes: "a/My.App.desktop" gives "My.App".
    return QFileInfo(path).completeBaseName();
}

} // namespace

QString StartResults::trimmed(const QString& text)
{
    return trimSpacesAndTabs(text);
}

QString StartResults::shortened(const QString& path, const QString& home)
{
    // The slash keeps sibling folders apart: with home "/home/u", "/home/u/a" becomes "~/a" but
    // "/home/u2/a" stays whole. An empty home must be ruled out first, or every absolute path
    // would match.
    if (!home.isEmpty() && (path == home || path.startsWith(home + u'/'))) {
        return u'~' + path.mid(home.size());
    }
    return path;
}

StartResult StartResults::fileRow(const QString& path, const QString& home)
{
    const QFileInfo info(path);
    return { StartResult::Kind::file, info.fileName(), shortened(info.path(), home), path, {} };
}

QList<StartResult> StartResults::build(const QString& typed, const StartSources& s)
{
    using Kind = StartResult::Kind;
    // Text of only spaces and tabs becomes empty here and so shows the browsing lists.
    const QString text = trimmed(typed);
    QList<StartResult> rows;
    if (!text.isEmpty()) {
        if (s.calculator) {
            if (const std::optional<Calc::Answer> answer = Calc::answer(text, s.locale)) {
                rows.append(header(L(QStringLiteral("Calculator"))));
                // The text shown and the text to copy are held apart, so the "= " never reaches
                // the copied answer.
                rows.append({ Kind::calc, QStringLiteral("= ") + answer->shown,
                    L(QStringLiteral("Press Enter to copy the answer")), std::nullopt, answer->copied });
            }
        }
        QList<InstalledApp> apps;
        for (const InstalledApp& app : s.apps) {
            if (app.name.contains(text, Qt::CaseInsensitive)) {
                apps.append(app);
            }
        }
        const QString lower = s.locale.toLower(text);
        // Names that begin with the text come first, and the stable sort keeps the source order
        // within both groups: for "te", Notes, Terminal, Text becomes Terminal, Text, Notes.
        std::stable_sort(apps.begin(), apps.end(), [&](const InstalledApp& a, const InstalledApp& b) {
            return s.locale.toLower(a.name).startsWith(lower) && !s.locale.toLower(b.name).startsWith(lower);
        });
        if (!apps.isEmpty()) {
            rows.append(header(L(QStringLiteral("Apps"))));
            // The limit is applied after sorting, so names that begin with the text are the last
            // to be cut.
            for (qsizetype i = 0; i < apps.size() && i < maxApps; ++i) {
                rows.append({ Kind::app, apps[i].name, {}, apps[i].path, {} });
            }
        }
        if (s.webSearch) {
            rows.append(header(L(QStringLiteral("Web"))));
            rows.append({ Kind::web, LF(QStringLiteral("Search the web for “%@”"), text),
                LF(QStringLiteral("Opens %@ in your browser"), s.engineName), std::nullopt, {} });
        }
        return rows;
    }
    if (!s.startPins.isEmpty()) {
        rows.append(header(L(QStringLiteral("Pinned to Start"))));
        for (const QString& path : s.startPins) {
            rows.append({ Kind::pinned, baseName(path), {}, path, {} });
        }
    }
    // A path pinned in both places is listed in both sections.
    if (!s.pins.isEmpty()) {
        rows.append(header(L(QStringLiteral("Pinned"))));
        for (const QString& path : s.pins) {
            rows.append({ Kind::pinned, baseName(path), {}, path, {} });
        }
    }
    if (s.showRecent && !s.recent.isEmpty()) {
        rows.append(header(L(QStringLiteral("Recent"))));
        for (const QString& path : s.recent) {
            rows.append(fileRow(path, s.home));
        }
    }
    if (s.showWorkspaces && !s.workspaces.isEmpty()) {
        rows.append(header(L(QStringLiteral("Workspaces"))));
        for (const Workspaces::Workspace& ws : s.workspaces) {
            QStringList names;
            for (const Workspaces::SavedApp& app : ws.apps) {
                names.append(app.name);
            }
            rows.append({ Kind::workspace, ws.name, names.join(QStringLiteral(", ")), std::nullopt, {} });
        }
    }
    // This header is added even while the app list is empty, and the list is not cut to maxApps.
    rows.append(header(L(QStringLiteral("All apps"))));
    for (const InstalledApp& app : s.apps) {
        rows.append({ Kind::app, app.name, {}, app.path, {} });
    }
    return rows;
}

QList<StartResult> StartResults::fileSection(const QStringList& paths, const QString& home)
{
    QList<StartResult> rows;
    for (const QString& path : paths) {
        // Counts accepted rows only: paths skipped below use up no places, and the header, added
        // last, is not counted.
        if (rows.size() >= maxFiles) {
            break;
        }
        if (!path.isEmpty() && SearchScope::isPersonal(path, home)) {
            rows.append(fileRow(path, home));
        }
    }
    if (!rows.isEmpty()) {
        rows.prepend(header(L(QStringLiteral("Files and folders"))));
    }
    return rows;
}

// The row at start is not tested itself, so -1 with step 1 begins at row 0. The step must not be
// 0, or the loop could stay on one row. With header, app, header, app, going down from 1 gives 3,
// and going up from 1 gives nothing.
std::optional<int> StartResults::nextSelectable(const QList<StartResult>& rows, int start, int step)
{
    for (int i = start + step; i >= 0 && i < rows.size(); i += step) {
        if (rows[i].selectable()) {
            return i;
        }
    }
    return std::nullopt;
}
