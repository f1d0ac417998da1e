#pragma once

#include <QList>
#include <QPoint>
#include <QRect>

// The one way between X's device pixels and Qt's logical pixels, which the ports speak. Qt keeps
// each screen's top-left corner where X has it and divides the distances from that corner by the
// screen's device pixel ratio (its scale factor, Xft.dpi, or a ratio of its own per screen).
struct X11ScaleArea {
    QPoint origin; // the screen's top-left corner, the same in both units
    QSize logicalSize;
    double ratio = 1;
    friend bool operator==(const X11ScaleArea&, const X11ScaleArea&) = default;
};

namespace X11Scale {

// Qt's screens, when Qt draws on X; read again whenever asked on the application's thread, and the
// last ones read when asked on another. Empty (one to one) without them.
QList<X11ScaleArea> areas();

QPoint toLogical(QPoint device, const QList<X11ScaleArea>& areas);
QRect toLogical(const QRect& device, const QList<X11ScaleArea>& areas);
QPoint toDevice(QPoint logical, const QList<X11ScaleArea>& areas);
QRect toDevice(const QRect& logical, const QList<X11ScaleArea>& areas);
// The largest logical rectangle that stays within device in device pixels: for the edges things
// are placed against (a monitor, a work area). At a ratio that is no whole number the nearest one
// may not: 2560 / 1.5 rounds to 1707, and 1707 × 1.5 reaches a pixel past the monitor.
QRect toLogicalWithin(const QRect& device, const QList<X11ScaleArea>& areas);

// The ratio of the screen a point (in device pixels) lies on.
double ratioAt(QPoint device, const QList<X11ScaleArea>& areas);

inline QPoint toLogical(QPoint device)
{
    return toLogical(device, areas());
}
inline QRect toLogical(const QRect& device)
{
    return toLogical(device, areas());
}
inline QPoint toDevice(QPoint logical)
{
    return toDevice(logical, areas());
}
inline QRect toDevice(const QRect& logical)
{
    return toDevice(logical, areas());
}

} // namespace X11Scale
