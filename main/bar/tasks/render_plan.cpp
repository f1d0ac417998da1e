/*
 * Turns windows, pins and settings into the list of buttons for a task row. groupWindows() makes
 * the groups, which serve both renderSignature() and planRender(). The latter merges pins with
 * running groups, sorts them through rankOrder(), narrows or cuts the row in fitRow() and fills in
 * the looks last. The string from appKey() ties these steps together, since grouping, order and
 * flashes match on it. No state is kept between calls.
 */
#include "main/bar/tasks/render_plan.h"

#include "main/bar/tasks/badges.h"

#include "main/bar/buttons/button_widths.h"
#include "main/core/window_model.h"

#include <QSet>

#include <algorithm>
#include <charconv>
#include <cmath>

namespace {

QLatin1StringView boolText(bool b)
{
    return b ? QLatin1StringView("true") : QLatin1StringView("false");
}

// Appends without making a text per number: the signature is built on every heartbeat.
void appendNumber(QString& out, qint64 n)
{
    // Room for the longest qint64, 19 digits and a sign, so the conversion cannot run out of
    // space.
    char buffer[24];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, n).ptr;
    out.append(QLatin1StringView(buffer, end - buffer));
}

void appendElement(QString& out, const AxElement& el)
{
    // The dots keep neighbouring numbers apart: role 1 with pid 23 gives "1.23.", role 12 with pid
    // 3 gives "12.3.".
    appendNumber(out, static_cast<int>(el.role));
    out += QLatin1Char('.');
    appendNumber(out, el.pid);
    out += QLatin1Char('.');
    appendNumber(out, qint64(el.id));
}

void appendItem(QString& out, const WinItemRef& item)
{
    appendNumber(out, item->app ? item->app->processIdentifier() : 0);
    out += QLatin1Char('|');
    appendElement(out, item->el);
}

} // namespace

// An identifier or path that is present but empty is passed over like a missing one. Windows
// without an application get the empty key, so they share one group when grouping is on.
QString appKey(const AppRef& app)
{
    if (!app) {
        return {};
    }
    if (auto id = app->bundleIdentifier(); id && !id->isEmpty()) {
        return *id;
    }
    if (auto path = app->bundlePath(); path && !path->isEmpty()) {
        return *path;
    }
    return app->localizedName().value_or(QString());
}

QString elementText(const AxElement& el)
{
    QString out;
    appendElement(out, el);
    return out;
}

QList<QList<WinItemRef>> groupWindows(const QList<WinItemRef>& windows, bool byApp)
{
    QList<QList<WinItemRef>> groups;
    // Maps a key to its group's index. Groups are only appended, so a stored index stays valid.
    QHash<QString, qsizetype> byKey;
    for (const WinItemRef& item : windows) {
        if (!byApp) {
            groups.append({ item });
            continue;
        }
        const QString key = appKey(item->app);
        auto found = byKey.constFind(key);
        if (found != byKey.constEnd()) {
            groups[*found].append(item);
        } else {
            byKey.insert(key, groups.size());
            groups.append({ item });
        }
    }
    return groups;
}

// Window order matters here, as does the order of the groups, whose badge and flash follow without
// a name. A new field that changes what the row shows must be added here too, or the signature
// will not reflect it.
QString renderSignature(
    const QList<WinItemRef>& windows, const QList<QList<WinItemRef>>& groups, const RenderInputs& in)
{
    QString signature;
    signature.reserve(int(windows.size()) * 64 + 64);
    for (qsizetype i = 0; i < windows.size(); ++i) {
        const WinItemRef& item = windows[i];
        if (i > 0) {
            signature += QLatin1Char('\n');
        }
        appendItem(signature, item);
        signature += QLatin1Char('|');
        signature += item->title;
        signature += QLatin1Char('|');
        signature += boolText(item->minimized);
        signature += QLatin1Char('|');
        signature += boolText(item->focused);
    }
    signature += QLatin1Char('|');
    appendNumber(signature, in.pins.size());
    signature += QLatin1Char('|');
    signature += in.appOrder.join(QLatin1Char(','));
    signature += QLatin1Char('|');
    // Cut to a whole number: rooms of 812.2 and 812.9 give the same signature.
    appendNumber(signature, qint64(in.rowRoom));
    for (const auto& group : groups) {
        // Needs a group with at least one window, which groupWindows() ensures by starting each
        // group with one.
        const AppRef& app = group.first()->app;
        signature += QLatin1Char('|') + Badges::label(app, in.badges).value_or(QString())
            + boolText(in.flashing.contains(appKey(app)));
    }
    return signature;
}

