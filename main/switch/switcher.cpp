#include "main/switch/switcher.h"
#include "main/core/shared_instance.h"

#include "main/core/ax.h"
#include "main/core/localization.h"
#include "main/core/settings.h"
#include "main/core/window_actions.h"
#include "main/snap/snapper.h"
#include "main/switch/switch_tile.h"
#include "main/switch/switcher_prefs.h"
#include "platform/port/app_catalogue.h"
#include "platform/port/event_tap.h"
#include "platform/port/file_actions.h"
#include "platform/port/platform.h"
#include "platform/port/workspace.h"

#include <QApplication>
#include <QCursor>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>
#include <cmath>

// The switcher's window: one frame above every other window that never takes the focus from the
// window it is about to raise.
class SwitchPanel : public QWidget {
public:
    SwitchPanel()
        : QWidget(nullptr,
            Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus
                | Qt::BypassWindowManagerHint)
    {
        setAttribute(Qt::WA_ShowWithoutActivating);
        setObjectName(QStringLiteral("switcherPanel"));
    }
    // The tile at j, made only when no earlier opening left one of this style, size and theme:
    // making and laying out tiles is most of what an opening would cost.
    SwitchTile* tileAt(int j, int style, int preset, bool dark)
    {
        if (!made.isEmpty()
            && (made.first()->style() != style || made.first()->preset() != preset
                || made.first()->dark() != dark)) {
            qDeleteAll(made);
            made.clear();
        }
        while (made.size() <= j) {
            made.append(new SwitchTile(style, preset, dark, this));
        }
        return made[j];
    }
    // A line of plain text above the tiles (the search line, "No windows match").
    QLabel* line(QLabel*& slot, const QString& name)
    {
        if (!slot) {
            slot = new QLabel(this);
            slot->setObjectName(name);
            slot->setTextFormat(Qt::PlainText);
        }
        return slot;
    }
    // Tiles in rows of perRow, each row centred; the lines shown above them. Returns the size.
    QSize place(int count, int perRow, int rowGap, int tileGap)
    {
        const int margin = 14;
        int width = 0;
        QList<QLabel*> lines;
        for (QLabel* l : { searchLine, noMatch }) {
            if (l && !l->isHidden()) {
                l->adjustSize();
                lines.append(l);
                width = std::max(width, l->width());
            }
        }
        const QSize tile = count > 0 ? made.first()->size() : QSize();
        const int cols = std::max(1, std::min(perRow, count));
        if (count > 0) {
            width = std::max(width, cols * tile.width() + (cols - 1) * tileGap);
        }
        int y = margin;
        for (QLabel* l : lines) {
            l->move(margin, y);
            y += l->height() + rowGap;
        }
        const int rows = (count + cols - 1) / cols;
        for (int r = 0; r < rows; ++r) {
            const int first = r * cols;
            const int n = std::min(cols, count - first);
            int x = margin + (width - (n * tile.width() + (n - 1) * tileGap)) / 2;
            for (int k = 0; k < n; ++k) {
                made[first + k]->move(x, y);
                x += tile.width() + tileGap;
            }
            y += tile.height() + rowGap;
        }
        if (lines.size() + rows > 0) {
            y -= rowGap;
        }
        return QSize(width + 2 * margin, y + margin);
    }
    QList<SwitchTile*> made;
    QList<SwitchTile*> tiles;
    QLabel* searchLine = nullptr;
    QLabel* noMatch = nullptr;
    bool dark = true;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 14, 14);
        p.fillPath(path, dark ? QColor(30, 30, 32, 235) : QColor(240, 240, 242, 235));
    }
};

// The selected window at full size over its own place, one step below the panel: an image, so it
// takes no clicks and the window itself is not disturbed before the commit.
class SwitchPeek : public QWidget {
public:
    SwitchPeek()
        : QWidget(nullptr,
            Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus
                | Qt::BypassWindowManagerHint | Qt::WindowTransparentForInput)
    {
        setAttribute(Qt::WA_ShowWithoutActivating);
        setAttribute(Qt::WA_TranslucentBackground);
        setObjectName(QStringLiteral("switcherPeek"));
    }
    QImage image;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.drawImage(QRectF(rect()), image); // both axes scaled to fill
    }
};

