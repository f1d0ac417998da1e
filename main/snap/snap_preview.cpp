#include "main/snap/snap_preview.h"

#include "main/core/bar_helpers.h"

#include <QPainter>

SnapPreview::SnapPreview()
    : QWidget(nullptr,
        Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus
            | Qt::WindowTransparentForInput | Qt::BypassWindowManagerHint)
{
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TranslucentBackground);
    setObjectName(QStringLiteral("snapPreview"));
}

void SnapPreview::showAt(const Rect& zone)
{
    m_frame = Rect(zone.minX() + 6, zone.minY() + 6, zone.width() - 12, zone.height() - 12);
    setGeometry(toQtRect(m_frame));
    show();
    raise();
}

void SnapPreview::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(10, 132, 255, 178), 2));
    p.setBrush(QColor(10, 132, 255, 56));
    p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 10, 10);
}
