/*
 * Lists the windows of the running regular applications by asking each one through the
 * accessibility interface, and keeps the answers per process so that a later partial scan asks
 * only where something may have changed. Each application's windows are filtered, stripped of
 * duplicates and given a name before they join the list. The list is then sorted by a remembered
 * order of window elements, so a window keeps its place from scan to scan. A single window's item
 * can be swapped between scans, in both the last list and the per-process answers.
 */
#include "main/bar/tasks/window_scan.h"

#include "main/core/ax.h"
#include "main/core/localization.h"
#include "main/core/window_model.h"
#include "platform/port/ax_names.h"
#include "platform/port/platform.h"

#include <algorithm>
#include <cmath>
#include <limits>

WindowScan::Ports WindowScan::Ports::of(const Platform& platform)
{
    return { platform.workspace, platform.accessibility };
}

WindowScan::WindowScan(Ports ports)
    : m_ports(ports)
{
}

QList<WinItemRef> WindowScan::list(bool full, const QSet<QString>& hiddenNames, const QSet<qint32>& stale)
{
    Workspace& workspace = *m_ports.workspace;
    Accessibility& ax = *m_ports.accessibility;

    const AppRef front = workspace.frontmostApplication();
    std::optional<AxElement> focused;
    if (front) {
        const AxElement appEl = ax.applicationElement(front->processIdentifier());
        // Bounds how long an application that does not answer can hold up the scan.
        ax.setMessagingTimeout(appEl, scanTimeout);
        focused = Ax::focusedWindow(ax, appEl);
    }

    const qint32 own = workspace.ownPid();
    // Built afresh, so that an application that has quit or is now skipped leaves no old answer
    // behind.
    QHash<qint32, QList<WinItemRef>> cache;
    QList<WinItemRef> result;
    for (const AppRef& app : workspace.runningApplications()) {
        if (!app || app->activationPolicy() != ActivationPolicy::Regular) {
            continue;
        }
        const qint32 pid = app->processIdentifier();
        if (pid == own || filmHides(hiddenNames, app)) {
            continue;
        }
        const bool isFront = front && front->processIdentifier() == pid;
        // A partial scan still asks the front application, those in stale and those without a kept
        // answer.
        if (!full && !isFront && !stale.contains(pid) && m_cache.contains(pid)) {
            const QList<WinItemRef> items = m_cache.value(pid);
            for (const WinItemRef& item : items) {
                // The kept items may still carry the focus from when their application was in
                // front.
                item->focused = false;
            }
            cache.insert(pid, items);
            result += items;
            continue;
        }
        // A failed read leaves no cache entry, so the next scan asks again; an empty list is a
        // valid answer and is kept.
        if (auto items = scanApplication(app, isFront, focused)) {
            cache.insert(pid, *items);
            result += *items;
        }
    }
    m_cache = cache;

    QSet<AxElement> present;
    for (const WinItemRef& item : result) {
        present.insert(item->el);
    }
    // A window missing from this scan loses its place; if it returns, it goes to the end.
    m_order.removeIf([&](const AxElement& el) { return !present.contains(el); });
    QHash<AxElement, qsizetype> position;
    for (qsizetype i = 0; i < m_order.size(); ++i) {
        position.insert(m_order[i], i);
    }
    for (const WinItemRef& item : result) {
        if (!position.contains(item->el)) {
            // With two windows remembered at 0 and 1, a new one gets 2, the size before the
            // append.
            position.insert(item->el, m_order.size());
            m_order.append(item->el);
        }
    }
    std::stable_sort(result.begin(), result.end(), [&](const WinItemRef& a, const WinItemRef& b) {
        return position.value(a->el) < position.value(b->el);
    });
    m_listed.clear();
    for (const WinItemRef& item : std::as_const(result)) {
        m_listed.insert(item->el, item);
    }
    return result;
}

bool WindowScan::replace(const WinItemRef& fresh)
{
    auto listed = m_listed.find(fresh->el);
    if (listed == m_listed.end()) {
        return false;
    }
    *listed = fresh;
    // Without this, the next partial scan would bring the old item back from the cache.
    auto cached = m_cache.find(fresh->el.pid);
    if (cached != m_cache.end()) {
        for (WinItemRef& item : *cached) {
            if (item->el == fresh->el) {
                item = fresh;
            }
        }
    }
    return true;
}

