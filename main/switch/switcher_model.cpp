#include "main/switch/switcher_model.h"

#include "main/switch/switcher_prefs.h"
#include "platform/port/accessibility.h"
#include "platform/port/desktops.h"
#include "platform/port/workspace.h"

#include <QFileInfo>

#include <algorithm>

SwitcherModel::SwitcherModel(const SwitcherDeps& deps)
    : m_deps(deps)
{
}

// --- Use stamps

void SwitcherModel::noteFront(quint32 wid)
{
    if (!(m_used.contains(wid) && m_clock != 0 && m_used.value(wid) == m_clock)) {
        m_used.insert(wid, ++m_clock);
    }
    if (m_used.size() > 400) {
        QList<QPair<quint64, quint32>> entries;
        for (auto it = m_used.begin(); it != m_used.end(); ++it) {
            entries.append({ it.value(), it.key() });
        }
        std::sort(entries.begin(), entries.end(), [](auto a, auto b) { return a.first > b.first; });
        m_used.clear();
        for (int i = 0; i < 200; ++i) {
            m_used.insert(entries[i].second, entries[i].first);
        }
    }
}

void SwitcherModel::stamp(quint32 wid)
{
    m_used.insert(wid, ++m_clock);
}

// --- The list

// Unicode full case folding and diacritics stripped, so "STRASSE" finds "Straße" and "e" finds "é".
static QString foldForSearch(const QString& s)
{
    const QString d = s.normalized(QString::NormalizationForm_KD);
    QString out;
    out.reserve(d.size());
    for (QChar c : d) {
        if (c.category() == QChar::Mark_NonSpacing || c.category() == QChar::Mark_Enclosing) {
            continue;
        }
        out.append(c);
    }
    out = out.toCaseFolded();
    // QString::toCaseFolded folds one code unit to one; the fold of ß (and its capital) is two.
    out.replace(QChar(0x00DF), QStringLiteral("ss"));
    out.replace(QChar(0x1E9E), QStringLiteral("ss"));
    return out;
}

bool SwitcherModel::matches(const WinItem& item, const QString& query)
{
    const QStringList words = query.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (words.isEmpty()) {
        return true;
    }
    const QString name = item.app ? item.app->localizedName().value_or(QString()) : QString();
    const QString text = foldForSearch(name + QLatin1Char(' ') + item.title);
    for (const QString& w : words) {
        if (!text.contains(foldForSearch(w))) {
            return false;
        }
    }
    return true;
}

std::optional<ScreenInfo> SwitcherModel::screenInUse() const
{
    const QList<ScreenInfo> list = m_deps.screens->screens();
    if (list.isEmpty()) {
        return std::nullopt;
    }
    const Point mouse = pointerAtOpen();
    for (const ScreenInfo& s : list) {
        if (s.frame.contains(mouse)) {
            return s;
        }
    }
    return list.first();
}

static QString nameOf(const AppRef& app)
{
    return app ? app->localizedName().value_or(QString()) : QString();
}

