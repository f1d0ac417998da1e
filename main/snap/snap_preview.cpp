#include "main/snap/snap_preview.h"

#include "main/core/bar_helpers.h"
#include "main/core/panel_window.h"

#include <QPainter>

namespace {
constexpr int radius = 10;
constexpr int outline = 2;
} // namespace

SnapPreview::SnapPreview()
    : QWidget(nullptr,
        Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus
            | Qt::WindowTransparentForInput | Qt::BypassWindowManagerHint)
{
    setAttribute(Qt::WA_ShowWithoutActivating);
    setObjectName(QStringLiteral("snapPreview"));
    // Without a compositor its see-through fill would hide the windows under it: only the outline
    // stays.
    m_shape = new PanelShape(this, radius, outline + 1);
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
    if (!m_shape->composited()) {
        // The window is cut to its outline: that is all it shows.
        p.fillRect(rect(), QColor(10, 132, 255));
        return;
    }
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(10, 132, 255, 178), outline));
    p.setBrush(QColor(10, 132, 255, 56));
    p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), radius, radius);
}
