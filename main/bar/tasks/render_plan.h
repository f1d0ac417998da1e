#pragma once

#include "main/bar/tasks/window_scan.h"
#include "platform/port/workspace.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

// What a bar's task row shows, decided without a widget: groups of windows, the signature that
// tells whether anything visible changed, and the ordered entries (task buttons and not-running
// pinned applications) with the look by which a rebuild keeps their views.

// An application's key: bundle identifier, else bundle path, else name, else empty. Grouping,
// icon order and attention flashes use it.
QString appKey(const AppRef& app);
// An element as text for keys and signatures: equal elements give equal texts, others differ.
QString elementText(const AxElement& el);

// Windows in groups, in the order the groups were started: one group per application key when
// byApp, else one per window.
QList<QList<WinItemRef>> groupWindows(const QList<WinItemRef>& windows, bool byApp);

// Everything a render reads besides the windows.
struct RenderInputs {
    bool groupByApp = true;
    bool showTitles = false;
    bool badgesOn = true;
    bool flashOn = true;
    double iconSize = 30;
    double barWidth = 0;
    QStringList pins; // every pin, for the count
    QStringList pinnedApps; // the application pins, in pin order
    QStringList appOrder;
    // The Dock badges as read (Badges::read's map), whatever the setting.
    QHash<QString, QString> badges;
    // The keys of the applications whose attention flash runs now.
    QSet<QString> flashing;
    // A pinned application's bundle identifier, where it can be read.
    QHash<QString, QString> pinIdentifiers;
    // A pinned application's order key; its path when it has none here.
    QHash<QString, QString> pinOrderKeys;
    // The task row's room in points, from the bar's layout; 0 when not known (nothing is fitted).
    double rowRoom = 0;
};

QString renderSignature(
    const QList<WinItemRef>& windows, const QList<QList<WinItemRef>>& groups, const RenderInputs& in);

struct RenderEntry {
    // More: the button at the row's end behind which the entries that do not fit wait.
    enum class Kind { Task, Pin, More };
    // What a view was made to show: a rebuild keeps the view whose look equals its entry's. The
    // windows as far as their button draws them (a task button's title is its own field, none
    // while the bar shows no titles), the width, the badge and flash; a pin's path; what waits
    // behind More.
    struct Look {
        struct Window {
            AxElement el;
            qint32 pid = 0;
            bool minimized = false;
            bool focused = false;
            friend bool operator==(const Window&, const Window&) = default;
        };
        Kind kind = Kind::Task;
        QList<Window> windows;
        double width = 0;
        QString badge;
        bool flashing = false;
        std::optional<QString> title;
        QString pinPath;
        QStringList morePins;
        // A view the row kept for another reason (files held over it): equal to no entry's look.
        bool held = false;
        friend bool operator==(const Look&, const Look&) = default;
    };

    Kind kind = Kind::Task;
    QString orderKey;
    Look look;
    // A task button.
    QList<WinItemRef> items;
    double width = 0;
    std::optional<QString> title;
    std::optional<QString> badge;
    bool flashing = false;
    // A pinned application that does not run.
    QString pinPath;
    // Behind the More button: the windows of the task buttons, and the pinned applications, that
    // did not fit (in items and morePins).
    QStringList morePins;
};

// Entries and widths for a row rowRoom wide (spacing between buttons): task buttons narrow first,
// down to the narrowest a button can be; when even that does not fit, the entries from the first
// that does not go behind one More button at the end. With no room known the entries stay.
QList<RenderEntry> fitRow(QList<RenderEntry> entries, const RenderInputs& in);

// The entries in display order: pinned applications (as the running application's button when it
// runs), then the other groups, sorted stably by their key's place in appOrder; fitted to the
// row's room (fitRow).
QList<RenderEntry> planRender(const QList<QList<WinItemRef>>& groups, const RenderInputs& in);

// Stable order by rank: a key's index in order, else order's size plus the entry's own position.
QList<qsizetype> rankOrder(const QStringList& keys, const QStringList& order);