PanelFit fitPanel(int style, int size, Size vf, int total, bool searching)
{
    const double extra = searching ? 34 : 0;
    PanelFit fit;
    fit.preset = (size >= 0 && size <= 2) ? size : (style == 2 ? 1 : 2);
    while (true) {
        const SwitchTile::Metrics m = SwitchTile::metrics(style, fit.preset);
        int cols = int(std::floor((vf.width - 80) / double(m.w + 10)));
        cols = cols < 2 ? 1 : cols;
        int rowsFit = int(std::floor((vf.height - 68 - extra) / double(m.h + m.gap)));
        rowsFit = rowsFit < 2 ? 1 : rowsFit;
        int n = style == 2 ? int(std::ceil(double(total) / rowsFit)) : total;
        fit.perRow = n < 1 ? 1 : std::min(cols, n);
        fit.rowsFit = rowsFit;
        const int needed = int(std::ceil(double(total) / fit.perRow));
        if (fit.preset == -1 || rowsFit >= needed) {
            return fit;
        }
        --fit.preset;
    }
}

SwitcherDeps SwitcherDeps::fromPorts(Platform& p, std::function<QList<WinItemRef>()> windows)
{
    SwitcherDeps d;
    d.workspace = p.workspace;
    d.accessibility = p.accessibility;
    d.screens = p.screens;
    d.desktops = p.desktops;
    d.capture = p.windowCapture;
    d.tap = p.eventTap;
    d.scheduler = p.scheduler;
    d.catalogue = p.appCatalogue;
    d.files = p.fileActions;
    d.windows = std::move(windows);
    return d;
}

Switcher& Switcher::shared()
{
    return SharedInstance<Switcher>::get("Switcher");
}

void Switcher::detach()
{
    *m_alive = false;
    m_detached = true;
    if (m_panel) {
        m_panel->hide();
    }
    if (m_peek) {
        m_peek->hide();
    }
}

Switcher::Switcher(SwitcherDeps deps)
    : m_deps(std::move(deps))
{
    if (!m_deps.otherDesktops) {
        m_ownDesktops = std::make_unique<OtherDesktops>(
            m_deps.desktops, *m_deps.accessibility, *m_deps.workspace, *m_deps.scheduler);
        m_deps.otherDesktops = m_ownDesktops.get();
    }
    if (!m_deps.thumbs) {
        m_ownThumbs = std::make_unique<SwitchThumbs>(m_deps.capture, *m_deps.scheduler);
        m_deps.thumbs = m_ownThumbs.get();
    }
    m_actions = std::make_unique<WindowActions>(
        *m_deps.accessibility, m_deps.workspace, *m_deps.scheduler, nullptr, m_deps.desktops);
    if (m_deps.makePanel) {
        m_panel = std::make_unique<SwitchPanel>();
    }
}

Switcher::~Switcher()
{
    *m_alive = false;
    if (m_detached) {
        return;
    }
    if (m_watch) {
        m_deps.scheduler->cancel(*m_watch);
    }
    if (m_clickWatch) {
        m_deps.tap->removePointerObserver(m_clickWatch);
    }
    for (ObserverId id : m_observers) {
        m_deps.workspace->removeObserver(id);
    }
    if (m_showTimer) {
        m_deps.scheduler->cancel(*m_showTimer);
    }
    if (m_peekTimer) {
        m_deps.scheduler->cancel(*m_peekTimer);
    }
}

QWidget* Switcher::panel() const
{
    return m_panel.get();
}

QList<SwitchTile*> Switcher::tiles() const
{
    return m_panel ? m_panel->tiles : QList<SwitchTile*>();
}

// --- Use stamps

