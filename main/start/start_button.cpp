/*
 * Lets a right press open the power menu at the pointer, while other buttons keep QPushButton's
 * handling; a null menu shows nothing.
 */
#include "main/start/start_button.h"

#include "main/core/tracking_hold.h"
#include "main/start/power_menu.h"

#include <QMenu>
#include <QMouseEvent>

QMenu* StartButton::powerMenu(QWidget* parent)
{
    return PowerMenu::shared().make(parent);
}

void StartButton::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::RightButton) {
        QPushButton::mousePressEvent(event);
        return;
    }
    if (QMenu* menu = powerMenu(this)) {
        showContextMenu(menu, event->globalPosition().toPoint());
    }
}
