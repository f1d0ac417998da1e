#pragma once

#include "platform/port/accessibility.h"
#include "platform/port/geometry.h"
#include "platform/port/workspace.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <memory>
#include <optional>

class WinItem;
struct Platform;
using WinItemRef = std::shared_ptr<WinItem>;

// Accessibility time-out of each application element during a scan, in seconds.
inline constexpr double scanTimeout = 0.25;
// Smallest window the bar lists.
inline constexpr double minWindowWidth = 80;
inline constexpr double minWindowHeight = 60;

// The window scan: every standard window of every regular application other than ours, read
// through Accessibility, in the order a scan first met it. A partial scan asks only the frontmost
// application and those not scanned yet; the others' items of their last fresh scan come back
// (their focus cleared); so do the others', but for the applications named in stale.
class WindowScan {
public:
    // The ports a scan asks; both needed.
    struct Ports {
        Workspace* workspace = nullptr;
        Accessibility* accessibility = nullptr;

        static Ports of(const Platform& platform);
    };

    explicit WindowScan(Ports ports);

    QList<WinItemRef> list(bool full, const QSet<QString>& hiddenNames = {}, const QSet<qint32>& stale = {});

    // Per process: the items of its last fresh scan.
    const QHash<qint32, QList<WinItemRef>>& cache() const { return m_cache; }
    // Every window element in first-seen order.
    const QList<AxElement>& order() const { return m_order; }
    // The item of the last scan for the window; null when that scan did not list it.
    WinItemRef find(const AxElement& window) const { return m_listed.value(window); }
    // Puts fresh in the place of the listed item of the same window, for the scans that reuse
    // it; false when that window is not listed.
    bool replace(const WinItemRef& fresh);

private:
    std::optional<QList<WinItemRef>> scanApplication(
        const AppRef& app, bool frontmost, const std::optional<AxElement>& focused);

    Ports m_ports;
    QHash<qint32, QList<WinItemRef>> m_cache;
    QList<AxElement> m_order;
    QHash<AxElement, WinItemRef> m_listed;
};

// Text key of one window within its application's scan: number|title|x,y,width,height|minimised.
// Coordinates are truncated toward zero; a coordinate that is not finite reads "nan" (or "inf",
// "-inf") and one beyond a 64-bit integer is clamped to its limit, so no frame overflows.
QString windowKey(quint32 number, const QString& title, const std::optional<Rect>& frame, bool minimized);
// One coordinate as the key writes it.
QString keyCoordinate(double v);
