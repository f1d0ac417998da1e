/*
 * Converts points and rectangles between X's device pixels and Qt's logical pixels. areas() takes
 * a snapshot of Qt's screens under a lock, and the conversions work only on the list they are
 * handed, so a caller that fetches one list gets consistent results for a whole series. A
 * conversion finds the screen that holds the point, or a rectangle's top-left corner, and scales
 * the distance from that screen's origin. With an empty list coordinates pass through unchanged.
 */
#include "platform/x11/x11_scale.h"

#include <QGuiApplication>
#include <QScreen>
#include <QThread>

#include <cmath>
#include <mutex>

namespace {

std::mutex scaleLock;
QList<X11ScaleArea> lastAreas;

QRect deviceRectOf(const X11ScaleArea& a)
{
    // The origin stays unscaled: an area of 1707 × 960 at ratio 1.5 covers 2561 × 1440 device
    // pixels from the same corner.
    return QRect(a.origin,
        QSize(int(std::lround(a.logicalSize.width() * a.ratio)),
            int(std::lround(a.logicalSize.height() * a.ratio))));
}

// The area a point lies in; the first (Qt's primary screen) for a point outside all of them.
const X11ScaleArea* areaOf(QPoint p, const QList<X11ScaleArea>& areas, bool device)
{
    // The first match wins, so on mirrored or overlapping screens the primary one decides.
    for (const X11ScaleArea& a : areas) {
        if ((device ? deviceRectOf(a) : QRect(a.origin, a.logicalSize)).contains(p)) {
            return &a;
        }
    }
    return areas.isEmpty() ? nullptr : &areas.first();
}

int scaled(int v, double factor)
{
    return int(std::lround(v * factor));
}

} // namespace

namespace X11Scale {

QList<X11ScaleArea> areas()
{
    std::lock_guard lock(scaleLock);
    // A report runs on a QCoreApplication: no screens of Qt's, the device pixels are the logical ones.
    const auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    // QScreen objects belong to the application's thread; another thread gets the last snapshot,
    // which is empty until the application's thread has asked once.
    if (gui && QThread::currentThread() == gui->thread()
        && QGuiApplication::platformName() == QLatin1String("xcb")) {
        QList<X11ScaleArea> now;
        const QList<QScreen*> screens = QGuiApplication::screens();
        for (const QScreen* s : screens) {
            X11ScaleArea a { s->geometry().topLeft(), s->geometry().size(), s->devicePixelRatio() };
            // toLogical divides by the ratio, so zero must not get into the list.
            if (a.ratio <= 0 || !std::isfinite(a.ratio)) {
                a.ratio = 1;
            }
            // The primary screen first: what lies outside every screen goes by its ratio.
            if (s == QGuiApplication::primaryScreen()) {
                now.prepend(a);
            } else {
                now.append(a);
            }
        }
        lastAreas = now;
    }
    return lastAreas;
}

double ratioAt(QPoint device, const QList<X11ScaleArea>& areas)
{
    const X11ScaleArea* a = areaOf(device, areas, true);
    return a ? a->ratio : 1;
}

QPoint toLogical(QPoint device, const QList<X11ScaleArea>& areas)
{
    const X11ScaleArea* a = areaOf(device, areas, true);
    if (!a || a->ratio == 1) {
        return device;
    }
    const QPoint d = device - a->origin;
    return a->origin + QPoint(scaled(d.x(), 1 / a->ratio), scaled(d.y(), 1 / a->ratio));
}

QRect toLogical(const QRect& device, const QList<X11ScaleArea>& areas)
{
    const X11ScaleArea* a = areaOf(device.topLeft(), areas, true);
    if (!a || a->ratio == 1) {
        return device;
    }
    return QRect(toLogical(device.topLeft(), areas),
        QSize(scaled(device.width(), 1 / a->ratio), scaled(device.height(), 1 / a->ratio)));
}

QPoint toDevice(QPoint logical, const QList<X11ScaleArea>& areas)
{
    const X11ScaleArea* a = areaOf(logical, areas, false);
    if (!a || a->ratio == 1) {
        return logical;
    }
    const QPoint d = logical - a->origin;
    return a->origin + QPoint(scaled(d.x(), a->ratio), scaled(d.y(), a->ratio));
}

QRect toDevice(const QRect& logical, const QList<X11ScaleArea>& areas)
{
    const X11ScaleArea* a = areaOf(logical.topLeft(), areas, false);
    if (!a || a->ratio == 1) {
        return logical;
    }
    return QRect(toDevice(logical.topLeft(), areas),
        QSize(scaled(logical.width(), a->ratio), scaled(logical.height(), a->ratio)));
}

QRect toLogicalWithin(const QRect& device, const QList<X11ScaleArea>& areas)
{
    QRect logical = toLogical(device, areas);
    // From x 0 at 1.5, 2560 device pixels give 1707, whose last pixel is 2560, past 2559; one step
    // down, 1706 ends at 2558 and stays. The test on the width ends the loop at an empty
    // rectangle.
    while (logical.width() > 0 && toDevice(logical, areas).right() > device.right()) {
        logical.setWidth(logical.width() - 1);
    }
    while (logical.height() > 0 && toDevice(logical, areas).bottom() > device.bottom()) {
        logical.setHeight(logical.height() - 1);
    }
    return logical;
}

} // namespace X11Scale
