#include "main/core/tracking_hold.h"

#include "main/core/bar_helpers.h"
#include "platform/port/platform.h"
#include "platform/port/scheduler.h"

#include <QMenu>

TrackingHold::TrackingHold(QObject* parent)
    : QObject(parent)
{
    if (hasPlatform() && platform().scheduler) {
        platform().scheduler->beginTracking();
        m_held = true;
    }
}

TrackingHold::~TrackingHold()
{
    release();
}

void TrackingHold::release()
{
    if (m_held) {
        m_held = false;
        if (hasPlatform() && platform().scheduler) {
            platform().scheduler->endTracking();
        }
    }
}

void TrackingHold::forMenu(QMenu* menu)
{
    auto* hold = new TrackingHold(menu);
    QObject::connect(menu, &QMenu::aboutToHide, hold, &TrackingHold::release);
}

void showContextMenu(QMenu* menu, const QPoint& globalPos)
{
    menu->setAttribute(Qt::WA_DeleteOnClose);
    TrackingHold::forMenu(menu);
    menu->popup(globalPos);
}

void showButtonMenu(QMenu* menu, QWidget* button)
{
    menu->setAttribute(Qt::WA_DeleteOnClose);
    TrackingHold::forMenu(menu);
    popUpMenu(menu, button);
}
