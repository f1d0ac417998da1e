#include "main/core/panel_paint.h"

#include <QPainter>
#include <QPainterPath>

namespace {

// One antialiased path over a large panel costs more than everything drawn on it: the inside is
// one flat fill, and the four corners alone are drawn as a path.
void paintOverUnder(
    QPainter& p, const QRect& r, const PanelLook& look, const QColor& under, const QRegion& exposed)
{
    const QColor& over = look.colour;
    const int radius = look.radius;
    const double a = over.alphaF();
    const QColor inside = QColor::fromRgbF(float(over.redF() * a + under.redF() * (1 - a)),
        float(over.greenF() * a + under.greenF() * (1 - a)),
        float(over.blueF() * a + under.blueF() * (1 - a)));
    p.setClipRegion(exposed);
    p.fillRect(r, inside);
    QRegion corners;
    for (const QPoint& at :
        { r.topLeft(), QPoint(r.right() - radius + 1, r.top()), QPoint(r.left(), r.bottom() - radius + 1),
            QPoint(r.right() - radius + 1, r.bottom() - radius + 1) }) {
        corners += QRect(at, QSize(radius, radius));
    }
    const QRegion cornersToPaint = corners & exposed;
    if (cornersToPaint.isEmpty()) {
        return;
    }
    p.setClipRegion(cornersToPaint);
    p.fillRect(r, under);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(r), radius, radius);
    p.fillPath(path, over);
}

} // namespace

void paintPanel(QPainter& p, const QRect& rect, const PanelLook& look, const QRegion& exposed)
{
    p.save();
    if (look.under) {
        paintOverUnder(p, rect, look, *look.under, exposed);
    } else {
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(look.colour);
        p.drawRoundedRect(rect, look.radius, look.radius);
    }
    p.restore();
}
