#pragma once

#include "main/start/workspaces.h"
#include "platform/port/app_catalogue.h"

#include <QList>
#include <QLocale>
#include <QString>
#include <QStringList>

#include <optional>

// One row of the Start menu.
struct StartResult {
    enum class Kind { header, app, file, pinned, calc, web, workspace };

    Kind kind;
    QString title;
    QString subtitle;
    std::optional<QString> url; // the file, folder or application the row stands for
    // A calculator row: the answer as it is copied, which the shown title's grouping does not
    // tell in every language.
    QString copied;

    bool selectable() const { return kind != Kind::header; }
    friend bool operator==(const StartResult&, const StartResult&) = default;
};

// What the rows are made of, read by the controller at the moment of use.
struct StartSources {
    QList<InstalledApp> apps; // sorted by name
    QStringList startPins; // those that exist
    QStringList pins;
    QStringList recent;
    QList<Workspaces::Workspace> workspaces;
    bool calculator = true;
    bool webSearch = true;
    bool showRecent = true;
    bool showWorkspaces = true;
    QString engineName;
    QString home;
    QLocale locale;
};

namespace StartResults {
// Text without spaces and tabs at its ends.
QString trimmed(const QString& text);
// The rows for a search text, before any file arrives: the empty-text sections when the trimmed
// text is empty, else calculator, apps (at most maxApps) and web.
QList<StartResult> build(const QString& text, const StartSources& sources);
// The file section: a header and one row for each path the search scope shows, at most maxFiles;
// nothing when no row remains.
QList<StartResult> fileSection(const QStringList& paths, const QString& home);
StartResult fileRow(const QString& path, const QString& home);
// A path with the home folder at its start shown as "~".
QString shortened(const QString& path, const QString& home);
// The first selectable row from start going by step (+1 or -1); nothing past either end.
std::optional<int> nextSelectable(const QList<StartResult>& rows, int start, int step);

inline constexpr int maxApps = 10;
inline constexpr int maxFiles = 25;
} // namespace StartResults