void Switcher::start()
{
    if (m_started) {
        return;
    }
    m_started = true;
    std::weak_ptr<bool> alive = m_alive;
    m_observers.append(
        m_deps.workspace->observe(WorkspaceEvent::DidActivateApplication, [this, alive](const AppRef&) {
            if (!alive.expired()) {
                noteFront();
            }
        }));
    auto scanIfWanted = [this, alive](const AppRef&) {
        if (!alive.expired() && Settings::altTab() && SwitcherPrefs::desktops() == 0) {
            m_deps.otherDesktops->refresh();
        }
    };
    for (WorkspaceEvent e : { WorkspaceEvent::ActiveSpaceDidChange, WorkspaceEvent::DidLaunchApplication,
             WorkspaceEvent::DidTerminateApplication }) {
        m_observers.append(m_deps.workspace->observe(e, scanIfWanted));
    }
    // A report of window changes includes every change of focus: each notes the front window, and
    // an idle desktop costs no look. Where the desktop reports nothing, a look every second.
    auto noteIfAlive = [this, alive] {
        if (!alive.expired()) {
            noteFront();
        }
    };
    if (const auto id
        = m_deps.workspace->observeWindowChanges([noteIfAlive](const QList<qint32>&) { noteIfAlive(); })) {
        m_observers.append(*id);
    } else {
        m_watch = m_deps.scheduler->every(1.0, 0.1, noteIfAlive);
    }
    noteFront();
    scanIfWanted(nullptr);
}