QList<SwitcherModel::Row> SwitcherModel::gather()
{
    QList<Row> rows;
    Accessibility& ax = *m_deps.accessibility;
    auto number = [&ax](const AxElement& el) {
        quint32 wid = 0;
        return ax.windowNumber(el, &wid) == AxError::Success ? wid : 0u;
    };
    for (const WinItemRef& item : m_deps.windows ? m_deps.windows() : QList<WinItemRef>()) {
        rows.append({ item, number(item->el) });
    }
    // Where the bar itself lists windows of every desktop (EWMH window managers do), each row
    // learns its desktop here, so that the desktop settings and the commit treat it as a window
    // found on another desktop.
    const bool everyDesktop
        = SwitcherPrefs::desktops() == Choice::Desktops::every && m_scope != Choice::Scope::thisDesktop;
    if (const auto map = DesktopCalls::map(m_deps.desktops); map && map->number.size() >= 2) {
        rows.removeIf([&](const Row& r) {
            const QList<quint64> ds
                = r.wid ? DesktopCalls::desktops(m_deps.desktops, r.wid) : QList<quint64>();
            const bool away = !ds.isEmpty()
                && std::none_of(ds.begin(), ds.end(), [&](quint64 id) { return map->showing.contains(id); })
                && map->number.contains(ds.first());
            if (away) {
                r.item->otherDesktop = true;
                r.item->desktop = map->number.value(ds.first());
            }
            return away && !everyDesktop;
        });
    }
    const QList<WinItemRef>& found = m_deps.otherDesktops->found();
    if (everyDesktop) {
        QSet<quint32> seen;
        for (const Row& r : rows) {
            seen.insert(r.wid);
        }
        for (const WinItemRef& item : found) {
            if (!item->app || item->app->isTerminated()) {
                continue;
            }
            const quint32 wid = number(item->el);
            if (wid == 0 || seen.contains(wid)) {
                continue;
            }
            rows.append({ item, wid });
        }
    }
    const QSet<QString> hide = m_deps.filmHide ? m_deps.filmHide() : QSet<QString>();
    if (!hide.isEmpty()) {
        rows.removeIf([&](const Row& r) { return filmHides(hide, r.item->app); });
    }
    m_withWindows.clear();
    for (const Row& r : rows) {
        if (r.item->app) {
            m_withWindows.insert(r.item->app->processIdentifier());
        }
    }
    for (const WinItemRef& item : found) {
        if (item->app) {
            m_withWindows.insert(item->app->processIdentifier());
        }
    }
    QHash<quint32, int> firstSeen;
    for (int i = 0; i < rows.size(); ++i) {
        if (!firstSeen.contains(rows[i].wid)) {
            firstSeen.insert(rows[i].wid, i);
        }
    }
    const QStringList leftOut = SwitcherPrefs::leftOut();
    if (!leftOut.isEmpty()) {
        rows.removeIf([&](const Row& r) {
            return leftOut.contains(
                r.item->app ? r.item->app->bundleIdentifier().value_or(QString()) : QString());
        });
    }
    auto pidOf = [](const Row& r) { return r.item->app ? r.item->app->processIdentifier() : 0; };
    if (m_scope == Choice::Scope::frontApp) {
        rows.removeIf([&](const Row& r) { return pidOf(r) != m_frontPid; });
    } else if (m_scope == Choice::Scope::otherApps) {
        rows.removeIf([&](const Row& r) { return pidOf(r) == m_frontPid; });
    }
    auto appHidden = [](const Row& r) { return r.item->app && r.item->app->isHidden(); };
    if (SwitcherPrefs::minimized() == Choice::Showing::hide) {
        rows.removeIf([](const Row& r) { return r.item->minimized; });
    }
    if (SwitcherPrefs::hidden() == Choice::Showing::hide) {
        rows.removeIf(appHidden);
    }
    if (SwitcherPrefs::fullScreen() == Choice::Showing::hide) {
        rows.removeIf([](const Row& r) { return r.item->fullScreen; });
    }
    if (SwitcherPrefs::screens() == Choice::Screens::inUse || m_scope == Choice::Scope::thisScreen) {
        if (const auto screen = screenInUse()) {
            const QList<ScreenInfo> list = m_deps.screens->screens();
            const double top = list.isEmpty() ? screen->frame.maxY() : list.first().frame.maxY();
            const Rect area(screen->frame.minX(), top - screen->frame.maxY(), screen->frame.width(),
                screen->frame.height());
            rows.removeIf([&](const Row& r) {
                return !r.item->minimized && r.item->frame
                    && !area.contains(Point { r.item->frame->midX(), r.item->frame->midY() });
            });
        }
    }
    if (m_searching && !m_query.isEmpty()) {
        rows.removeIf([&](const Row& r) { return !matches(*r.item, m_query); });
    }
    QHash<quint32, int> rank;
    if (Desktops* d = m_deps.desktops) {
        const QList<ListedWindow> list = d->windowList(true);
        for (int k = 0; k < list.size(); ++k) {
            if (!rank.contains(list[k].number)) {
                rank.insert(list[k].number, k);
            }
        }
    }
    auto recent = [&](const Row& a, const Row& b) {
        const quint64 sa = m_used.value(a.wid, 0), sb = m_used.value(b.wid, 0);
        if (sa != sb) {
            return sa > sb;
        }
        const int ra = rank.value(a.wid, 500000), rb = rank.value(b.wid, 500000);
        if (ra != rb) {
            return ra < rb;
        }
        return firstSeen.value(a.wid, 0) < firstSeen.value(b.wid, 0);
    };
    switch (SwitcherPrefs::order()) {
    case Choice::Order::opened:
        std::stable_sort(rows.begin(), rows.end(), [&](const Row& a, const Row& b) {
            return firstSeen.value(a.wid, 0) < firstSeen.value(b.wid, 0);
        });
        break;
    case Choice::Order::name:
        std::stable_sort(rows.begin(), rows.end(), [&](const Row& a, const Row& b) {
            if (int c = QString::localeAwareCompare(
                    nameOf(a.item->app).toCaseFolded(), nameOf(b.item->app).toCaseFolded())) {
                return c < 0;
            }
            if (int c
                = QString::localeAwareCompare(a.item->title.toCaseFolded(), b.item->title.toCaseFolded())) {
                return c < 0;
            }
            return firstSeen.value(a.wid, 0) < firstSeen.value(b.wid, 0);
        });
        break;
    case Choice::Order::desktop:
        std::stable_sort(rows.begin(), rows.end(), [&](const Row& a, const Row& b) {
            if (a.item->desktop != b.item->desktop) {
                return a.item->desktop < b.item->desktop;
            }
            return recent(a, b);
        });
        break;
    default:
        std::stable_sort(rows.begin(), rows.end(), recent);
    }
    const Choice::Showing minimizedRule = SwitcherPrefs::minimized();
    const Choice::Showing hiddenRule = SwitcherPrefs::hidden();
    const Choice::Showing fullRule = SwitcherPrefs::fullScreen();
    using Choice::Showing;
    auto last = [&](const Row& r) {
        return (r.item->minimized && minimizedRule == Showing::showLast)
            || (appHidden(r) && hiddenRule == Showing::showLast)
            || (r.item->fullScreen && fullRule == Showing::showLast);
    };
    std::stable_partition(rows.begin(), rows.end(), [&](const Row& r) { return !last(r); });
    return rows;
}