std::optional<QList<WinItemRef>> WindowScan::scanApplication(
    const AppRef& app, bool frontmost, const std::optional<AxElement>& focused)
{
    Accessibility& ax = *m_ports.accessibility;
    const AxElement appEl = ax.applicationElement(app->processIdentifier());
    ax.setMessagingTimeout(appEl, scanTimeout);
    const auto list = Ax::windows(ax, appEl);
    if (!list) {
        return std::nullopt;
    }

    QList<WinItemRef> kept;
    QSet<AxElement> keptElements;
    QSet<QString> keys;
    for (const AxValue& value : *list) {
        const auto el = value.toElement();
        if (!el) {
            continue;
        }
        const auto facts = WinFacts::read(ax, *el);
        // Written as "not at least" so that a size that is not a number is too small.
        if (!facts || facts->subrole != AxName::standardWindow || !facts->frame
            || !(facts->frame->width() >= minWindowWidth) || !(facts->frame->height() >= minWindowHeight)
            || keptElements.contains(*el)) {
            continue;
        }
        // Zero stands for no number; the key then tells windows apart by title, frame and
        // minimised state alone.
        quint32 number = 0;
        if (ax.windowNumber(*el, &number) != AxError::Success) {
            number = 0;
        }
        const QString key = windowKey(number, facts->title, facts->frame, facts->minimized);
        if (keys.contains(key)) {
            continue;
        }
        keys.insert(key);
        keptElements.insert(*el);
        auto item = std::make_shared<WinItem>(*el, app, facts->title, facts->minimized);
        item->frame = facts->frame;
        item->fullScreen = facts->fullScreen;
        item->focused = frontmost && !facts->minimized && focused && *focused == *el;
        kept.append(item);
    }

    const bool anyTitled
        = std::any_of(kept.begin(), kept.end(), [](const WinItemRef& i) { return !i->title.isEmpty(); });
    // Untitled windows stay only if the application has no titled one, or if they hold the focus.
    if (anyTitled) {
        kept.removeIf([](const WinItemRef& i) { return i->title.isEmpty() && !i->focused; });
    }
    for (WinItemRef& item : kept) {
        if (!item->title.isEmpty()) {
            continue;
        }
        const QString name = app->localizedName().value_or(L(QStringLiteral("Window")));
        // The named item is a new one, so everything set after construction has to be carried over
        // here.
        auto named = std::make_shared<WinItem>(item->el, item->app, name, item->minimized);
        named->focused = item->focused;
        named->frame = item->frame;
        named->fullScreen = item->fullScreen;
        item = named;
    }
    return kept;
}

QString keyCoordinate(double v)
{
    // NaN and the infinities go first, as converting them to an integer is undefined.
    if (std::isnan(v)) {
        return QStringLiteral("nan");
    }
    if (std::isinf(v)) {
        return v > 0 ? QStringLiteral("inf") : QStringLiteral("-inf");
    }
    // Fractions are dropped towards zero: 12.9 gives 12 and -0.5 gives 0.
    const double t = std::trunc(v);
    // 2^63 is exact as a double; anything at or beyond it does not fit.
    constexpr double limit = 9223372036854775808.0;
    if (t >= limit) {
        return QString::number(std::numeric_limits<qint64>::max());
    }
    // Strictly below, since -2^63 itself still fits.
    if (t < -limit) {
        return QString::number(std::numeric_limits<qint64>::min());
    }
    return QString::number(static_cast<qint64>(t));
}

QString windowKey(quint32 number, const QString& title, const std::optional<Rect>& frame, bool minimized)
{
    // For example "42|Notes|0,25,800,600|false", or "42|Notes||false" without a frame.
    QString key = QString::number(number) + QLatin1Char('|') + title + QLatin1Char('|');
    if (frame) {
        key += keyCoordinate(frame->x()) + QLatin1Char(',') + keyCoordinate(frame->y()) + QLatin1Char(',')
            + keyCoordinate(frame->width()) + QLatin1Char(',') + keyCoordinate(frame->height());
    }
    key += minimized ? QStringLiteral("|true") : QStringLiteral("|false");
    return key;
}