QList<qsizetype> rankOrder(const QStringList& keys, const QStringList& order)
{
    QHash<QString, qsizetype> index;
    // Runs backwards because a later insert replaces an earlier one: for a key listed twice, the
    // first place wins.
    for (qsizetype i = order.size() - 1; i >= 0; --i) {
        index.insert(order[i], i);
    }
    QList<qsizetype> positions(keys.size());
    QList<qsizetype> rank(keys.size());
    for (qsizetype i = 0; i < keys.size(); ++i) {
        positions[i] = i;
        // Keys missing from the order rank after the known ones and keep their own sequence. With
        // order [b, a] and keys [x, a, b] the ranks are 2, 1, 0, so the positions come out as 2,
        // 1, 0.
        rank[i] = index.value(keys[i], order.size() + i);
    }
    std::stable_sort(
        positions.begin(), positions.end(), [&](qsizetype a, qsizetype b) { return rank[a] < rank[b]; });
    return positions;
}

QList<RenderEntry> planRender(const QList<QList<WinItemRef>>& groups, const RenderInputs& in)
{
    const int n = int(groups.size() + in.pinnedApps.size());
    const double width = taskButtonWidth(n, in.barWidth, in.showTitles, in.iconSize);

    auto taskEntry = [&](const QList<WinItemRef>& group) {
        RenderEntry e;
        const AppRef& app = group.first()->app;
        e.kind = RenderEntry::Kind::Task;
        e.orderKey = appKey(app);
        e.items = group;
        e.width = width;
        e.badge = in.badgesOn ? Badges::label(app, in.badges) : std::nullopt;
        e.flashing = in.flashOn && in.flashing.contains(e.orderKey);
        if (in.showTitles) {
            // One window shows its own title; several show the application's name, or the first
            // window's title when there is no name.
            e.title = group.size() == 1
                ? group.first()->title
                : (app ? app->localizedName().value_or(group.first()->title) : group.first()->title);
        }
        return e;
    };

    QList<RenderEntry> entries;
    // Indexes of the groups already placed by a pin; the loop after the pins adds the others.
    QSet<qsizetype> used;
    QSet<QString> pinnedPaths;
    for (const QString& path : in.pinnedApps) {
        // A pin listed twice, or two pins of one running application, give one button.
        if (pinnedPaths.contains(path)) {
            continue;
        }
        pinnedPaths.insert(path);
        const auto found = in.pinIdentifiers.constFind(path);
        const std::optional<QString> pinId
            = found != in.pinIdentifiers.constEnd() ? std::optional<QString>(*found) : std::nullopt;
        // The first group that matches by identifier or path takes the pin's place. With grouping
        // off an application may have several groups; the rest follow later as ordinary task
        // buttons.
        std::optional<qsizetype> match;
        for (qsizetype g = 0; g < groups.size(); ++g) {
            const AppRef& app = groups[g].first()->app;
            if (!app) {
                continue;
            }
            const auto appId = app->bundleIdentifier();
            if ((appId && pinId && *appId == *pinId) || app->bundlePath() == std::optional<QString>(path)) {
                match = g;
                break;
            }
        }
        if (match) {
            if (!used.contains(*match)) {
                used.insert(*match);
                entries.append(taskEntry(groups[*match]));
            }
            continue;
        }
        // The entry's width stays 0, as fitRow() measures pins with pinButtonWidth() instead.
        RenderEntry e;
        e.kind = RenderEntry::Kind::Pin;
        e.pinPath = path;
        e.orderKey = in.pinOrderKeys.value(path, path);
        entries.append(e);
    }
    for (qsizetype g = 0; g < groups.size(); ++g) {
        if (!used.contains(g)) {
            entries.append(taskEntry(groups[g]));
        }
    }

    QStringList keys;
    for (const RenderEntry& e : entries) {
        keys.append(e.orderKey);
    }
    QList<RenderEntry> sorted;
    for (qsizetype i : rankOrder(keys, in.appOrder)) {
        sorted.append(entries[i]);
    }
    // Fitting comes before the looks, because it changes widths and may add the More entry, which
    // needs a look as well.
    sorted = fitRow(std::move(sorted), in);
    // A task button's view is kept while its windows and look stay; the look includes the width.
    for (RenderEntry& e : sorted) {
        RenderEntry::Look& look = e.look;
        look.kind = e.kind;
        // A pin's look holds just its kind and path, so changes to the order or the row's room
        // leave its view reusable.
        if (e.kind == RenderEntry::Kind::Pin) {
            look.pinPath = e.pinPath;
            continue;
        }
        for (const WinItemRef& item : std::as_const(e.items)) {
            look.windows.append(
                { item->el, item->app ? item->app->processIdentifier() : 0, item->minimized, item->focused });
        }
        if (e.kind == RenderEntry::Kind::More) {
            look.morePins = e.morePins;
            continue;
        }
        look.width = e.width;
        look.badge = e.badge.value_or(QString());
        look.flashing = e.flashing;
        look.title = e.title;
    }
    return sorted;
}