QList<QString> SwitcherModel::noWindowApps() const
{
    QList<QString> out;
    if (SwitcherPrefs::noWindow() != Choice::NoWindow::showLast || m_scope == Choice::Scope::frontApp) {
        return out;
    }
    const QStringList leftOut = SwitcherPrefs::leftOut();
    const QSet<QString> hide = m_deps.filmHide ? m_deps.filmHide() : QSet<QString>();
    const bool hideHidden = SwitcherPrefs::hidden() == Choice::Showing::hide;
    const qint32 own = m_deps.workspace->ownPid();
    for (const AppRef& app : m_deps.workspace->runningApplications()) {
        if (app->activationPolicy() != ActivationPolicy::Regular || app->isTerminated()
            || app->processIdentifier() == own || m_withWindows.contains(app->processIdentifier())
            || leftOut.contains(app->bundleIdentifier().value_or(QString()))
            || (hideHidden && app->isHidden()) || filmHides(hide, app)) {
            continue;
        }
        if (auto path = app->bundlePath()) {
            out.append(*path);
        }
    }
    std::sort(out.begin(), out.end(), [](const QString& a, const QString& b) {
        return QString::localeAwareCompare(QFileInfo(a).completeBaseName().toCaseFolded(),
                   QFileInfo(b).completeBaseName().toCaseFolded())
            < 0;
    });
    if (m_searching && !m_query.isEmpty()) {
        const QStringList words = m_query.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        out.removeIf([&](const QString& path) {
            const QString name = foldForSearch(QFileInfo(path).completeBaseName());
            for (const QString& w : words) {
                if (!name.contains(foldForSearch(w))) {
                    return true;
                }
            }
            return false;
        });
    }
    return out;
}

