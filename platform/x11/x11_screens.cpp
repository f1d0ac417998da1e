/*
 * Describes the monitors in the shell's coordinates and passes screen changes on to observers.
 * screens() asks the desktop for monitors, root size and struts, cuts the struts from each monitor
 * in device pixels, converts both rectangles to logical ones and flips them to y up. Observers sit
 * in a table under m_lock and are called without it, from the one handler the constructor
 * registers with the desktop.
 */
#include "platform/x11/x11_screens.h"

#include "platform/x11/x11_desktop.h"
#include "platform/x11/x11_scale.h"

#include <algorithm>
#include <climits>

namespace {

int clampInt(quint32 v)
{
    // Half of INT_MAX leaves room for the sums in usableArea: a band end of 0xFFFFFFFF becomes
    // 1073741823 instead of -1.
    return v > quint32(INT_MAX / 2) ? INT_MAX / 2 : int(v);
}

} // namespace

X11Screens::X11Screens(X11Desktop& desktop)
    : m_desktop(desktop)
    , m_alive(std::make_shared<bool>(true))
{
    std::weak_ptr<bool> alive = m_alive;
    m_desktop.addScreensObserver([this, alive] {
        // The handler may outlive this object, so it touches no member before this check.
        if (!alive.lock()) {
            return;
        }
        QList<ObserverId> ids;
        {
            std::lock_guard lock(m_lock);
            ids = m_observers.keys();
        }
        // Ids only grow, so sorting calls the observers in the order they registered; a QHash's
        // keys have no order.
        std::sort(ids.begin(), ids.end());
        for (ObserverId id : ids) {
            std::function<void()> fn;
            {
                // Looked up afresh for each id, so an observer removed by an earlier one is
                // skipped. The lock is let go before the call, which may itself add or remove
                // observers.
                std::lock_guard lock(m_lock);
                fn = m_observers.value(id);
            }
            if (fn) {
                fn();
            }
        }
    });
}

X11Screens::~X11Screens() = default;

QRect X11Screens::usableArea(const QRect& monitor, const QList<std::array<quint32, 12>>& struts, QSize root)
{
    int left = monitor.left();
    int top = monitor.top();
    int right = monitor.x() + monitor.width(); // exclusive
    int bottom = monitor.y() + monitor.height();
    const int rootW = root.width();
    const int rootH = root.height();
    auto span = [](quint32 from, quint32 to) { return std::pair { clampInt(from), clampInt(to) }; };
    for (const auto& s : struts) {
        // Each strut is the band at one edge of the root; it bites the monitor only where the band
        // and the monitor overlap. A band that reaches past the monitor's middle is not believed.
        const int l = clampInt(s[0]), r = clampInt(s[1]), t = clampInt(s[2]), b = clampInt(s[3]);
        if (l > 0) {
            const auto [y1, y2] = span(s[4], s[5]);
            // Both ends of a band belong to it, hence the + 1: 0 to 1079 is 1080 rows.
            if (QRect(0, y1, l, y2 - y1 + 1).intersects(monitor) && l <= monitor.center().x()) {
                left = std::max(left, l);
            }
        }
        if (r > 0) {
            const auto [y1, y2] = span(s[6], s[7]);
            if (QRect(rootW - r, y1, r, y2 - y1 + 1).intersects(monitor)
                && rootW - r >= monitor.center().x()) {
                // Measured back from the root's right edge: on a root 3840 wide, 40 reserved
                // pixels put the exclusive edge at 3800.
                right = std::min(right, rootW - r);
            }
        }
        if (t > 0) {
            const auto [x1, x2] = span(s[8], s[9]);
            if (QRect(x1, 0, x2 - x1 + 1, t).intersects(monitor) && t <= monitor.center().y()) {
                top = std::max(top, t);
            }
        }
        if (b > 0) {
            const auto [x1, x2] = span(s[10], s[11]);
            if (QRect(x1, rootH - b, x2 - x1 + 1, b).intersects(monitor)
                && rootH - b >= monitor.center().y()) {
                bottom = std::min(bottom, rootH - b);
            }
        }
    }
    return QRect(left, top, std::max(0, right - left), std::max(0, bottom - top));
}

QList<ScreenInfo> X11Screens::screens()
{
    const QList<XMonitor> monitors = m_desktop.monitors();
    const QSize root = m_desktop.rootSize();
    QList<std::array<quint32, 12>> struts;
    for (const XWin& w : m_desktop.windows()) {
        if (w.hasStrut && w.pid != m_desktop.ownPid()) {
            struts << w.strut;
        }
    }
    QList<ScreenInfo> out;
    if (monitors.isEmpty()) {
        return out;
    }
    // The struts and monitors are in X's device pixels; the screens are told in Qt's logical ones.
    const QList<X11ScaleArea> scale = X11Scale::areas();
    // Rounded the same way as the frames below, so the main screen's own frame starts at exactly
    // (0, 0).
    const QRect main = X11Scale::toLogicalWithin(monitors.first().rect, scale);
    // Interface coordinates: from the main monitor's bottom-left, y up.
    auto toInterface = [&](const QRect& r) {
        // With a main monitor of 1920 × 1080 and 30 pixels reserved at its top, the visible frame
        // gets y = 1080 - (30 + 1050) = 0 and height 1050.
        return Rect(r.x() - main.x(), main.y() + main.height() - (r.y() + r.height()), r.width(), r.height());
    };
    for (const XMonitor& m : monitors) {
        ScreenInfo s;
        s.frame = toInterface(X11Scale::toLogicalWithin(m.rect, scale));
        s.visibleFrame = toInterface(X11Scale::toLogicalWithin(usableArea(m.rect, struts, root), scale));
        s.displayNumber = m.number;
        s.name = m.name;
        s.scale = X11Scale::ratioAt(m.rect.topLeft(), scale);
        out << s;
    }
    return out;
}

ObserverId X11Screens::observeChanges(std::function<void()> handler)
{
    std::lock_guard lock(m_lock);
    const ObserverId id = m_next++;
    m_observers.insert(id, std::move(handler));
    return id;
}

void X11Screens::removeObserver(ObserverId id)
{
    std::lock_guard lock(m_lock);
    // A round of calls under way may have copied this handler already and still call it once.
    m_observers.remove(id);
}