// Suppose a room of 500, spacing 2 and four task buttons that want 160 each. They need 4 × 160 + 6
// = 646, so each is narrowed to floor(494 / 4) = 123, provided that is not below the narrowest
// width.
QList<RenderEntry> fitRow(QList<RenderEntry> entries, const RenderInputs& in)
{
    if (in.rowRoom <= 0 || entries.isEmpty()) {
        return entries;
    }
    const double room = in.rowRoom;
    auto pinWidth = [&] { return pinButtonWidth(true, in.showTitles, in.iconSize); };
    double fixed = 0;
    int tasks = 0;
    double wanted = 0;
    for (const RenderEntry& e : entries) {
        if (e.kind == RenderEntry::Kind::Pin) {
            fixed += pinWidth();
        } else {
            ++tasks;
            // The last task's width stands for all of them, which holds because planRender() gives
            // every task button the same width.
            wanted = e.width;
        }
    }
    const double gaps = taskRowSpacing * double(entries.size() - 1);
    if (fixed + tasks * wanted + gaps <= room) {
        return entries;
    }
    const double least = narrowestTaskButton(in.iconSize);
    // Rounded down so that the buttons together do not exceed the room. The value is negative when
    // pins and gaps alone overflow; the maximum below then lifts the width to the narrowest.
    const double narrowed = tasks > 0 ? std::floor((room - fixed - gaps) / tasks) : 0;
    const double width = std::max(least, std::min(wanted, narrowed));
    for (RenderEntry& e : entries) {
        if (e.kind == RenderEntry::Kind::Task) {
            e.width = width;
        }
    }
    // Pins cannot narrow, so a row of pins alone that overflows goes straight on to the More
    // button.
    if (tasks > 0 && narrowed >= least) {
        return entries;
    }
    // Past the narrowest: as many as fit beside the More button, the rest behind it.
    double used = moreButtonWidth;
    qsizetype shown = 0;
    for (const RenderEntry& e : std::as_const(entries)) {
        // Starting from the More button's width, an entry costs its own width and the gap after
        // it. With More 20 wide, gap 2, buttons 40 and room 150, three fit (146) and a fourth
        // would need 188.
        const double w = (e.kind == RenderEntry::Kind::Pin ? pinWidth() : e.width) + taskRowSpacing;
        // Stops at the first entry that does not fit, even if a narrower one follows, so the
        // hidden part is the row's tail. If none fits, the row is the More button alone.
        if (used + w > room) {
            break;
        }
        used += w;
        ++shown;
    }
    RenderEntry more;
    more.kind = RenderEntry::Kind::More;
    more.width = moreButtonWidth;
    for (qsizetype i = shown; i < entries.size(); ++i) {
        if (entries[i].kind == RenderEntry::Kind::Pin) {
            more.morePins.append(entries[i].pinPath);
        } else {
            more.items.append(entries[i].items);
        }
    }
    entries.resize(shown);
    entries.append(more);
    return entries;
}
