/*
 * Turns drags over the bar into actions: dropped addresses become local paths, a hover that lasts
 * brings a window forward, and a press that travels sideways reorders instead of clicking.
 * DragHover keeps at most one pending timer, which begin() replaces and cancel() drops. IconPress
 * expects press(), move(), release() and end() in that order, and holds back the default timers
 * from the first to the last.
 */
#include "main/bar/buttons/button_drag.h"

#include "main/core/settings.h"
#include "main/core/tracking_hold.h"
#include "main/core/window_actions.h"
#include "platform/port/file_actions.h"
#include "platform/port/platform.h"

#include <QDir>
#include <QMimeData>
#include <QUrl>

#include <algorithm>
#include <cmath>

namespace FileDrop {

QStringList files(const QMimeData* data)
{
    QStringList out;
    if (!data || !data->hasUrls()) {
        return out;
    }
    for (const QUrl& url : data->urls()) {
        // Only absolute paths of this machine: "file:-e" would reach the program as its option, and
        // a relative or remote path names nothing it could open.
        const QString host = url.host();
        if (!url.isLocalFile() || !(host.isEmpty() || host == QLatin1String("localhost"))) {
            continue;
        }
        const QString path = url.path(QUrl::FullyDecoded);
        if (path.startsWith(u'/') && !path.startsWith(QLatin1String("//"))) {
            out.append(QDir::cleanPath(path));
        }
    }
    return out;
}

void open(const QStringList& files, const QString& appPath)
{
    if (hasPlatform() && platform().fileActions && !files.isEmpty()) {
        platform().fileActions->openWith(files, appPath);
    }
}

} // namespace FileDrop

DragHover& DragHover::shared()
{
    static DragHover instance;
    return instance;
}

void DragHover::begin(const QList<WinItemRef>& items, std::function<void(const WinItemRef&)> raise)
{
    // Comes before the setting is checked, so that a pending hover ends even if the setting has
    // been turned off since.
    cancel();
    if (!Settings::dragHover()) {
        return;
    }
    m_timer = platform().scheduler->after(
        delay,
        [items, raise = std::move(raise), this] {
            // Cleared before raise runs: cleared afterwards, it would wipe the id of a timer that
            // raise itself had begun.
            m_timer.reset();
            if (items.isEmpty()) {
                return;
            }
            WinItemRef target = items.first();
            auto focused
                = std::find_if(items.begin(), items.end(), [](const WinItemRef& i) { return i->focused; });
            auto shown
                = std::find_if(items.begin(), items.end(), [](const WinItemRef& i) { return !i->minimized; });
            if (focused != items.end()) {
                target = *focused;
            } else if (shown != items.end()) {
                target = *shown;
            }
            if (target->minimized) {
                WindowActions::shared().unminimise(target->el);
            }
            if (raise) {
                raise(target);
            }
        },
        TimerMode::Common);
}

void DragHover::cancel()
{
    if (m_timer) {
        platform().scheduler->cancel(*m_timer);
        m_timer.reset();
    }
}

namespace IconDrag {

// Empty middles are skipped but still count as positions. With middles 10, 50, 90 and cur 0, x =
// 60 gives 1, while x = 50 gives 0 because a tie moves nothing.
qsizetype reorderTarget(const QList<std::optional<double>>& middles, qsizetype cur, double x)
{
    qsizetype target = cur;
    for (qsizetype i = 0; i < middles.size(); ++i) {
        if (i == cur || !middles[i]) {
            continue;
        }
        if (i<cur&& * middles[i]> x) {
            target = std::min(target, i);
        }
        if (i > cur && x > *middles[i]) {
            target = std::max(target, i);
        }
    }
    return target;
}

// Row b, a with the old order a, c, b gives b, a, c, so keys outside this row are kept.
QStringList mergedOrder(const QStringList& rowKeys, const QStringList& oldOrder)
{
    QStringList out;
    for (const QString& key : rowKeys) {
        if (!out.contains(key)) {
            out.append(key);
        }
    }
    for (const QString& key : oldOrder) {
        if (!out.contains(key)) {
            out.append(key);
        }
    }
    return out;
}

} // namespace IconDrag

// Defaulted here because the header only declares TrackingHold, and unique_ptr needs the complete
// type to destroy it.
IconPress::IconPress() = default;
IconPress::~IconPress() = default;

void IconPress::press(QPoint globalPos)
{
    m_pressed = true;
    m_dragging = false;
    m_start = globalPos;
    m_hold = std::make_unique<TrackingHold>();
}

bool IconPress::move(QPoint globalPos)
{
    // Vertical travel is ignored. 6 points sideways is still a click and 7 a drag, and moving back
    // does not undo it.
    if (m_pressed && !m_dragging && std::abs(globalPos.x() - m_start.x()) > IconDrag::threshold) {
        m_dragging = true;
    }
    return m_pressed && m_dragging;
}

bool IconPress::release(QPoint globalPos)
{
    if (!m_pressed) {
        return false;
    }
    m_pressed = false;
    // Measured again because the pointer may have travelled with no move() in between; m_dragging
    // stays readable until end().
    return !m_dragging && std::abs(globalPos.x() - m_start.x()) <= IconDrag::threshold;
}

void IconPress::end()
{
    m_pressed = false;
    m_dragging = false;
    m_hold.reset();
}
