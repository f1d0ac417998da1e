/*
 * Draws the show-desktop strip and turns a left press into the toggle.
 */
#include "main/bar/extras.h"

#include "main/bar/desktop_hooks.h"
#include "main/core/localization.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

ShowDesktopButton::ShowDesktopButton(QWidget* parent)
    : QWidget(parent)
{
    setToolTip(L(QStringLiteral("Show desktop")));
    setAttribute(Qt::WA_ShowWithoutActivating);
}

void ShowDesktopButton::mousePressEvent(QMouseEvent* event)
{
    // Other buttons do nothing; the event stays accepted, so the parent does not see them.
    if (event->button() == Qt::LeftButton) {
        DesktopHooks::toggleDesktop();
    }
}

void ShowDesktopButton::paintEvent(QPaintEvent*)
{
    // One separator line along the leading edge, 8 points in from top and bottom.
    QPainter p(this);
    // A height of 40 gives a 24-point line.
    p.fillRect(QRect(0, 8, 1, std::max(0, height() - 16)), QColor(255, 255, 255, 60));
}