QList<QString> SwitcherModel::launchCandidates(const QList<Row>& rows) const
{
    if (!m_searching || m_query.size() < 2 || !m_deps.installedApps) {
        return {};
    }
    auto resolved = [](const QString& p) {
        const QString c = QFileInfo(p).canonicalFilePath();
        return c.isEmpty() ? p : c;
    };
    QSet<QString> known;
    for (const Row& r : rows) {
        if (r.item->app) {
            if (auto path = r.item->app->bundlePath()) {
                known.insert(resolved(*path));
            }
        }
    }
    for (const QString& p : m_launch) {
        known.insert(resolved(p));
    }
    const QStringList words = m_query.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    QList<QString> out;
    for (const QString& path : m_deps.installedApps()) {
        if (known.contains(resolved(path))) {
            continue;
        }
        const QString name = foldForSearch(QFileInfo(path).completeBaseName());
        if (std::all_of(words.begin(), words.end(),
                [&](const QString& w) { return name.contains(foldForSearch(w)); })) {
            out.append(path);
        }
    }
    const QString q = m_query.toLower();
    std::sort(out.begin(), out.end(), [&](const QString& a, const QString& b) {
        const QString na = QFileInfo(a).completeBaseName(), nb = QFileInfo(b).completeBaseName();
        const bool pa = na.toLower().startsWith(q), pb = nb.toLower().startsWith(q);
        if (pa != pb) {
            return pa;
        }
        return QString::localeAwareCompare(na.toCaseFolded(), nb.toCaseFolded()) < 0;
    });
    return out.mid(0, 6);
}

bool SwitcherModel::take(const QList<Row>& all)
{
    m_launch = noWindowApps();
    if (all.isEmpty() && m_launch.isEmpty() && !m_searching) {
        clear();
        return false;
    }
    m_idle = int(m_launch.size());
    m_launch += launchCandidates(all);
    return true;
}

void SwitcherModel::cut(const QList<Row>& all, int cap)
{
    QList<Row> rows = all;
    if (cap < rows.size()) {
        rows = rows.mid(0, cap);
    }
    if (cap < rows.size() + m_launch.size()) {
        m_launch = m_launch.mid(0, std::max(0, cap - int(rows.size())));
    }
    m_idle = std::min(m_idle, int(m_launch.size()));
    m_items.clear();
    m_shown.clear();
    for (const Row& r : rows) {
        m_items.append(r.item);
        m_shown.append(r.wid);
    }
}

void SwitcherModel::clear()
{
    m_items.clear();
    m_shown.clear();
    m_launch.clear();
    m_idle = 0;
}

void SwitcherModel::open(Choice::Scope scope, qint32 frontPid)
{
    m_scope = scope;
    m_frontPid = frontPid;
    m_searching = false;
    m_query.clear();
    m_pointer = m_deps.mouseLocation ? m_deps.mouseLocation() : Point {};
}

Point SwitcherModel::pointerAtOpen() const
{
    if (m_pointer) {
        return *m_pointer;
    }
    return m_deps.mouseLocation ? m_deps.mouseLocation() : Point {};
}

std::optional<int> SwitcherModel::rowOf(const WinItemRef& item) const
{
    if (!item) {
        return std::nullopt;
    }
    for (int i = 0; i < m_items.size(); ++i) {
        if (m_items[i]->el == item->el) {
            return i;
        }
    }
    return std::nullopt;
}