void Switcher::noteFront()
{
    if (!Settings::altTab() || m_isOpen) {
        return;
    }
    const AppRef front = m_deps.workspace->frontmostApplication();
    if (!front || front->processIdentifier() == m_deps.workspace->ownPid()) {
        return;
    }
    const AxElement appEl = m_deps.accessibility->applicationElement(front->processIdentifier());
    m_deps.accessibility->setMessagingTimeout(appEl, 0.25);
    const auto win = axElement(axCopy(appEl, AxName::focusedWindow));
    if (!win) {
        return;
    }
    quint32 wid = 0;
    if (m_deps.accessibility->windowNumber(*win, &wid) != AxError::Success || wid == 0) {
        return;
    }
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

void Switcher::stamp(quint32 wid)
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

bool Switcher::matches(const WinItem& item, const QString& query)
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

std::optional<ScreenInfo> Switcher::screenInUse() const
{
    const QList<ScreenInfo> list = m_deps.screens->screens();
    if (list.isEmpty()) {
        return std::nullopt;
    }
    const Point mouse = m_deps.mouseLocation ? m_deps.mouseLocation() : Point {};
    for (const ScreenInfo& s : list) {
        if (s.frame.contains(mouse)) {
            return s;
        }
    }
    return list.first();
}

bool Switcher::leftToFrontApp()
{
    return shared().leftToFront();
}

bool Switcher::leftToFront() const
{
    const AppRef front = m_deps.workspace->frontmostApplication();
    if (!front) {
        return false;
    }
    const auto id = front->bundleIdentifier();
    return id && SwitcherPrefs::passApps().contains(*id);
}

static QString nameOf(const AppRef& app)
{
    return app ? app->localizedName().value_or(QString()) : QString();
}

QList<Switcher::Row> Switcher::gather()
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
    const bool everyDesktop = SwitcherPrefs::desktops() == 0 && m_scope != 3;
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
        rows.removeIf([&](const Row& r) { return hide.contains(nameOf(r.item->app)); });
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
    if (m_scope == 1) {
        rows.removeIf([&](const Row& r) { return pidOf(r) != m_frontPid; });
    } else if (m_scope == 2) {
        rows.removeIf([&](const Row& r) { return pidOf(r) == m_frontPid; });
    }
    auto appHidden = [](const Row& r) { return r.item->app && r.item->app->isHidden(); };
    if (SwitcherPrefs::minimized() == 2) {
        rows.removeIf([](const Row& r) { return r.item->minimized; });
    }
    if (SwitcherPrefs::hidden() == 2) {
        rows.removeIf(appHidden);
    }
    if (SwitcherPrefs::fullScreen() == 2) {
        rows.removeIf([](const Row& r) { return r.item->fullScreen; });
    }
    if (SwitcherPrefs::screens() == 1 || m_scope == 4) {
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
    case 1:
        std::stable_sort(rows.begin(), rows.end(), [&](const Row& a, const Row& b) {
            return firstSeen.value(a.wid, 0) < firstSeen.value(b.wid, 0);
        });
        break;
    case 2:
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
    case 3:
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
    const int minimizedRule = SwitcherPrefs::minimized();
    const int hiddenRule = SwitcherPrefs::hidden();
    const int fullRule = SwitcherPrefs::fullScreen();
    auto last = [&](const Row& r) {
        return (r.item->minimized && minimizedRule == 1) || (appHidden(r) && hiddenRule == 1)
            || (r.item->fullScreen && fullRule == 1);
    };
    std::stable_partition(rows.begin(), rows.end(), [&](const Row& r) { return !last(r); });
    return rows;
}

// --- The panel

QString Switcher::appName(const QString& path) const
{
    if (m_deps.catalogue) {
        if (auto app = m_deps.catalogue->application(path)) {
            return app->name;
        }
    }
    return QFileInfo(path).completeBaseName();
}

QList<QString> Switcher::noWindowApps() const
{
    QList<QString> out;
    if (SwitcherPrefs::noWindow() != 1 || m_scope == 1) {
        return out;
    }
    const QStringList leftOut = SwitcherPrefs::leftOut();
    const QSet<QString> hide = m_deps.filmHide ? m_deps.filmHide() : QSet<QString>();
    const bool hideHidden = SwitcherPrefs::hidden() == 2;
    const qint32 own = m_deps.workspace->ownPid();
    for (const AppRef& app : m_deps.workspace->runningApplications()) {
        if (app->activationPolicy() != ActivationPolicy::Regular || app->isTerminated()
            || app->processIdentifier() == own || m_withWindows.contains(app->processIdentifier())
            || leftOut.contains(app->bundleIdentifier().value_or(QString()))
            || (hideHidden && app->isHidden()) || hide.contains(nameOf(app))) {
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

QList<QString> Switcher::launchCandidates(const QList<Row>& rows) const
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

void Switcher::build()
{
    const QList<Row> all = gather();
    const int token = ++m_token;
    if (m_panel) {
        m_panel->tiles.clear();
    }
    m_launch = noWindowApps();
    if (all.isEmpty() && m_launch.isEmpty() && !m_searching) {
        m_items.clear();
        m_shown.clear();
        m_launch.clear();
        m_idle = 0;
        cancel();
        return;
    }
    m_idle = int(m_launch.size());
    m_launch += launchCandidates(all);

    const int style = SwitcherPrefs::style();
    const auto screen = screenInUse();
    const Rect vf = screen ? screen->visibleFrame : Rect(0, 0, 1440, 875);
    const PanelFit fit
        = fitPanel(style, SwitcherPrefs::size(), vf.size, int(all.size() + m_launch.size()), m_searching);
    m_perRow = fit.perRow;
    m_preset = fit.preset;
    QList<Row> rows = all;
    const int cap = fit.cap();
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
    if (!m_panel) {
        return;
    }

    const SwitchTile::Metrics m = SwitchTile::metrics(style, fit.preset);
    const int theme = SwitcherPrefs::theme();
    // Qt 6.4 cannot ask for the system's colour scheme: the palette's window lightness stands in.
    const bool dark
        = theme == 0 || (theme == 2 && QApplication::palette().color(QPalette::Window).lightness() < 128);
    m_panel->dark = dark;
    const QColor text = dark ? Qt::white : Qt::black;
    QColor dim = text;
    dim.setAlphaF(0.6);
    if (m_searching) {
        QLabel* line = m_panel->line(m_panel->searchLine, QStringLiteral("searchLine"));
        line->setText(m_query.isEmpty() ? L(QStringLiteral("Type to search windows"))
                                        : LF(QStringLiteral("Search: %@"), m_query));
        QPalette pal = line->palette();
        pal.setColor(QPalette::WindowText, m_query.isEmpty() ? dim : text);
        line->setPalette(pal);
        QFont f = line->font();
        f.setPointSize(14);
        f.setWeight(QFont::DemiBold);
        line->setFont(f);
        line->show();
        if (rows.isEmpty() && m_launch.isEmpty()) {
            QLabel* none = m_panel->line(m_panel->noMatch, QStringLiteral("noMatch"));
            none->setText(L(QStringLiteral("No windows match")));
            QPalette npal = none->palette();
            npal.setColor(QPalette::WindowText, dim);
            none->setPalette(npal);
            none->show();
        } else if (m_panel->noMatch) {
            m_panel->noMatch->hide();
        }
    } else {
        for (QLabel* l : { m_panel->searchLine, m_panel->noMatch }) {
            if (l) {
                l->hide();
            }
        }
    }
    const int total = int(m_items.size() + m_launch.size());
    std::weak_ptr<bool> alive = m_alive;
    for (int j = 0; j < total; ++j) {
        const std::optional<int> num = (j < 9 && !m_searching) ? std::optional<int>(j + 1) : std::nullopt;
        SwitchTile* tile = m_panel->tileAt(j, style, fit.preset, dark);
        if (j < m_items.size()) {
            const WinItemRef& item = m_items[j];
            tile->setContent(SwitchTile::label(*item), item->app ? item->app->icon() : QImage(), num, true);
        } else {
            const int k = j - int(m_items.size());
            const QString path = m_launch[k];
            QString name = appName(path);
            name.remove(QStringLiteral(".app"));
            const QString label = k >= m_idle
                ? LF(QStringLiteral("Open %@"), name)
                : name + QStringLiteral("  ") + L(QStringLiteral("(no open window)"));
            tile->setContent(label, m_deps.catalogue ? m_deps.catalogue->icon(path) : QImage(), num, false);
        }
        tile->setSelected(false);
        tile->onPick = [this, alive, j] {
            if (!alive.expired()) {
                m_index = j;
                commit();
            }
        };
        tile->onClose = [this, alive, j] {
            if (!alive.expired()) {
                m_index = j;
                act(Act::close);
            }
        };
        tile->onDragOver = [this, alive, j] {
            if (!alive.expired()) {
                m_index = j;
                highlight();
            }
        };
        tile->onDrop
            = [this, alive, j](const QStringList& files) { return !alive.expired() && drop(files, j); };
        tile->onEnter = [this, alive, j] {
            if (alive.expired() || !SwitcherPrefs::hover() || !m_deps.mouseLocation) {
                return;
            }
            const Point now = m_deps.mouseLocation();
            if (std::abs(now.x - m_mouseAtOpen.x) + std::abs(now.y - m_mouseAtOpen.y) >= 4) {
                m_index = j;
                highlight();
            }
        };
        tile->show();
        m_panel->tiles.append(tile);
    }
    for (int j = total; j < m_panel->made.size(); ++j) {
        m_panel->made[j]->hide();
    }
    QSize size = m_panel->place(total, m_perRow, m.gap, style == 2 ? 6 : 10);
    if (m_searching) {
        size.setWidth(std::max(size.width(), 320));
    }
    const double mainH
        = m_deps.screens->screens().isEmpty() ? vf.maxY() : m_deps.screens->screens().first().frame.height();
    const QPoint centre(int(vf.midX()), int(mainH - vf.midY()));
    m_panel->setGeometry(QRect(centre - QPoint(size.width() / 2, size.height() / 2), size));
    if (m_visible) {
        showPanel();
    }
    if (style == 0) {
        // Fitted images are kept while their capture is: reopening with cached captures scales nothing.
        for (auto it = m_fitted.begin(); it != m_fitted.end();) {
            it = m_deps.thumbs->cache().contains(it.key()) ? std::next(it) : m_fitted.erase(it);
        }
        const qreal ratio = m_panel->devicePixelRatioF();
        QList<SwitchThumbs::Target> targets;
        for (int i = 0; i < m_items.size(); ++i) {
            if (m_shown[i] == 0) {
                continue;
            }
            QPointer<SwitchTile> tile = m_panel->tiles[i];
            const quint32 wid = m_shown[i];
            targets.append(
                { wid, [this, alive, tile, wid, ratio](const QImage& img) {
                     if (alive.expired() || !tile) {
                         return;
                     }
                     Fitted& f = m_fitted[wid];
                     if (f.source != img.cacheKey() || f.box != tile->imageBox() || f.ratio != ratio) {
                         f = { img.cacheKey(), tile->imageBox(), ratio,
                             SwitchTile::fitted(img, tile->imageBox(), ratio) };
                     }
                     tile->setFitted(f.image);
                 } });
        }
        m_deps.thumbs->fill(
            targets, m.w, m.img, [this, alive, token] { return !alive.expired() && m_token == token; });
    }
}

void Switcher::showPanel()
{
    if (m_panel) {
        m_panel->show();
        m_panel->raise();
    }
}

bool Switcher::panelNotShownYet()
{
    if (m_showTimer) {
        m_deps.scheduler->cancel(*m_showTimer);
        m_showTimer.reset();
    }
    if (!m_visible) {
        m_visible = true;
        showPanel();
        highlight();
        return true;
    }
    return false;
}

void Switcher::highlight()
{
    const QList<SwitchTile*> list = tiles();
    for (int i = 0; i < list.size(); ++i) {
        list[i]->setSelected(i == m_index);
    }
    if (m_peekTimer) {
        m_deps.scheduler->cancel(*m_peekTimer);
        m_peekTimer.reset();
    }
    if (SwitcherPrefs::peek() && m_visible && m_index < m_items.size() && m_index < m_shown.size()) {
        std::weak_ptr<bool> alive = m_alive;
        m_peekTimer = m_deps.scheduler->after(0.18, [this, alive] {
            if (!alive.expired()) {
                m_peekTimer.reset();
                showPeek();
            }
        });
        return;
    }
    hidePeek();
}

void Switcher::hidePeek()
{
    if (m_peekTimer) {
        m_deps.scheduler->cancel(*m_peekTimer);
        m_peekTimer.reset();
    }
    if (m_peek) {
        m_peek->hide();
    }
}

void Switcher::showPeek()
{
    if (!m_isOpen || !m_visible || m_index >= m_items.size() || m_index >= m_shown.size()) {
        hidePeek();
        return;
    }
    const WinItemRef item = m_items[m_index];
    const quint32 wid = m_shown[m_index];
    if (wid == 0 || item->minimized || (item->app && item->app->isHidden()) || !item->frame) {
        hidePeek();
        return;
    }
    const Rect frame = *item->frame;
    std::weak_ptr<bool> alive = m_alive;
    m_deps.thumbs->full(wid, [this, alive, wid, frame](const QImage& img) {
        if (alive.expired() || img.isNull() || !m_isOpen || !m_visible || m_index >= m_shown.size()
            || m_shown[m_index] != wid || !m_deps.makePanel) {
            return;
        }
        if (!m_peek) {
            m_peek = std::make_unique<SwitchPeek>();
        }
        m_peek->image = img;
        // Window frames and Qt's screen coordinates both count from the top left.
        m_peek->setGeometry(
            qRound(frame.x()), qRound(frame.y()), qRound(frame.width()), qRound(frame.height()));
        m_peek->update();
        m_peek->show();
        m_peek->raise();
        showPanel();
    });
}

QWidget* Switcher::peekPanel() const
{
    return m_peek.get();
}

// --- Interaction

// A click elsewhere closes the switcher; the tap sees every click, so those on the panel itself
// are left to its tiles.
void Switcher::watchClicks()
{
    if (!m_deps.tap || m_clickWatch) {
        return;
    }
    std::weak_ptr<bool> alive = m_alive;
    m_clickWatch = m_deps.tap->observePointer([this, alive](const PointerEvent& p) {
        if (alive.expired() || !m_isOpen || p.kind != PointerEvent::Kind::Down || p.button > 1) {
            return;
        }
        const QPoint at(qRound(p.location.x), qRound(p.location.y));
        if (m_panel && m_panel->isVisible() && m_panel->frameGeometry().contains(at)) {
            return;
        }
        cancel();
    });
}

void Switcher::step(bool back, int slot, bool stayOpen)
{
    if (m_isOpen) {
        const int c = tileCount();
        if (c > 0) {
            m_index = (m_index + (back ? -1 : 1) + c) % c;
            highlight();
        }
        return;
    }
    m_stay = stayOpen || SwitcherPrefs::stay();
    m_isOpen = true;
    m_visible = m_stay || !SwitcherPrefs::pause();
    m_scope = SwitcherPrefs::scope(std::clamp(slot, 0, 2));
    const AppRef front = m_deps.workspace->frontmostApplication();
    m_frontPid = front ? front->processIdentifier() : 0;
    m_searching = false;
    m_query.clear();
    build();
    if (!m_isOpen || tileCount() == 0) {
        cancel();
        return;
    }
    watchClicks();
    const int c = tileCount();
    if (c >= 2) {
        m_index = (back && !m_items.isEmpty()) ? c - 1 : (!m_items.isEmpty() ? 1 : 0);
    } else {
        m_index = 0;
    }
    m_mouseAtOpen = m_deps.mouseLocation ? m_deps.mouseLocation() : Point {};
    std::weak_ptr<bool> alive = m_alive;
    if (!m_visible) {
        if (m_showTimer) {
            m_deps.scheduler->cancel(*m_showTimer);
        }
        m_showTimer = m_deps.scheduler->after(0.15, [this, alive] {
            if (alive.expired()) {
                return;
            }
            m_showTimer.reset();
            if (m_isOpen && !m_visible) {
                m_visible = true;
                showPanel();
                highlight();
            }
        });
    } else {
        showPanel();
    }
    if (Settings::altTab() && SwitcherPrefs::desktops() == 0) {
        m_deps.otherDesktops->refresh([this, alive] {
            if (!alive.expired()) {
                afterScan();
            }
        });
    }
    highlight();
}

void Switcher::reselect(const WinItemRef& item)
{
    if (!item) {
        return;
    }
    for (int i = 0; i < m_items.size(); ++i) {
        if (m_items[i]->el == item->el) {
            m_index = i;
            return;
        }
    }
}

// The list is read again once the scan is in: the panel is rebuilt unless its window numbers are
// exactly the ones shown, so a window closed meanwhile never stays as a tile that raises nothing
// and a window found late is never left out.
void Switcher::afterScan()
{
    if (!m_isOpen) {
        return;
    }
    QList<quint32> ids;
    for (const Row& r : gather()) {
        ids.append(r.wid);
    }
    if (ids == m_shown) {
        return;
    }
    const WinItemRef selected = m_index < m_items.size() ? m_items[m_index] : nullptr;
    build();
    if (!m_isOpen) {
        return;
    }
    reselect(selected);
    m_index = std::min(m_index, std::max(0, int(m_items.size()) - 1));
    highlight();
}

void Switcher::move(Move mv)
{
    if (!m_isOpen || tileCount() == 0) {
        return;
    }
    panelNotShownYet();
    const int c = tileCount();
    switch (mv) {
    case Move::next:
        m_index = (m_index + 1) % c;
        break;
    case Move::back:
        m_index = (m_index - 1 + c) % c;
        break;
    case Move::up:
        if (m_index - m_perRow >= 0) {
            m_index -= m_perRow;
        }
        break;
    case Move::down:
        if (m_index + m_perRow < c) {
            m_index += m_perRow;
        } else if ((c - 1) / m_perRow > m_index / m_perRow) {
            m_index = c - 1;
        }
        break;
    }
    highlight();
}

void Switcher::pick(int n)
{
    if (m_isOpen && n >= 1 && n <= tileCount()) {
        m_index = n - 1;
        commit();
    }
}

void Switcher::commit()
{
    if (!m_isOpen) {
        return;
    }
    WinItemRef item;
    QString path;
    if (m_index >= 0 && m_index < m_items.size()) {
        item = m_items[m_index];
    } else if (m_index >= m_items.size() && m_index - m_items.size() < m_launch.size()) {
        path = m_launch[m_index - m_items.size()];
    }
    cancel();
    if (!path.isEmpty()) {
        if (m_deps.catalogue) {
            m_deps.catalogue->launch(path);
        }
        return;
    }
    if (!item) {
        return;
    }
    m_actions->switchTo(item);
    quint32 wid = 0;
    if (m_deps.accessibility->windowNumber(item->el, &wid) == AxError::Success && wid != 0) {
        stamp(wid);
    }
    if (m_deps.refreshSoon) {
        m_deps.refreshSoon();
    }
}

void Switcher::commitAndSnap(SnapZone zone)
{
    if (!m_isOpen || m_index < 0 || m_index >= m_items.size()) {
        return;
    }
    const WinItemRef item = m_items[m_index];
    commit();
    if (item->fullScreen || !m_deps.snap) {
        return;
    }
    auto snap = m_deps.snap;
    m_deps.scheduler->after(0.2, [snap, item, zone] { snap(item->el, zone); });
}

void Switcher::act(Act a)
{
    if (!m_isOpen || m_index < 0 || m_index >= m_items.size()) {
        return;
    }
    panelNotShownYet();
    const WinItemRef item = m_items[m_index];
    switch (a) {
    case Act::close:
        m_actions->close({ item });
        break;
    case Act::minimize:
        m_actions->toggleMinimised(item);
        break;
    case Act::fullScreen:
        m_actions->toggleFullScreen(item);
        cancel();
        if (m_deps.refreshSoon) {
            m_deps.refreshSoon();
        }
        return;
    case Act::hide:
        if (item->app) {
            item->app->isHidden() ? item->app->unhide() : item->app->hide();
        }
        break;
    case Act::quit:
        if (item->app) {
            item->app->terminate();
        }
        break;
    }
    std::weak_ptr<bool> alive = m_alive;
    m_deps.scheduler->after(a == Act::quit ? 0.7 : 0.35, [this, alive] {
        if (alive.expired() || !m_isOpen) {
            return;
        }
        build();
        m_index = std::min(m_index, std::max(0, tileCount() - 1));
        highlight();
        if (m_deps.refreshSoon) {
            m_deps.refreshSoon();
        }
    });
}

bool Switcher::drop(const QStringList& files, int j)
{
    if (!m_isOpen || j < 0 || j >= tileCount()) {
        return false;
    }
    QString appPath;
    bool finder = false;
    if (j < m_items.size()) {
        const WinItemRef& item = m_items[j];
        if (item->app) {
            appPath = item->app->bundlePath().value_or(QString());
            finder = item->app->bundleIdentifier() == QStringLiteral("com.apple.finder");
        }
    } else {
        appPath = m_launch[j - m_items.size()];
    }
    m_index = j;
    commit();
    if (!appPath.isEmpty() && !finder && m_deps.files) {
        m_deps.files->openWith(files, appPath);
    }
    return !appPath.isEmpty();
}

void Switcher::beginSearch()
{
    if (!m_isOpen || m_searching) {
        return;
    }
    panelNotShownYet();
    m_searching = true;
    m_query.clear();
    const WinItemRef selected = m_index < m_items.size() ? m_items[m_index] : nullptr;
    build();
    reselect(selected);
    m_index = std::min(m_index, std::max(0, int(m_items.size()) - 1));
    highlight();
}

void Switcher::searchType(const QString& text)
{
    if (!m_searching) {
        return;
    }
    QString kept;
    const QList<uint> banned { 0x0A, 0x0B, 0x0C, 0x0D, 0x85, 0x2028, 0x2029, 0x09 };
    for (uint cp : text.toUcs4()) {
        if (banned.contains(cp)) {
            continue;
        }
        const auto cat = QChar::category(char32_t(cp));
        const bool letterEtc = QChar::isLetterOrNumber(char32_t(cp)) || QChar::isPunct(char32_t(cp))
            || QChar::isSymbol(char32_t(cp)) || cp == 0x20 || cat == QChar::Mark_NonSpacing
            || cat == QChar::Mark_SpacingCombining;
        if (letterEtc) {
            kept += QString::fromUcs4(reinterpret_cast<const char32_t*>(&cp), 1);
        }
    }
    if (kept.isEmpty() || m_query.size() > 59) {
        return;
    }
    m_query += kept;
    build();
    m_index = 0;
    highlight();
}

void Switcher::searchBackspace()
{
    if (!m_searching || m_query.isEmpty()) {
        return;
    }
    const QList<uint> cps = m_query.toUcs4();
    m_query = QString::fromUcs4(reinterpret_cast<const char32_t*>(cps.constData()), cps.size() - 1);
    build();
    m_index = 0;
    highlight();
}

void Switcher::searchEscape()
{
    if (m_searching && !m_query.isEmpty()) {
        m_query.clear();
        build();
        m_index = 0;
        highlight();
        return;
    }
    cancel();
}

void Switcher::cancel()
{
    ++m_token;
    m_isOpen = false;
    m_visible = false;
    if (m_showTimer) {
        m_deps.scheduler->cancel(*m_showTimer);
        m_showTimer.reset();
    }
    hidePeek();
    if (m_panel) {
        m_panel->hide();
    }
    m_searching = false;
    m_stay = false;
    m_query.clear();
}
